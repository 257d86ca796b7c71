#include "web/http_transfer.h"

#include <string>
#include <string_view>
#include <vector>

namespace kl8 {

std::vector<std::string> content_codings(std::string_view header_block) {
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    std::vector<std::string> codings;
    while (!header_block.empty()) {
        const auto end = header_block.find("\r\n");
        const std::string_view line = header_block.substr(0, end);
        header_block =
            end == std::string_view::npos ? std::string_view() : header_block.substr(end + 2);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string name;
        for (char c : line.substr(0, colon)) name += fold(c);
        if (name != "content-encoding") continue;
        std::string_view values = line.substr(colon + 1);
        while (!values.empty()) {
            const auto comma = values.find(',');
            std::string_view v = values.substr(0, comma);
            values =
                comma == std::string_view::npos ? std::string_view() : values.substr(comma + 1);
            const auto first = v.find_first_not_of(" \t");
            if (first == std::string_view::npos) continue;
            v = v.substr(first, v.find_last_not_of(" \t") - first + 1);
            std::string coding;
            for (char c : v) coding += fold(c);
            if (coding != "identity") codings.push_back(std::move(coding));
        }
    }
    return codings;
}

std::string undecodable_coding(std::string_view header_block) {
    for (const std::string& coding : content_codings(header_block)) {
        if (coding != "gzip" && coding != "x-gzip" && coding != "deflate") return coding;
    }
    return std::string();
}

}  // namespace kl8
