// Which proxy a request takes: --proxy, the environment's variables by curl's rules, no_proxy.

#include "web/proxy_choice.h"

#include <gtest/gtest.h>

#include <map>

namespace kl8 {
namespace {

struct Environment {
    std::map<std::string, std::string> values;
    EnvironmentLookup lookup() const {
        return [this](const char* name) -> const char* {
            const auto found = values.find(name);
            return found == values.end() ? nullptr : found->second.c_str();
        };
    }
};

TEST(ProxyChoiceTest, FlagThenSchemeVariableThenAllProxyUnlessBypassed) {
    struct Case {
        std::optional<std::string> flag;
        std::map<std::string, std::string> env;
        std::string site;
        bool secure;
        std::string proxy;
        std::string source;
        const char* why;
    };
    const Case cases[] = {
        {std::nullopt, {}, "127.0.0.1:8543", false, "", "", "nothing set: direct"},
        {"10.0.0.1:3128", {}, "127.0.0.1:8543", false, "10.0.0.1:3128", "--proxy", "the flag"},
        {"",
         {{"http_proxy", "10.0.0.2:8080"}},
         "a.example",
         false,
         "",
         "",
         "an empty flag is a direct connection, whatever the environment says"},
        {"10.0.0.1:3128",
         {{"http_proxy", "10.0.0.2:8080"}, {"no_proxy", "*"}},
         "a.example",
         false,
         "10.0.0.1:3128",
         "--proxy",
         "the flag wins over the environment and its no_proxy"},
        {std::nullopt,
         {{"http_proxy", "10.0.0.2:8080"}},
         "a.example",
         false,
         "10.0.0.2:8080",
         "http_proxy",
         "http_proxy for an http site"},
        {std::nullopt,
         {{"http_proxy", "http://10.0.0.2:8080/"}},
         "a.example",
         false,
         "10.0.0.2:8080",
         "http_proxy",
         "the URL form loses its scheme and path"},
        {std::nullopt,
         {{"http_proxy", "HTTP://proxy.example:8080/x/y"}},
         "a.example",
         false,
         "proxy.example:8080",
         "http_proxy",
         "the scheme in capitals"},
        {std::nullopt,
         {{"HTTP_PROXY", "10.0.0.3:8080"}},
         "a.example",
         false,
         "",
         "",
         "upper-case HTTP_PROXY is not read"},
        {std::nullopt,
         {{"http_proxy", ""}, {"all_proxy", "10.0.0.4:1080"}},
         "a.example",
         false,
         "10.0.0.4:1080",
         "all_proxy",
         "an empty variable counts as not set"},
        {std::nullopt,
         {{"ALL_PROXY", "10.0.0.4:1080"}},
         "a.example",
         false,
         "10.0.0.4:1080",
         "ALL_PROXY",
         "upper-case ALL_PROXY"},
        {std::nullopt,
         {{"https_proxy", "10.0.0.5:443"}},
         "a.example",
         false,
         "",
         "",
         "https_proxy is not for an http site"},
        {std::nullopt,
         {{"HTTPS_PROXY", "10.0.0.5:443"}, {"http_proxy", "10.0.0.2:8080"}},
         "a.example",
         true,
         "10.0.0.5:443",
         "HTTPS_PROXY",
         "upper-case HTTPS_PROXY for https"},
        {std::nullopt,
         {{"http_proxy", "10.0.0.2:8080"}, {"no_proxy", "a.example"}},
         "a.example",
         false,
         "",
         "",
         "no_proxy names the site"},
        {std::nullopt,
         {{"http_proxy", "10.0.0.2:8080"}, {"NO_PROXY", "127.0.0.1"}},
         "127.0.0.1:8543",
         false,
         "",
         "",
         "upper-case NO_PROXY, the port of the site ignored"},
        {std::nullopt,
         {{"http_proxy", "10.0.0.2:8080"}, {"no_proxy", "other.example"}, {"NO_PROXY", "*"}},
         "a.example",
         false,
         "10.0.0.2:8080",
         "http_proxy",
         "lower-case no_proxy is read before NO_PROXY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Environment env{c.env};
        const ProxyChoice choice = choose_proxy(c.flag, c.site, c.secure, env.lookup());
        EXPECT_EQ(choice.problem, "");
        EXPECT_EQ(choice.proxy, c.proxy);
        EXPECT_EQ(choice.source, c.source);
    }
}

TEST(ProxyChoiceTest, NoProxyEntries) {
    struct Case {
        std::string list;
        std::string host;
        bool bypass;
        const char* why;
    };
    const Case cases[] = {
        {"*", "anything.example:80", true, "a star is every host"},
        {"example.com", "example.com", true, "the name itself"},
        {"example.com", "www.example.com", true, "a name below it"},
        {".example.com", "www.example.com", true, "a leading dot"},
        {".example.com", "example.com", true, "a leading dot matches the name too"},
        {"example.com", "badexample.com", false, "not a name that merely ends the same"},
        {"EXAMPLE.com", "www.Example.COM:8080", true, "case and port do not matter"},
        {"a.example, b.example", "b.example", true, "comma and space between entries"},
        {"a.example b.example", "b.example", true, "space alone between entries"},
        {"a.example:3128", "a.example", true, "a port in an entry is ignored"},
        {"127.0.0.0/8", "127.1.2.3:8543", true, "an IPv4 network"},
        {"10.0.0.0/8", "127.0.0.1", false, "another network"},
        {"192.168.1.0/24", "192.168.1.255", true, "the last address of a /24"},
        {"192.168.1.0/24", "192.168.2.1", false, "outside the /24"},
        {"0.0.0.0/0", "8.8.8.8", true, "/0 is every address"},
        {"127.0.0.0/8", "localhost", false, "a network does not match a name"},
        {"::1", "[::1]:8543", true, "an IPv6 literal, brackets and port taken off"},
        {"[::1]", "[::1]", true, "an IPv6 entry in brackets"},
        {"", "a.example", false, "an empty list"},
        {",,", "a.example", false, "only separators"},
        {".", "a.example", false, "a lone dot is no name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(bypasses_proxy(c.list, c.host), c.bypass) << c.list << " / " << c.host;
    }
}

TEST(ProxyChoiceTest, AProxyOfAnotherSchemeIsRefused) {
    for (const char* given : {"socks5://10.0.0.1:1080", "https://10.0.0.1:443", "http://"}) {
        SCOPED_TRACE(given);
        const Environment none;
        const ProxyChoice flag =
            choose_proxy(std::string(given), "a.example", false, none.lookup());
        EXPECT_NE(flag.problem.find(given), std::string::npos) << flag.problem;
        EXPECT_NE(flag.problem.find("--proxy"), std::string::npos) << flag.problem;
        const Environment env{{{"http_proxy", given}}};
        const ProxyChoice variable = choose_proxy(std::nullopt, "a.example", false, env.lookup());
        EXPECT_NE(variable.problem.find("http_proxy"), std::string::npos) << variable.problem;
    }
}

// A proxy's host and port are held to the site address's rules before any request; a refusal
// names where the proxy came from, and no message shows a password.
TEST(ProxyChoiceTest, AProxyAddressIsCheckedLikeTheSite) {
    struct Case {
        std::string given;
        std::string proxy;  // empty: refused
        const char* why;
    };
    const Case cases[] = {
        {"127.0.0.1:3128", "127.0.0.1:3128", "an IPv4 address and a port"},
        {"proxy.example.com:8080", "proxy.example.com:8080", "a name and a port"},
        {"[::1]:8080", "[::1]:8080", "an IPv6 address in brackets"},
        {"http://proxy.example.com:3128/", "proxy.example.com:3128", "written as an URL"},
        {"proxy.example.com", "proxy.example.com", "no port"},
        {"user:s3cret@127.0.0.1:3128", "user:s3cret@127.0.0.1:3128", "with credentials"},
        {"http://user:s3cret@proxy.example.com:3128/", "user:s3cret@proxy.example.com:3128",
         "an URL with credentials"},
        {"127.0.0.1:", "", "a colon without a port"},
        {":8080", "", "a port without a host"},
        {"127.0.0.1:0", "", "port 0"},
        {"127.0.0.1:99999", "", "a port over 65535"},
        {"127.0.0.1:80x", "", "a port that is not a number"},
        {"a b:1", "", "a space in the name"},
        {"::1:8080", "", "an IPv6 address without brackets"},
        {"[::1:8080", "", "an IPv6 address without its closing bracket"},
        {"user:s3cret@:8080", "", "credentials, then no host"},
        {"user:s3cret@127.0.0.1:0", "", "credentials, then port 0"},
        {"@127.0.0.1:8080", "", "an '@' without a user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Environment none;
        const ProxyChoice flag = choose_proxy(c.given, "a.example", false, none.lookup());
        EXPECT_EQ(flag.proxy, c.proxy) << flag.problem;
        const Environment env{{{"http_proxy", c.given}}};
        const ProxyChoice variable = choose_proxy(std::nullopt, "a.example", false, env.lookup());
        EXPECT_EQ(variable.proxy, c.proxy) << variable.problem;
        if (c.proxy.empty()) {
            EXPECT_NE(flag.problem.find("--proxy"), std::string::npos) << flag.problem;
            EXPECT_NE(variable.problem.find("http_proxy"), std::string::npos) << variable.problem;
        } else {
            EXPECT_EQ(flag.problem, "");
            EXPECT_EQ(variable.problem, "");
        }
        for (const std::string& shown :
             {flag.problem, variable.problem, proxy_for_people(flag.proxy)}) {
            EXPECT_EQ(shown.find("s3cret"), std::string::npos) << shown;
        }
    }
}

TEST(ProxyChoiceTest, ProxyForPeopleHidesThePassword) {
    struct Case {
        std::string proxy;
        std::string shown;
        const char* why;
    };
    const Case cases[] = {
        {"127.0.0.1:3128", "127.0.0.1:3128", "nothing to hide"},
        {"user:pw@127.0.0.1:3128", "user:***@127.0.0.1:3128", "the password hidden"},
        {"user@127.0.0.1:3128", "user@127.0.0.1:3128", "a user without a password"},
        {"http://u:p@w@h:1/x@y", "http://u:***@h:1/x@y", "the last '@' before the path ends it"},
        {"h\x01st:1", "h?st:1", "a control character"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(proxy_for_people(c.proxy), c.shown);
    }
}

}  // namespace
}  // namespace kl8
