#include "web/draw_site.h"

#include "foundation/gbk_literals.h"

#ifndef KL8_DEFAULT_SITE
#define KL8_DEFAULT_SITE "127.0.0.1:8543"
#endif

namespace kl8 {

const char DEFAULT_SITE_HOST[] = KL8_DEFAULT_SITE;

Text draw_list_url(const Text& host, const Text& day_text) {
    return concat_text(Text("http://"), host, Text(DRAW_LIST_PATH), day_text);
}

std::optional<int> stated_draw_count(std::string_view page) {
    const std::string_view before = gbk::PAGE_COUNT_BEFORE;
    const std::string_view after = gbk::PAGE_COUNT_AFTER;
    const auto skip_spaces = [&page](std::size_t at) {
        while (at < page.size() && page[at] == ' ') ++at;
        return at;
    };
    // Character by character: the two bytes of "共" may also stand across two characters
    // (the second byte of one and the first of the next).
    for (std::size_t i = 0; i + before.size() <= page.size();
         i += static_cast<unsigned char>(page[i]) >= 0x80 ? 2 : 1) {
        if (page.compare(i, before.size(), before) != 0) continue;
        std::size_t at = skip_spaces(i + before.size());
        const std::size_t digits = at;
        long long n = 0;
        while (at < page.size() && page[at] >= '0' && page[at] <= '9' && at - digits < 10) {
            n = n * 10 + (page[at] - '0');
            ++at;
        }
        if (at == digits || at - digits > 9) continue;
        at = skip_spaces(at);
        if (page.compare(at, after.size(), after) == 0) return static_cast<int>(n);
    }
    return std::nullopt;
}

}  // namespace kl8
