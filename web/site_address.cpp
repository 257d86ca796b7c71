#include "web/site_address.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "foundation/translate.h"

namespace kl8 {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_ipv4(std::string_view s) {
    int parts = 0;
    while (true) {
        std::size_t n = 0;
        int value = 0;
        while (n < s.size() && is_digit(s[n]) && n < 4) value = value * 10 + (s[n++] - '0');
        if (n == 0 || n > 3 || value > 255) return false;
        ++parts;
        s.remove_prefix(n);
        if (s.empty()) return parts == 4;
        if (s[0] != '.' || parts == 4) return false;
        s.remove_prefix(1);
    }
}

// The address between the brackets: up to eight groups of 1 to 4 hex digits separated by
// ":", at most one "::" standing for one or more zero groups, the last two groups optionally
// written as an IPv4 literal.
bool is_ipv6(std::string_view s) {
    int groups = 0;
    bool compressed = false;
    if (s.starts_with("::")) {
        compressed = true;
        s.remove_prefix(2);
        if (s.empty()) return true;
    } else if (s.starts_with(":")) {
        return false;
    }
    while (true) {
        std::size_t n = 0;
        while (n < s.size() && is_hex(s[n])) ++n;
        if (n < s.size() && s[n] == '.') {
            // An IPv4 tail ends the address.
            if (!is_ipv4(s)) return false;
            groups += 2;
            break;
        }
        if (n == 0 || n > 4) return false;
        ++groups;
        s.remove_prefix(n);
        if (s.empty()) break;
        if (s.starts_with("::")) {
            if (compressed) return false;
            compressed = true;
            s.remove_prefix(2);
            if (s.empty()) break;
        } else if (s[0] == ':') {
            s.remove_prefix(1);
            if (s.empty()) return false;
        } else {
            return false;
        }
    }
    return compressed ? groups < 8 : groups == 8;
}

// Empty when name is a host name as the header describes, else what is wrong.
std::string name_problem(std::string_view name) {
    if (name.size() > 253) return _("the host name is longer than 253 bytes");
    bool all_digits = true;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t dot = std::min(name.find('.', start), name.size());
        std::string_view label = name.substr(start, dot - start);
        if (label.empty()) return _("the host name has an empty part between dots");
        if (label.size() > 63) return _("a part of the host name is longer than 63 bytes");
        if (label.front() == '-' || label.back() == '-') {
            return _("a part of the host name starts or ends with '-'");
        }
        for (char c : label) {
            if (!is_letter(c) && !is_digit(c) && c != '-') {
                return format_message(_("the host name holds '%s' (a name takes letters, digits, "
                                        "'-' and '.')"),
                                      std::string(1, c));
            }
            if (!is_digit(c)) all_digits = false;
        }
        start = dot + 1;
    }
    if (all_digits) return _("the host is neither a name nor an IPv4 address such as 127.0.0.1");
    return {};
}

// The bytes as they can be shown anywhere: beyond ASCII and control bytes become '?'.
std::string printable(std::string_view bytes) {
    std::string out;
    for (char c : bytes) out += (c >= 0x20 && c < 0x7F) ? c : '?';
    return out;
}

}  // namespace

SiteAddressCheck check_site_address(std::string_view text) {
    SiteAddressCheck check;
    auto fail = [&](std::string why) {
        check.problem = std::move(why);
        return check;
    };
    if (text.empty()) return fail(_("no host given (HOST or HOST:PORT, such as 127.0.0.1:8543)"));
    if (text.find("://") != std::string_view::npos) {
        return fail(_("give the host without a scheme, such as 127.0.0.1:8543"));
    }
    SiteAddress address;
    std::string_view host;
    std::string_view rest;
    if (text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos) return fail(_("the IPv6 address lacks its ']'"));
        host = text.substr(0, close + 1);
        rest = text.substr(close + 1);
        if (!is_ipv6(host.substr(1, host.size() - 2))) {
            return fail(_("the text in brackets is not an IPv6 address such as [::1]"));
        }
        if (!rest.empty() && rest.front() != ':') {
            return fail(_("after the IPv6 address only :PORT may follow"));
        }
    } else {
        const std::size_t colon = text.find(':');
        host = text.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : text.substr(colon);
        if (rest.find(':', 1) != std::string_view::npos) {
            return fail(
                _("more than one ':' (an IPv6 address goes in brackets, such as [::1]:8543)"));
        }
        if (host.empty()) return fail(_("no host before the port"));
        if (!is_ipv4(host)) {
            if (std::string why = name_problem(host); !why.empty()) return fail(why);
        }
    }
    if (!rest.empty()) {
        const std::string_view digits = rest.substr(1);
        if (digits.empty() || digits.size() > 5 ||
            !std::all_of(digits.begin(), digits.end(), is_digit)) {
            return fail(_("the port must be a number from 1 to 65535"));
        }
        int port = 0;
        for (char c : digits) port = port * 10 + (c - '0');
        if (port < 1 || port > 65535) return fail(_("the port must be a number from 1 to 65535"));
        address.port = port;
    }
    address.host = std::string(host);
    check.address = std::move(address);
    return check;
}

namespace {

// The groups of an address that is_ipv6 accepts.
std::array<unsigned, 8> ipv6_groups(std::string_view s) {
    std::array<unsigned, 8> head{};
    std::array<unsigned, 8> tail{};
    int head_count = 0;
    int tail_count = 0;
    bool after_gap = false;
    while (!s.empty()) {
        if (s.starts_with("::")) {
            after_gap = true;
            s.remove_prefix(2);
            continue;
        }
        if (s.front() == ':') s.remove_prefix(1);
        std::size_t n = 0;
        while (n < s.size() && is_hex(s[n])) ++n;
        auto& groups = after_gap ? tail : head;
        int& count = after_gap ? tail_count : head_count;
        if (n < s.size() && s[n] == '.') {
            // The IPv4 tail: two groups.
            unsigned parts[4] = {};
            std::string_view v4 = s;
            for (unsigned& part : parts) {
                while (!v4.empty() && is_digit(v4.front())) {
                    part = part * 10 + static_cast<unsigned>(v4.front() - '0');
                    v4.remove_prefix(1);
                }
                if (!v4.empty()) v4.remove_prefix(1);
            }
            groups[count++] = parts[0] << 8 | parts[1];
            groups[count++] = parts[2] << 8 | parts[3];
            break;
        }
        unsigned value = 0;
        for (char c : s.substr(0, n)) {
            value =
                value * 16 + static_cast<unsigned>(is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
        }
        groups[count++] = value;
        s.remove_prefix(n);
    }
    std::array<unsigned, 8> all{};
    for (int i = 0; i < head_count; ++i) all[i] = head[i];
    for (int i = 0; i < tail_count; ++i) all[8 - tail_count + i] = tail[i];
    return all;
}

}  // namespace

std::string canonical_ipv6(std::string_view text) {
    if (!is_ipv6(text)) return {};
    const std::array<unsigned, 8> w = ipv6_groups(text);
    int best = -1;
    int best_length = 0;
    for (int i = 0; i < 8;) {
        int j = i;
        while (j < 8 && w[j] == 0) ++j;
        if (j - i > best_length) {
            best = i;
            best_length = j - i;
        }
        i = j == i ? i + 1 : j;
    }
    if (best_length < 2) best = -1;
    std::string out;
    char hex[8];
    for (int i = 0; i < 8; ++i) {
        if (best != -1 && i >= best && i < best + best_length) {
            if (i == best) out += ':';
            continue;
        }
        if (i != 0) out += ':';
        if (i == 6 && best == 0 && (best_length == 6 || (best_length == 5 && w[5] == 0xffff))) {
            out += std::to_string(w[6] >> 8) + '.' + std::to_string(w[6] & 0xff) + '.' +
                   std::to_string(w[7] >> 8) + '.' + std::to_string(w[7] & 0xff);
            return out;
        }
        std::snprintf(hex, sizeof hex, "%x", w[i]);
        out += hex;
    }
    if (best != -1 && best + best_length == 8) out += ':';
    return out;
}

std::string site_address_problem(std::string_view host, std::string_view source) {
    const SiteAddressCheck check = check_site_address(host);
    if (check.address) return {};
    if (source.empty()) {
        return format_message(_("the draw-list site '%s' is not a usable address: %s"),
                              printable(host), check.problem);
    }
    return format_message(_("the draw-list site '%s' (%s) is not a usable address: %s"),
                          printable(host), source, check.problem);
}

}  // namespace kl8
