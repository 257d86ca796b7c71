#include "web/draw_site.h"

#include <cstdlib>
#include <mutex>

#include "web/site_address.h"

namespace kl8 {
namespace {

std::mutex host_mutex;
Text host_override;

}  // namespace

Text site_host() {
    {
        std::lock_guard lock(host_mutex);
        if (!host_override.empty()) return host_override;
    }
    const char* env = std::getenv("KL8_SITE");
    if (env != nullptr && *env != '\0') return Text(env);
    return Text(DEFAULT_SITE_HOST);
}

void set_site_host(const Text& host) {
    std::lock_guard lock(host_mutex);
    host_override = host;
}

namespace {

// The bytes as they can be shown anywhere: beyond ASCII and control bytes become '?'.
std::string printable(std::string_view bytes) {
    std::string out;
    for (char c : bytes) out += (c >= 0x20 && c < 0x7F) ? c : '?';
    return out;
}

}  // namespace

std::string site_host_problem() {
    bool overridden = false;
    {
        std::lock_guard lock(host_mutex);
        overridden = !host_override.empty();
    }
    const Text host = site_host();
    const SiteAddressCheck check = check_site_address(host.view());
    if (check.address) return {};
    const char* env = std::getenv("KL8_SITE");
    const bool from_env = !overridden && env != nullptr && *env != '\0';
    return "the draw-list site '" + printable(host.view()) + "'" + (from_env ? " (KL8_SITE)" : "") +
           " is not a usable address: " + check.problem;
}

Text draw_list_url_prefix() { return concat_text(Text("http://"), site_host(), Text(DRAW_LIST_PATH)); }

}  // namespace kl8
