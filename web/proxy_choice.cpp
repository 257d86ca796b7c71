#include "web/proxy_choice.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/ascii.h"
#include "foundation/translate.h"
#include "web/site_address.h"

namespace kl8 {
namespace {

// The host of "HOST:PORT", "[V6]:PORT", "HOST" or "[V6]", lower case and without brackets.
std::string bare_host(std::string_view host_port) {
    if (!host_port.empty() && host_port.front() == '[') {
        const auto close = host_port.find(']');
        return ascii_lower(
            host_port.substr(1, close == std::string_view::npos ? close : close - 1));
    }
    const auto colon = host_port.find(':');
    // More than one colon: an IPv6 literal without brackets, as a no_proxy entry may be.
    if (colon != std::string_view::npos && host_port.find(':', colon + 1) == std::string_view::npos)
        host_port = host_port.substr(0, colon);
    return ascii_lower(host_port);
}

std::optional<std::uint32_t> ipv4(std::string_view s) {
    std::uint32_t address = 0;
    int parts = 0;
    std::size_t i = 0;
    while (parts < 4) {
        if (i >= s.size() || s[i] < '0' || s[i] > '9') return std::nullopt;
        unsigned value = 0;
        std::size_t digits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && digits < 4) {
            value = value * 10 + static_cast<unsigned>(s[i++] - '0');
            ++digits;
        }
        if (value > 255 || digits > 3) return std::nullopt;
        address = address << 8 | value;
        if (++parts < 4) {
            if (i >= s.size() || s[i] != '.') return std::nullopt;
            ++i;
        }
    }
    if (i != s.size()) return std::nullopt;
    return address;
}

bool entry_matches(std::string_view entry, const std::string& host) {
    if (entry == "*") return true;
    if (const auto slash = entry.find('/'); slash != std::string_view::npos) {
        const std::optional<std::uint32_t> network = ipv4(entry.substr(0, slash));
        const std::optional<std::uint32_t> address = ipv4(host);
        const std::string_view bits_text = entry.substr(slash + 1);
        if (!network || !address || bits_text.empty() || bits_text.size() > 2) return false;
        int bits = 0;
        for (char c : bits_text) {
            if (c < '0' || c > '9') return false;
            bits = bits * 10 + (c - '0');
        }
        if (bits > 32) return false;
        const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
        return (*network & mask) == (*address & mask);
    }
    std::string name = bare_host(entry);
    while (!name.empty() && name.front() == '.') name.erase(0, 1);
    while (!name.empty() && name.back() == '.') name.pop_back();
    if (name.empty()) return false;
    if (host == name) return true;
    return host.size() > name.size() &&
           host.compare(host.size() - name.size(), name.size(), name) == 0 &&
           host[host.size() - name.size() - 1] == '.';
}

// "HOST:PORT" (with "USER:PASSWORD@" when given) from a proxy as given; empty with problem
// set when it cannot be used. The host and port are held to the rules of the site's address
// (web/site_address.h). Messages show the proxy through proxy_for_people.
std::string proxy_address(std::string_view given, const std::string& source, std::string& problem) {
    const std::string shown = proxy_for_people(given);
    std::string_view rest = given;
    if (const auto scheme = rest.find("://"); scheme != std::string_view::npos) {
        if (ascii_lower(rest.substr(0, scheme)) != "http") {
            problem = format_message(
                _("the proxy '%s' (%s) is not an HTTP proxy: only http:// proxies can be used"),
                shown, source);
            return {};
        }
        rest.remove_prefix(scheme + 3);
    }
    rest = rest.substr(0, rest.find('/'));
    if (rest.empty()) {
        problem = format_message(_("the proxy '%s' (%s) names no host"), shown, source);
        return {};
    }
    const auto at = rest.rfind('@');
    const std::string_view host_port = at == std::string_view::npos ? rest : rest.substr(at + 1);
    if (at == 0) {
        problem = format_message(_("the proxy '%s' (%s) has an '@' without a user name before it"),
                                 shown, source);
        return {};
    }
    if (const SiteAddressCheck check = check_site_address(host_port); !check.address) {
        problem = format_message(_("the proxy '%s' (%s) is not a usable address: %s"), shown,
                                 source, check.problem);
        return {};
    }
    return std::string(rest);
}

const char* first_set(const EnvironmentLookup& environment,
                      std::initializer_list<const char*> names, std::string& which) {
    for (const char* name : names) {
        const char* value = environment(name);
        if (value != nullptr && *value != '\0') {
            which = name;
            return value;
        }
    }
    return nullptr;
}

}  // namespace

bool bypasses_proxy(std::string_view no_proxy, std::string_view host) {
    const std::string wanted = bare_host(host);
    std::size_t start = 0;
    while (start <= no_proxy.size()) {
        const auto end = no_proxy.find_first_of(", \t", start);
        const std::string_view entry =
            no_proxy.substr(start, end == std::string_view::npos ? end : end - start);
        if (!entry.empty() && entry_matches(entry, wanted)) return true;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return false;
}

ProxyChoice choose_proxy(const std::optional<std::string>& flag, std::string_view site_host,
                         bool secure, const EnvironmentLookup& environment) {
    ProxyChoice choice;
    if (flag) {
        if (flag->empty()) return choice;
        choice.source = "--proxy";
        choice.proxy = proxy_address(*flag, choice.source, choice.problem);
        return choice;
    }
    std::string which;
    const char* value =
        secure ? first_set(environment, {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"},
                           which)
               : first_set(environment, {"http_proxy", "all_proxy", "ALL_PROXY"}, which);
    if (value == nullptr) return choice;
    std::string bypass_name;
    if (const char* no_proxy = first_set(environment, {"no_proxy", "NO_PROXY"}, bypass_name);
        no_proxy != nullptr && bypasses_proxy(no_proxy, site_host)) {
        choice.bypass = bypass_name;
        return choice;
    }
    choice.source = which;
    choice.proxy = proxy_address(value, which, choice.problem);
    return choice;
}

std::string checked_proxy(std::string_view given, const std::string& source, std::string& problem) {
    return proxy_address(given, source, problem);
}

std::string proxy_for_people(std::string_view proxy) {
    std::string out;
    const auto scheme = proxy.find("://");
    const std::size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
    const auto end = proxy.find('/', start);
    const auto at = proxy.substr(0, end).rfind('@');
    if (at == std::string_view::npos || at < start) {
        out = proxy;
    } else {
        const std::string_view user_info = proxy.substr(start, at - start);
        const auto colon = user_info.find(':');
        out = std::string(proxy.substr(0, start)) + std::string(user_info.substr(0, colon)) +
              (colon == std::string_view::npos ? "" : ":***") + std::string(proxy.substr(at));
    }
    // Bytes beyond ASCII and control characters would reach the terminal as they are.
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7f) c = '?';
    }
    return out;
}

std::string environment_proxy(std::string_view site_host) {
    return choose_proxy(std::nullopt, site_host, /*secure=*/false,
                        [](const char* name) { return std::getenv(name); })
        .proxy;
}

}  // namespace kl8
