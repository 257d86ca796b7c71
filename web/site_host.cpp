/*
 * Picks the draw-list site's host from a non-empty --site, else a non-empty KL8_SITE, else
 * DEFAULT_SITE_HOST, and reports when that host is not a usable address. site_host_problem repeats
 * choose_site_host's order of tests to name the source, so the two orders must change together.
 */
#include "web/site_host.h"

#include <cstdlib>

#include "web/draw_site.h"
#include "web/site_address.h"

namespace kl8 {

Text choose_site_host(const std::optional<std::string>& site_flag, const char* environment_value) {
    if (site_flag && !site_flag->empty()) return Text(*site_flag);
    if (environment_value != nullptr && *environment_value != '\0') return Text(environment_value);
    return Text(DEFAULT_SITE_HOST);
}

std::string site_host_problem(const std::optional<std::string>& site_flag,
                              const char* environment_value) {
    const Text host = choose_site_host(site_flag, environment_value);
    // An empty --site counts as absent, so a set KL8_SITE is then the one named.
    const char* source = site_flag && !site_flag->empty()                             ? "--site"
                         : environment_value != nullptr && *environment_value != '\0' ? "KL8_SITE"
                                                                                      : "";
    return site_address_problem(host.view(), source);
}

Text site_host_from_environment(const std::optional<std::string>& site_flag) {
    return choose_site_host(site_flag, std::getenv("KL8_SITE"));
}

}  // namespace kl8
