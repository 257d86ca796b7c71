/*
 * Generates repeatable draw data for a local test copy of the results site and writes it out in
 * three ways: row lists, comma-separated record text and GBK HTML pages. draws_of_day works out
 * each day's rows from the day's serial number and the row index alone. Draw numbers continue
 * across days, less the closed days that DrawBreaks counts. served_draws drops days before the
 * first draw, after today or closed, and record_text and render_page take their rows from it. Row
 * markup comes from RowTemplate, cut once from the harvest's own DRAW_ROW_PATTERN, and PageStyle
 * adds chosen variations to a page.
 */
#include "tools/drawsite/draw_data.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <string_view>
#include <utility>

#include "foundation/gbk_literals.h"

namespace kl8 {
namespace {

// The page's own texts in code page 936.
// "北京快乐8 开奖结果"
constexpr std::string_view SITE_NAME =
    "\xB1\xB1\xBE\xA9\xBF\xEC\xC0\xD6"
    "8 \xBF\xAA\xBD\xB1\xBD\xE1\xB9\xFB";
// "本地测试站点：开奖号码均为程序生成，并非真实开奖"
constexpr std::string_view LOCAL_TEST_NOTE =
    "\xB1\xBE\xB5\xD8\xB2\xE2\xCA\xD4\xD5\xBE\xB5\xE3\xA3\xBA\xBF\xAA\xBD\xB1\xBA\xC5\xC2\xEB\xBE"
    "\xF9\xCE\xAA\xB3\xCC\xD0\xF2\xC9\xFA\xB3\xC9\xA3\xAC\xB2\xA2\xB7\xC7\xD5\xE6\xCA\xB5\xBF\xAA"
    "\xBD\xB1";
// "开奖日期："
constexpr std::string_view DATE_LABEL = "\xBF\xAA\xBD\xB1\xC8\xD5\xC6\xDA\xA3\xBA";
// "期号", "开奖时间", "飞盘", "开奖号码": the header row's cells.
constexpr std::string_view HEAD_NUMBER = "\xC6\xDA\xBA\xC5";
constexpr std::string_view HEAD_TIME = "\xBF\xAA\xBD\xB1\xCA\xB1\xBC\xE4";
constexpr std::string_view HEAD_EXTRA = "\xB7\xC9\xC5\xCC";
constexpr std::string_view HEAD_BALLS = "\xBF\xAA\xBD\xB1\xBA\xC5\xC2\xEB";
// "本日无开奖数据": the notice of a day without draws.
constexpr std::string_view NO_DRAWS = "\xB1\xBE\xC8\xD5\xCE\xDE\xBF\xAA\xBD\xB1\xCA\xFD\xBE\xDD";
// "日期参数无效": the notice of a day text that is not a day.
constexpr std::string_view BAD_DAY = "\xC8\xD5\xC6\xDA\xB2\xCE\xCA\xFD\xCE\xDE\xD0\xA7";
// "共", "期": around the row count ("共 179 期", 179 draws in all).
constexpr std::string_view COUNT_BEFORE = "\xB9\xB2";
constexpr std::string_view COUNT_AFTER = "\xC6\xDA";

// The line that opens each row; the row's markup starts with the line feed that ends it.
constexpr std::string_view ROW_OPEN = "                \t\t\t<tr>";
// The same leading whitespace as ROW_OPEN, used for the header row and its closing tag.
constexpr std::string_view ROW_INDENT = "                \t\t\t";
constexpr std::string_view CELL_INDENT = "                \t\t\t\t";

// splitmix64: a small, well-mixed generator whose output is fixed by its seed on every
// platform, which is all the determinism of the data needs.
struct SplitMix64 {
    // The whole generator state; draws_of_day seeds it with the day serial in the high 32 bits and
    // the row index in the low 32.
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Returns a value in [0, n); n must be positive, since n of zero would divide by zero.
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
};

// Expects 0..99 and pads to two digits: 7 gives "07" and 80 gives "80".
std::string two_digits(int n) {
    const char digits[2] = {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
    return std::string(digits, 2);
}

// Writes minute_of_day as hours and minutes: 2024, 3, 5 and 545 give "2024-03-05 09:05".
std::string draw_time_text(int year, int month, int day, int minute_of_day) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", year, month, day, minute_of_day / 60,
                  minute_of_day % 60);
    return buf;
}

// Only the bytes 'a' to 'z' are changed; every other byte is left as it is.
void upper_case_ascii(std::string& s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
}

// The pattern cut at its 23 "(.*)": 24 literal pieces, quote markers already turned into
// double quotes. Made once from the harvest's own pattern, so the rows are the markup the
// harvest looks for by construction.
struct RowTemplate {
    // pieces[i] is the literal text before field i; the last entry is the text after the last
    // field.
    std::array<std::string, DRAW_ROW_FIELDS + 1> pieces;
    // The same pieces, ASCII upper-cased, for the upper_case_tags style.
    std::array<std::string, DRAW_ROW_FIELDS + 1> upper_pieces;
    // Sum of the piece sizes, used only to size reserve() calls.
    std::size_t literal_size = 0;

    RowTemplate() {
        std::string pattern(DRAW_ROW_PATTERN);
        const std::string_view marker(gbk::QUOTE_MARKER);
        std::string plain;
        // First pass: copies the pattern, with each QUOTE_MARKER replaced by a double quote.
        for (std::size_t at = 0;;) {
            const std::size_t hit = pattern.find(marker, at);
            plain.append(pattern, at, hit == std::string::npos ? std::string::npos : hit - at);
            if (hit == std::string::npos) break;
            plain += '"';
            at = hit + marker.size();
        }
        constexpr std::string_view GROUP = "(.*)";
        std::size_t at = 0;
        // Second pass: cuts at each "(.*)" in order, so the pattern must hold at least
        // DRAW_ROW_FIELDS groups.
        for (int i = 0; i < DRAW_ROW_FIELDS; ++i) {
            const std::size_t hit = plain.find(GROUP, at);
            pieces[i] = plain.substr(at, hit - at);
            at = hit + GROUP.size();
        }
        // Whatever follows the last group becomes the closing piece.
        pieces[DRAW_ROW_FIELDS] = plain.substr(at);
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            upper_pieces[i] = pieces[i];
            upper_case_ascii(upper_pieces[i]);
            literal_size += pieces[i].size();
        }
    }
};

const RowTemplate& row_template() {
    // Built on first use and shared afterwards; a function-local static is initialised once, even
    // with several threads.
    static const RowTemplate t;
    return t;
}

// field2_space: what replaces the space of field 2 (between date and time); 0 leaves it.
void append_row(std::string& out, const DrawRow& row, bool upper_case, bool extra_space,
                char field2_space) {
    const RowTemplate& t = row_template();
    // Both piece sets split at the same places, so the field loop below works for either.
    const auto& pieces = upper_case ? t.upper_pieces : t.pieces;
    for (int i = 0; i < DRAW_ROW_FIELDS; ++i) {
        if (i == 1 && extra_space) {
            // One space more at the start of the line after the td1 cell: the row is the
            // same text but for that space, so the pattern must skip it.
            const std::size_t line_feed = pieces[1].find('\n');
            out.append(pieces[1], 0, line_feed + 1);
            out += ' ';
            out.append(pieces[1], line_feed + 1);
        } else {
            out += pieces[i];
        }
        // Field 2 with each space replaced: ',' turns "2024-03-05 09:05" into "2024-03-05,09:05".
        if (i == 1 && field2_space != 0) {
            std::string field = row.fields[1];
            std::replace(field.begin(), field.end(), ' ', field2_space);
            out += field;
        } else {
            out += row.fields[i];
        }
    }
    // The closing literal follows the last field.
    out += pieces[DRAW_ROW_FIELDS];
}

// "<!DOCTYPE html>" up to the opening <h1>'s text: the head every page of the site shares,
// with its title.
void append_html_head(std::string& out, std::string_view title) {
    out += "<!DOCTYPE html>\n<html>\n<head>\n";
    out += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">\n";
    out += "<title>";
    out += title;
    out += "</title>\n</head>\n<body>\n<h1>";
}

// The day text appears twice, once in the title and once in the date paragraph, and both come from
// format_ymd.
void append_page_head(std::string& out, DateTime day) {
    const std::string day_text = format_ymd(day).str();
    std::string title(SITE_NAME);
    title += ' ';
    title += day_text;
    title += " - ";
    title += LOCAL_TEST_NOTE;
    append_html_head(out, title);
    out += SITE_NAME;
    out += " - ";
    out += LOCAL_TEST_NOTE;
    out += "</h1>\n";
    out += "<p class=\"note\">kl8 local test site: generated draws, not real results.</p>\n";
    out += "<p class=\"date\">";
    out += DATE_LABEL;
    out += day_text;
    out += "</p>\n";
    out += "<table class=\"tb\" id=\"draw_list\">\n";
    out += ROW_INDENT;
    out += "<tr class=\"head\">\n";
    // Four header cells, which is why the empty-day row below spans four columns.
    const std::pair<std::string_view, std::string_view> heads[] = {
        {"td1", HEAD_NUMBER}, {"td2", HEAD_TIME}, {"td2", HEAD_EXTRA}, {"td3", HEAD_BALLS}};
    for (const auto& [cls, label] : heads) {
        out += CELL_INDENT;
        out += "<th class=\"";
        out += cls;
        out += "\">";
        out += label;
        out += "</th>\n";
    }
    out += ROW_INDENT;
    out += "</tr>\n";
}

// bare leaves out both the empty-day row and the count paragraph; the table, legend and closing
// tags are always written.
void append_page_tail(std::string& out, std::size_t row_count, bool bare) {
    if (row_count == 0 && !bare) {
        out += ROW_INDENT;
        out += "<tr class=\"empty\"><td colspan=\"4\">";
        out += NO_DRAWS;
        out += "</td></tr>\n";
    }
    out += "</table>\n";
    if (!bare) {
        out += "<p class=\"count\">";
        out += COUNT_BEFORE;
        out += ' ';
        out += std::to_string(row_count);
        out += ' ';
        out += COUNT_AFTER;
        out += "</p>\n";
    }
    // The class names of the row markup once more, on one line: a page may name them outside
    // the table, and the pattern must not take them for a row.
    out += "<div class=\"legend\"><span class=\"ball_extra\">";
    out += HEAD_EXTRA;
    out += "</span> <span class=\"ball_1\">";
    out += HEAD_BALLS;
    out += "</span></div>\n";
    out += "</body>\n</html>\n";
}

}  // namespace

// Day index 0 for numbering and the lower bound of every served day.
DateTime first_draw_day() { return make_datetime(2010, 9, 3); }

// Sorting and removing duplicates let closed() binary search and let closed_before() count by
// iterator distance.
DrawBreaks::DrawBreaks(std::vector<int> days) : days_(std::move(days)) {
    std::sort(days_.begin(), days_.end());
    days_.erase(std::unique(days_.begin(), days_.end()), days_.end());
}

bool DrawBreaks::closed(DateTime day) const {
    return std::binary_search(days_.begin(), days_.end(), day_number(day));
}

// Counts closed days from the first draw day up to, but not including, day. With closed serials
// 10, 12 and 20, a first draw day of 11 and a day of 20, only 12 is counted, giving 1.
int DrawBreaks::closed_before(DateTime day) const {
    const auto from = std::lower_bound(days_.begin(), days_.end(), day_number(first_draw_day()));
    const auto to = std::lower_bound(days_.begin(), days_.end(), day_number(day));
    // A day before the first draw day puts to before from, and the guard turns that into 0.
    return to > from ? static_cast<int>(to - from) : 0;
}

DrawBreaks spring_festival_breaks() {
    // The first day of the first month of the Chinese calendar (the Spring Festival), as the
    // Chinese calendar fixes it, 2011 to 2035.
    static constexpr int NEW_YEAR[][3] = {
        {2011, 2, 3},  {2012, 1, 23}, {2013, 2, 10}, {2014, 1, 31}, {2015, 2, 19},
        {2016, 2, 8},  {2017, 1, 28}, {2018, 2, 16}, {2019, 2, 5},  {2020, 1, 25},
        {2021, 2, 12}, {2022, 2, 1},  {2023, 1, 22}, {2024, 2, 10}, {2025, 1, 29},
        {2026, 2, 17}, {2027, 2, 6},  {2028, 1, 26}, {2029, 2, 13}, {2030, 2, 3},
        {2031, 1, 23}, {2032, 2, 11}, {2033, 1, 31}, {2034, 2, 19}, {2035, 2, 8},
    };
    std::vector<int> days;
    for (const auto& date : NEW_YEAR) {
        // Each year closes seven days, from the day before this one to five days after it.
        const int new_year = day_number(make_datetime(date[0], date[1], date[2]));
        // New Year's Eve through the sixth day.
        for (int day = new_year - 1; day <= new_year + 5; ++day) days.push_back(day);
    }
    // The constructor sorts the days and drops any duplicates.
    return DrawBreaks(std::move(days));
}

namespace {

// A day written YYYY-MM-DD, the date valid; nothing else.
std::optional<int> strict_day(std::string_view text) {
    // Only fixed-width text passes: ten characters with dashes at offsets 4 and 7.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    int parts[3] = {0, 0, 0};
    const std::pair<std::size_t, std::size_t> spans[3] = {{0, 4}, {5, 2}, {8, 2}};
    for (int i = 0; i < 3; ++i) {
        for (std::size_t k = 0; k < spans[i].second; ++k) {
            const char c = text[spans[i].first + k];
            if (c < '0' || c > '9') return std::nullopt;
            // Each part is read as decimal digits: "2024" accumulates 2, 20, 202, 2024.
            parts[i] = parts[i] * 10 + (c - '0');
        }
    }
    // Day values above the month's length are left to the round-trip check below.
    if (parts[0] < 1900 || parts[1] < 1 || parts[1] > 12 || parts[2] < 1) return std::nullopt;
    const DateTime date = make_datetime(parts[0], parts[1], parts[2]);
    // If make_datetime turns an impossible date such as 2023-02-30 into a different date, the
    // parts no longer match and the text is rejected.
    if (year_of(date) != parts[0] || month_of(date) != parts[1] || day_of(date) != parts[2])
        return std::nullopt;
    return day_number(date);
}

}  // namespace

// Accepts "none" or comma-separated items, each a day or "first..last" with both ends included.
// "2024-02-09..2024-02-11,2024-05-01" yields four days, and the first bad item stops parsing with
// an error.
ParsedBreaks parse_breaks(std::string_view text) {
    ParsedBreaks parsed;
    // "none" gives an empty set of breaks and no error.
    if (text == "none") {
        parsed.breaks = DrawBreaks();
        return parsed;
    }
    // A range longer than this is a typing error, not a suspension of the game.
    constexpr int MAX_RANGE_DAYS = 20 * 366;
    std::vector<int> days;
    std::size_t at = 0;
    for (;;) {
        const std::size_t comma = text.find(',', at);
        const std::string_view item =
            text.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
        const std::size_t dots = item.find("..");
        // Without "..", substr(0, npos) is the whole item. An empty item, such as one between two
        // commas, fails here.
        const std::optional<int> first = strict_day(item.substr(0, dots));
        const std::optional<int> last =
            dots == std::string_view::npos ? first : strict_day(item.substr(dots + 2));
        if (!first || !last) {
            parsed.error = "not a day or a range of days: \"" + std::string(item) + "\"";
            return parsed;
        }
        // Reversed ranges are rejected, and the cap also limits how many days the loop below can
        // push.
        if (*last < *first || *last - *first > MAX_RANGE_DAYS) {
            parsed.error = "not a range of days: \"" + std::string(item) + "\"";
            return parsed;
        }
        for (int day = *first; day <= *last; ++day) days.push_back(day);
        if (comma == std::string_view::npos) break;
        at = comma + 1;
    }
    parsed.breaks = DrawBreaks(std::move(days));
    return parsed;
}

// 0 on the first draw day and negative for earlier days.
int draw_day_index(DateTime day) { return day_number(day) - day_number(first_draw_day()); }

// Row 0 is at FIRST_DRAW_MINUTE and each later row comes DRAW_INTERVAL_MINUTES after it.
int draw_minute(int row) { return FIRST_DRAW_MINUTE + DRAW_INTERVAL_MINUTES * row; }

std::vector<DrawRow> draws_of_day(DateTime day, int rows_per_day,
                                  std::optional<int> limit_minutes_of_day,
                                  const DrawBreaks& breaks) {
    // The clamped count is used for numbering too, so changing rows_per_day renumbers every day.
    rows_per_day = std::clamp(rows_per_day, 0, MAX_ROWS_PER_DAY);
    const int serial = day_number(day);
    // Rebuilt from the serial alone, so year, month and day come from the same value that seeds
    // the generator.
    const DateTime date{static_cast<double>(serial)};
    const int year = year_of(date), month = month_of(date), mday = day_of(date);
    // Numbering skips closed days. With day index 100, 7 closed days before it and 179 rows a day,
    // the day starts at FIRST_DRAW_NUMBER + 93 * 179.
    const int first_number =
        FIRST_DRAW_NUMBER + (draw_day_index(date) - breaks.closed_before(date)) * rows_per_day;

    std::vector<DrawRow> rows;
    rows.reserve(rows_per_day);
    for (int i = 0; i < rows_per_day; ++i) {
        const int minute = draw_minute(i);
        // A limit drops the rows after that minute of the day, but the numbers and values of
        // earlier rows stay the same.
        if (limit_minutes_of_day && minute > *limit_minutes_of_day) break;
        // Each row has its own seed, so its values don't depend on which other rows are generated
        // or on the limit.
        SplitMix64 random{(static_cast<std::uint64_t>(static_cast<std::uint32_t>(serial)) << 32) |
                          static_cast<std::uint32_t>(i)};
        DrawRow row;
        row.fields[0] = std::to_string(first_number + i);
        row.fields[1] = draw_time_text(year, month, mday, minute);
        // The extra ball is 1..80, taken from the generator before the shuffle uses it.
        row.fields[2] = std::to_string(1 + random.below(80));
        // A partial Fisher-Yates shuffle: the first 20 places end up a uniform draw of 20
        // distinct balls.
        std::array<int, 80> balls;
        std::iota(balls.begin(), balls.end(), 1);
        // Place k swaps with a random place from k to 79, so each of the first 20 places gets a
        // ball not already used.
        for (int k = 0; k < 20; ++k) std::swap(balls[k], balls[k + random.below(80 - k)]);
        // Only the 20 drawn balls are sorted, ascending, before two_digits writes them.
        std::sort(balls.begin(), balls.begin() + 20);
        for (int k = 0; k < 20; ++k) row.fields[3 + k] = two_digits(balls[k]);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<DrawRow> served_draws(DateTime day, DateTime today, int rows_per_day,
                                  const DrawBreaks& breaks) {
    const int serial = day_number(day);
    // Today itself is served; days after it and days before the first draw give no rows.
    if (serial < day_number(first_draw_day()) || serial > day_number(today)) return {};
    if (breaks.closed(day)) return {};
    return draws_of_day(day, rows_per_day, std::nullopt, breaks);
}

Text record_line(const DrawRow& row) {
    std::string line;
    for (int i = 0; i < DRAW_ROW_FIELDS; ++i) {
        if (i > 0) line += ',';
        line += row.fields[i];
    }
    return Text(std::move(line));
}

std::string record_text(DateTime first, DateTime last, DateTime today, int rows_per_day,
                        const DrawBreaks& breaks) {
    std::string out;
    // Both ends are included, and the text is empty when first comes after last.
    for (int serial = day_number(first); serial <= day_number(last); ++serial) {
        for (const DrawRow& row :
             served_draws(DateTime{static_cast<double>(serial)}, today, rows_per_day, breaks)) {
            out += record_line(row).str();
            // Each record ends with CRLF, including the last one.
            out += "\r\n";
        }
    }
    return out;
}

std::string render_row(const DrawRow& row) {
    std::string out;
    out.reserve(row_template().literal_size + 64);
    // The plain form: lower case, no extra space, and field 2 as it is (false converts to the char
    // 0).
    append_row(out, row, false, false, false);
    return out;
}

std::string render_page(DateTime day, const std::vector<DrawRow>& rows, const PageStyle& style) {
    std::string out;
    // Only a size estimate; the string still grows if it is exceeded.
    out.reserve(4096 + rows.size() * (row_template().literal_size + 80));
    append_page_head(out, day);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // A 1-based position checked against extra_space_row and zero_byte_after_row, so 0 matches
        // no row.
        const int n = static_cast<int>(i) + 1;
        if (style.upper_case_tags) {
            std::string open(ROW_OPEN);
            upper_case_ascii(open);
            out += open;
        } else {
            out += ROW_OPEN;
        }
        // If both field 2 options are set, the comma wins over the carriage return.
        append_row(out, rows[i], style.upper_case_tags, style.extra_space_row == n,
                   style.comma_in_field2 ? ','
                   : style.cr_in_field2  ? '\r'
                                         : '\0');
        if (style.zero_byte_after_row == n) out += '\0';
        out += '\n';
    }
    append_page_tail(out, rows.size(), style.bare);
    // Applied last, so every line feed from the head, the rows and the tail gets a carriage return
    // before it.
    if (style.crlf) {
        std::string crlf;
        crlf.reserve(out.size() + out.size() / 16);
        for (char c : out) {
            if (c == '\n') crlf += '\r';
            crlf += c;
        }
        out = std::move(crlf);
    }
    return out;
}

// Status 400 shows the bad-day notice and every other status shows a generic line.
std::string render_status_page(int status) {
    const std::string code = std::to_string(status);
    std::string out;
    std::string title = code + " - ";
    title += SITE_NAME;
    append_html_head(out, title);
    out += code;
    out += "</h1>\n<p>";
    if (status == 400) {
        out += BAD_DAY;
    } else {
        out += "kl8 local test site: status ";
        out += code;
        out += '.';
    }
    out += "</p>\n</body>\n</html>\n";
    return out;
}

}  // namespace kl8
