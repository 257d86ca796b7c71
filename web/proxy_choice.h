#pragma once
// Which HTTP proxy a request to the draw-list site goes through. The rule is ours, stated here,
// and the transfer layer is always given its result (libcurl would otherwise read the same
// variables by its own rules; web/http_transfer.h): the command line's --proxy when given,
// even empty (a direct connection); otherwise the environment, read as curl reads it:
//
//   http:// sites   http_proxy (lower case only: a CGI program gets the client's "Proxy:"
//                   request header as HTTP_PROXY, so the upper-case name is not trusted)
//   https:// sites  https_proxy, else HTTPS_PROXY
//   either          then all_proxy, else ALL_PROXY
//   bypass          no_proxy, else NO_PROXY: entries separated by commas or spaces; "*" is
//                   every host; a name matches itself and every name below it (".example.com"
//                   and "example.com" both match "www.example.com"); an IP address matches
//                   itself or, written as ADDRESS/BITS, every address of that IPv4 network;
//                   case does not matter, a port in an entry is ignored.
//
// An empty variable counts as not set. A proxy is "HOST:PORT", also written as an URL
// ("http://HOST:PORT/", as the variables often hold it): "http://" and a path are taken off.
// HOST and PORT follow the rules of the site's address (web/site_address.h): a name, an IPv4
// address or an IPv6 address in brackets, a port of 1 to 65535 or none; "USER:PASSWORD@" may
// come before them, and no message shows the password.
// Any other scheme (socks5://, https://) cannot be used by both platforms' transfer layers and
// is refused. The same rule on Windows: WinInet's own (the system's) proxy settings are not
// used, as the program's only proxies are --proxy and these variables.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kl8 {

struct ProxyChoice {
    std::string proxy;    // "HOST:PORT" for the transfer layer, with "USER:PASSWORD@" when given;
                          // empty for a direct connection. Shown through proxy_for_people.
    std::string source;   // where it came from: "--proxy", "http_proxy", ...; empty for none
    std::string bypass;   // the no_proxy variable that sent the request direct, if one did
    std::string problem;  // for people, when the proxy given cannot be used
};

// getenv, for the process; tests give their own.
using EnvironmentLookup = std::function<const char*(const char* name)>;

// flag: --proxy's value when given. site_host: the draw-list site's HOST or HOST:PORT (an
// IPv6 literal in brackets); secure: whether the site is reached by https.
ProxyChoice choose_proxy(const std::optional<std::string>& flag, std::string_view site_host,
                         bool secure, const EnvironmentLookup& environment);

// The proxy the process's environment names for the http site site_host, for a caller without
// --proxy (the windows): "HOST:PORT", or empty for a direct connection, also when the variable
// names a proxy that cannot be used (the windows' texts are fixed and cannot say why).
std::string environment_proxy(std::string_view site_host);

// A proxy as --proxy takes it ("HOST:PORT", "http://USER:PASSWORD@HOST:PORT/") in the form
// ProxyChoice::proxy holds; empty, with problem naming the proxy and source (where it came
// from, such as a settings file's line), when it cannot be used.
std::string checked_proxy(std::string_view given, const std::string& source, std::string& problem);

// The proxy as messages show it: a password given as "USER:PASSWORD@" replaced by "***", bytes
// beyond ASCII and control characters by '?'.
std::string proxy_for_people(std::string_view proxy);

// Whether a no_proxy list sends a request to host (without port or brackets) direct.
bool bypasses_proxy(std::string_view no_proxy, std::string_view host);

}  // namespace kl8
