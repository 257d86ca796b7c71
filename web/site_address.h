#pragma once
// The draw-list site's address as the user gives it (--site, KL8_SITE): checked before any
// request, so that a typing error is named at once instead of costing every day's tries.
//
// Accepted: HOST or HOST:PORT, where HOST is
// - a name: dot-separated labels of ASCII letters, digits and "-" (no label empty, none
//   starting or ending with "-", at most 63 bytes each, 253 in all), not all of them digits;
// - an IPv4 literal: four decimal numbers of 0 to 255, as 127.0.0.1;
// - an IPv6 literal in brackets, as [::1] (no zone index);
// and PORT is a decimal number of 1 to 65535. Without a port the site is on port 80.
// Nothing else: no scheme, path, user, spaces or empty parts.

#include <optional>
#include <string>
#include <string_view>

namespace kl8 {

struct SiteAddress {
    std::string host;  // as given; an IPv6 literal keeps its brackets
    int port = 80;
};

struct SiteAddressCheck {
    std::optional<SiteAddress> address;
    std::string problem;  // for people, when address is empty: what is wrong with the text
};

SiteAddressCheck check_site_address(std::string_view text);

// An IPv6 address (without brackets, as accepted in brackets above) in the one form that
// inet_ntop writes, and that libcurl sends in its Host line: lower-case hex without leading
// zeros, the longest run of two or more zero groups (the first of equal runs) as "::", the last
// 32 bits in IPv4 form after "::ffff:" or after six zero groups ("::ffff:127.0.0.1"). Empty
// when text is not such an address.
std::string canonical_ipv6(std::string_view text);

// Empty when check_site_address accepts host; otherwise one line for people: "the draw-list
// site 'HOST' (SOURCE) is not a usable address: " and the problem. SOURCE, where the address
// came from (such as "--site" or "KL8_SITE"), is left out when empty; bytes of host beyond
// ASCII are shown as '?'.
std::string site_address_problem(std::string_view host, std::string_view source);

}  // namespace kl8
