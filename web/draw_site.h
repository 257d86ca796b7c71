#pragma once
// Where the draw-list pages come from: "http://" + host + DRAW_LIST_PATH + day text.
//
// The host is the caller's (the program resolves it once, from --site, KL8_SITE, the settings
// file or DEFAULT_SITE_HOST; harvest/settings.h).

#include <optional>
#include <string_view>

#include "foundation/text.h"

namespace kl8 {

inline constexpr const char DRAW_LIST_PATH[] = "/lottery/draw/list/543?d=";
// The site without --site, KL8_SITE or a settings file: the CMake cache variable
// KL8_DEFAULT_SITE, 127.0.0.1:8543 (where the project's local draw-list site answers) unless the
// build was configured with another.
extern const char DEFAULT_SITE_HOST[];

// "http://" + host + DRAW_LIST_PATH + day_text; the day text goes in unchanged ("/" is not
// percent-encoded).
Text draw_list_url(const Text& host, const Text& day_text);

// What a draw-list page says of its own draws, when it says it: the N of its first
// "共 N 期" (code page 936; N plain decimal digits, spaces allowed around it), as the site shows
// under its table. A page that states 0 is a day without draws; one that states more than the
// rows found is short. Nothing for a page that states nothing (or a number past 9 digits).
std::optional<int> stated_draw_count(std::string_view page);

}  // namespace kl8
