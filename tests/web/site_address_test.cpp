/*
 * Table-driven tests of check_site_address and canonical_ipv6. Each row carries its input, the
 * expected outcome and a reason, and SCOPED_TRACE attaches that reason to any failure so a broken
 * row can be found by what it checks. Accepted text must give a host, with IPv6 kept in its
 * brackets, and a port that is 80 when none is written. Refused text must give no address and a
 * problem message that contains a given fragment. canonical_ipv6 takes a bracketless literal and
 * gives its shortened text form, or an empty string when the text is not IPv6.
 */
#include "web/site_address.h"

#include <gtest/gtest.h>

namespace kl8 {
namespace {

TEST(SiteAddressTest, AcceptedAddressesGiveHostAndPort) {
    struct Case {
        const char* text;
        const char* host;
        int port;
        const char* why;
    };
    // The port is read as decimal, so "08543" gives 8543 and not an octal value, and the range is
    // 1 to 65535 inclusive at both ends.
    const Case cases[] = {
        {"127.0.0.1:8543", "127.0.0.1", 8543, "IPv4 with a port"},
        {"localhost:8543", "localhost", 8543, "a name with a port"},
        {"[::1]:8543", "[::1]", 8543, "IPv6 in brackets, as kl8-drawsite prints it"},
        {"[::1]", "[::1]", 80, "IPv6 without a port"},
        {"[2001:db8::8a2e:370:7334]:1", "[2001:db8::8a2e:370:7334]", 1, "port 1"},
        {"[::ffff:192.0.2.1]:80", "[::ffff:192.0.2.1]", 80, "IPv4 tail in IPv6"},
        {"[1:2:3:4:5:6:7:8]", "[1:2:3:4:5:6:7:8]", 80, "eight groups"},
        {"draws.example.org", "draws.example.org", 80, "no port means 80"},
        {"a-b.example:65535", "a-b.example", 65535, "the highest port"},
        {"10.0.0.255:08543", "10.0.0.255", 8543, "leading zero in the port"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        SiteAddressCheck check = check_site_address(c.text);
        // ASSERT returns from the whole test, so a refused row ends the loop before the
        // dereference of check.address below can touch an empty optional.
        ASSERT_TRUE(check.address) << check.problem;
        EXPECT_EQ(check.address->host, c.host);
        EXPECT_EQ(check.address->port, c.port);
    }
}

TEST(SiteAddressTest, RefusedAddressesSayWhy) {
    struct Case {
        const char* text;
        const char* problem_has;
        const char* why;
    };
    // Matching is by substring, so each fragment pins only the part of the message that tells this
    // refusal apart from the others and leaves the rest of the wording free to change.
    const Case cases[] = {
        {"", "no host", "empty"},
        {":8543", "no host before the port", "port alone"},
        {"127.0.0.1:99999", "1 to 65535", "port above 65535"},
        {"127.0.0.1:0", "1 to 65535", "port 0"},
        {"127.0.0.1:", "1 to 65535", "a colon without a port"},
        {"127.0.0.1:-1", "1 to 65535", "a negative port"},
        {"127.0.0.1:85x", "1 to 65535", "letters in the port"},
        {"::1:8543", "brackets", "IPv6 without brackets"},
        {"[::1", "']'", "an unclosed bracket"},
        {"[::1]8543", "only :PORT", "no colon before the port"},
        {"[12345::1]", "IPv6", "a group of five digits"},
        {"[1:2:3:4:5:6:7:8:9]", "IPv6", "nine groups"},
        {"[1::2::3]", "IPv6", "two '::'"},
        {"[fe80::1%eth0]", "IPv6", "a zone index"},
        {"http://127.0.0.1:8543", "scheme", "a URL instead of a host"},
        {"127.0.0.1/x", "'/'", "a path"},
        {"exa mple.org", "' '", "a space"},
        {"user@host", "'@'", "user information"},
        {"999.1.1.1", "neither a name nor an IPv4", "IPv4 number above 255"},
        {"1.2.3", "neither a name nor an IPv4", "three numbers"},
        {"a..b", "empty part", "an empty label"},
        {"-a.example", "'-'", "a label starting with '-'"},
        {"\xB2\xCA.example", "the host name holds", "a byte beyond ASCII"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        SiteAddressCheck check = check_site_address(c.text);
        // EXPECT rather than ASSERT, so the problem text is still checked on the same row even
        // when an address was wrongly given.
        EXPECT_FALSE(check.address) << c.text;
        EXPECT_NE(check.problem.find(c.problem_has), std::string::npos) << check.problem;
    }
}

TEST(SiteAddressTest, CanonicalIpv6IsInetNtopsForm) {
    struct Case {
        const char* text;
        const char* canonical;
        const char* why;
    };
    const Case cases[] = {
        {"::1", "::1", "loopback"},
        {"0:0:0:0:0:0:0:1", "::1", "loopback written out"},
        {"0000:0000:0000:0000:0000:0000:0000:0001", "::1", "leading zeros"},
        {"::", "::", "all zero"},
        {"::ffff:127.0.0.1", "::ffff:127.0.0.1", "IPv4-mapped keeps its IPv4 form"},
        {"0:0:0:0:0:FFFF:7F00:1", "::ffff:127.0.0.1", "IPv4-mapped written in hex"},
        {"::7f00:1", "::127.0.0.1", "six zero groups: the IPv4 form"},
        {"2001:DB8:0:0:1:0:0:1", "2001:db8::1:0:0:1", "the first of two equal runs"},
        {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1", "a single zero group stays"},
        {"1:0:0:0:0:0:0:0", "1::", "a run at the end"},
        {"fe80::", "fe80::", "compressed at the end"},
        {"1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8", "nothing to compress"},
        {"::1:2", "::0.1.0.2", "six zero groups first: the IPv4 form, as glibc writes it"},
        {"::1:2:3", "::1:2:3", "compressed at the start"},
        {"1::", "1::", "one group then zeros"},
        {"1:::2", "", "not an address"},
        {"127.0.0.1", "", "IPv4 alone is not IPv6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // An empty expected string stands for "not an IPv6 address", so invalid and IPv4-only text
        // both must return empty.
        EXPECT_EQ(canonical_ipv6(c.text), c.canonical);
    }
}

}  // namespace
}  // namespace kl8
