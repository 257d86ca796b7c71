/*
 * Chooses the draw site's host: a non-empty site_flag first, then a non-empty KL8_SITE environment
 * value, else DEFAULT_SITE_HOST. An empty value counts as not given.
 */
#include "app/site_host.h"

#include <cstdlib>

#include "web/draw_site.h"

namespace kl8 {

Text choose_site_host(const std::optional<std::string>& site_flag, const char* environment_value) {
    if (site_flag && !site_flag->empty()) return Text(*site_flag);
    if (environment_value != nullptr && *environment_value != '\0') return Text(environment_value);
    return Text(DEFAULT_SITE_HOST);
}

Text site_host_from_environment(const std::optional<std::string>& site_flag) {
    return choose_site_host(site_flag, std::getenv("KL8_SITE"));
}

}  // namespace kl8
