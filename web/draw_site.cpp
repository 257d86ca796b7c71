#include "web/draw_site.h"

#ifndef KL8_DEFAULT_SITE
#define KL8_DEFAULT_SITE "127.0.0.1:8543"
#endif

namespace kl8 {

const char DEFAULT_SITE_HOST[] = KL8_DEFAULT_SITE;

Text draw_list_url(const Text& host, const Text& day_text) {
    return concat_text(Text("http://"), host, Text(DRAW_LIST_PATH), day_text);
}

}  // namespace kl8
