#pragma once
// Where the draw-list pages come from: "http://" + host + DRAW_LIST_PATH + day text.
//
// The host is the caller's (the program resolves it once, from --site, KL8_SITE or
// DEFAULT_SITE_HOST, where the project's local draw-list site answers).

#include "foundation/text.h"

namespace kl8 {

inline constexpr const char DRAW_LIST_PATH[] = "/lottery/draw/list/543?d=";
inline constexpr const char DEFAULT_SITE_HOST[] = "127.0.0.1:8543";

// "http://" + host + DRAW_LIST_PATH + day_text; the day text goes in unchanged ("/" is not
// percent-encoded).
Text draw_list_url(const Text& host, const Text& day_text);

}  // namespace kl8
