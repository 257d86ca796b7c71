#include "web/draw_site.h"

namespace kl8 {

Text draw_list_url(const Text& host, const Text& day_text) {
    return concat_text(Text("http://"), host, Text(DRAW_LIST_PATH), day_text);
}

}  // namespace kl8
