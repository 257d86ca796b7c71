/*
 * Counts how often each number was drawn over the checked lines of a record file, and draws the
 * result as one SVG bar chart. FrequencyCounter::add_line keeps, for each line that passes the row
 * check, is not cut and lies in the day range, its draw number, day and the set of its numbers
 * packed into bits. result() then counts each draw number once and frees that store.
 * render_frequency_svg derives the y axis from the highest, lowest and expected counts, picks the
 * most and least frequent numbers, and writes titles, legend, grid, bars, expected line and axes
 * in that order, so later parts paint over earlier ones.
 */
#include "quality/frequency_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "foundation/join.h"
#include "foundation/translate.h"
#include "quality/report_text.h"

namespace kl8 {
namespace {

constexpr int WIDTH = 1280;
constexpr int HEIGHT = 600;
constexpr double LEFT = 80;
constexpr double RIGHT = 30;
constexpr double TOP = 110;
constexpr double BOTTOM = 60;
constexpr const char* BAR_COLOUR = "#8fb3d9";
constexpr const char* MOST_COLOUR = "#d62728";
constexpr const char* LEAST_COLOUR = "#2ca02c";
constexpr const char* EXPECTED_COLOUR = "#222222";

// 1, 2 or 5 times a power of ten, at least raw.
double round_step(double raw) {
    if (!(raw > 0)) return 1;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double f : {1.0, 2.0, 5.0, 10.0}) {
        if (f * power >= raw) return std::max(1.0, f * power);
    }
    // Reached only if rounding in pow/log10 leaves even 10×power short of raw.
    return std::max(1.0, 10 * power);
}

// One decimal, with a trailing ".0" dropped: 12.0 gives "12" and 3.5 stays "3.5", so whole counts
// and grid values print as integers.
std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    std::string s = buf;
    if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
    return s;
}

// Applied to every translated text, because a translation may hold characters that would end an
// SVG element or a double-quoted attribute.
std::string xml_escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string number_list(const std::vector<int>& numbers) { return join(numbers, ", "); }

}  // namespace

// Each draw holds DRAWN_NUMBERS of HIGHEST_NUMBER numbers, so each number's share is draws times
// their ratio; with 20 of 80, 1000 draws give 250.
double NumberFrequency::expected() const {
    return static_cast<double>(draws) * DRAWN_NUMBERS / HIGHEST_NUMBER;
}

std::vector<int> NumberFrequency::numbers_counted(bool most) const {
    // counts[0] is unused, so the search starts at index 1. With no draws every count is 0, min
    // equals max, and the list is empty.
    const auto [low, top] = std::minmax_element(counts.begin() + 1, counts.end());
    std::vector<int> out;
    if (*top == *low) return out;
    const auto wanted = most ? *top : *low;
    // Ascending by number, and every number tied at the wanted count is included.
    for (int n = LOWEST_NUMBER; n <= HIGHEST_NUMBER; ++n) {
        if (counts[n] == wanted) out.push_back(n);
    }
    return out;
}

std::vector<int> NumberFrequency::most_frequent() const { return numbers_counted(true); }

std::vector<int> NumberFrequency::least_frequent() const { return numbers_counted(false); }

void FrequencyCounter::add_line(const RecordLine& line) {
    // The verdict goes into row_, which is reused for every line; only its ok(), day, draw number
    // and numbers are read.
    rows_.check(line.content, row_);
    // A cut line is skipped even when its fields pass the check.
    if (!row_.ok() || line.cut) return;
    const int day = *row_.day;
    // Both ends are inclusive, and an unset end does not limit.
    if ((from_day_ && day < *from_day_) || (to_day_ && day > *to_day_)) return;
    Drawn d{*row_.draw_number, 0, 0, day};
    for (std::uint8_t n : row_.numbers) {
        // Number 5 sets bit 4 of low and number 70 sets bit 5 of high, so a line costs one
        // fixed-size record whatever its numbers.
        if (n <= 64) {
            d.low |= std::uint64_t{1} << (n - 1);
        } else {
            d.high = static_cast<std::uint16_t>(d.high | (1u << (n - 65)));
        }
    }
    drawn_.push_back(d);
}

NumberFrequency FrequencyCounter::result() {
    // Stable, so that of the lines with one draw number the first in the file is kept.
    std::stable_sort(drawn_.begin(), drawn_.end(),
                     [](const Drawn& a, const Drawn& b) { return a.number < b.number; });
    NumberFrequency f;
    for (std::size_t i = 0; i < drawn_.size(); ++i) {
        const Drawn& d = drawn_[i];
        // After the sort, equal draw numbers sit next to each other, so only the first of each run
        // is counted and the rest only add to duplicate_lines.
        if (i > 0 && drawn_[i - 1].number == d.number) {
            ++f.duplicate_lines;
            continue;
        }
        ++f.draws;
        // Unpacks the bits set in add_line back into one count per number.
        for (int n = 1; n <= 64; ++n) f.counts[n] += (d.low >> (n - 1)) & 1;
        for (int n = 65; n <= HIGHEST_NUMBER; ++n) f.counts[n] += (d.high >> (n - 65)) & 1;
        // Taken as minimum and maximum over the counted draws, since file order and draw order
        // need not follow dates.
        if (!f.first_day || d.day < *f.first_day) f.first_day = d.day;
        if (!f.last_day || d.day > *f.last_day) f.last_day = d.day;
    }
    // The store is emptied and its memory given back, so a second call returns an empty frequency.
    drawn_.clear();
    drawn_.shrink_to_fit();
    return f;
}

namespace {

// The y axis: from 0, or from a round value below the lowest bar when the bars all stand
// high, so that their differences show; steps of a round size.
struct ChartAxis {
    double low = 0;
    double high = 0;
    double step = 1;
};

ChartAxis chart_axis(double top, double low, double expected) {
    // The 1.0 floor keeps the range above zero when there are no draws: all counts 0 give an axis
    // from 0 to 2 with step 1.
    const double data_high = std::max({top, expected, 1.0});
    const double data_low = std::min(low, expected);
    ChartAxis axis;
    // Example: counts from 230 to 270, expected 250. 230 exceeds half of 270, so the axis starts
    // at 230 − 40×0.5 = 210 rather than 0.
    if (data_low > data_high / 2) {
        axis.low = std::max(0.0, data_low - (data_high - data_low) * 0.5);
    }
    // Flooring the low end to a step widens the range, which may need a larger step, so step and
    // low are fitted twice. For the example both passes give step 10 and low 210.
    axis.step = round_step((data_high - axis.low) / 6);
    axis.low = std::floor(axis.low / axis.step) * axis.step;
    axis.step = round_step((data_high - axis.low) / 6);
    axis.low = std::floor(axis.low / axis.step) * axis.step;
    // The 6% headroom keeps the tallest bar and its count label below the top; for the example
    // 60×1.06/10 rounds up to 7 steps, so the axis ends at 280.
    axis.high = axis.low + axis.step * std::ceil((data_high - axis.low) * 1.06 / axis.step);
    if (axis.high <= axis.low) axis.high = axis.low + axis.step;
    return axis;
}

// Where things go on the canvas: the plot's box, one slot per number along x, and the y of a
// count on the axis.
struct ChartGeometry {
    ChartAxis axis;
    double plot_w = WIDTH - LEFT - RIGHT;
    double plot_h = HEIGHT - TOP - BOTTOM;
    double base_y = TOP + plot_h;
    // Eighty equal slots across the 1170-unit plot width, each bar taking 72% of its slot,
    // centred.
    double slot = plot_w / HIGHEST_NUMBER;
    double bar_w = slot * 0.72;

    // Counts outside the axis are clamped to its ends, so nothing is drawn outside the plot. With
    // axis 210 to 280 and plot height 430, a count of 245 lands at 540 − 0.5×430 = 325.
    double y_of(double v) const {
        return base_y -
               (std::clamp(v, axis.low, axis.high) - axis.low) / (axis.high - axis.low) * plot_h;
    }
    double slot_left(int n) const { return LEFT + (n - 1) * slot; }
    double slot_middle(int n) const { return slot_left(n) + slot / 2; }
};

// The numbers drawn most and least often, marked in colour.
struct MarkedNumbers {
    std::vector<int> most;
    std::vector<int> least;

    static bool has(const std::vector<int>& v, int n) {
        return std::find(v.begin(), v.end(), n) != v.end();
    }
    const char* colour(int n) const {
        // Most takes precedence; the two lists are both empty or both filled, since all counts tie
        // or neither does.
        return has(most, n) ? MOST_COLOUR : has(least, n) ? LEAST_COLOUR : BAR_COLOUR;
    }
};

void write_titles(std::ostringstream& svg, const NumberFrequency& f, const ChartLabels& labels,
                  const ChartAxis& axis, const MarkedNumbers& marked) {
    const auto& c = f.counts;
    const double expected = f.expected();
    svg << "<text x=\"" << LEFT << "\" y=\"32\" font-size=\"20\" font-weight=\"bold\">"
        << xml_escape(_("How often each number 1 to 80 was drawn")) << "</text>\n";
    std::string subtitle =
        labels.range.empty() ? std::string() : format_message(_("%s: "), labels.range);
    subtitle += format_message(
        translate_count("%s draw, each number expected %s times",
                        "%s draws, each number expected %s times", static_cast<long>(f.draws)),
        f.draws, num(expected));
    // Tells the reader when bars are cut off at the base, since differences then look larger than
    // they are.
    if (axis.low > 0) subtitle += format_message(_("; the y axis starts at %s"), num(axis.low));
    svg << "<text x=\"" << LEFT << "\" y=\"56\" font-size=\"13\" fill=\"#444\">"
        << xml_escape(subtitle) << "</text>\n";
    std::string marks;
    if (f.draws == 0) {
        marks = _("No draws in this range.");
    } else if (marked.most.empty()) {
        // Here every count ties, so number 1's count stands for all.
        marks = format_message(_("Every number was drawn %s times."), c[1]);
    } else {
        marks = format_message(
            _("Most frequent: %s (%s times); least: %s (%s times)"), number_list(marked.most),
            num(static_cast<double>(c[marked.most.front()])), number_list(marked.least),
            num(static_cast<double>(c[marked.least.front()])));
    }
    svg << "<text x=\"" << LEFT << "\" y=\"78\" font-size=\"13\" fill=\"#444\">"
        << xml_escape(marks) << "</text>\n";
}

// Top right: the two marked colours and the expected line.
void write_legend(std::ostringstream& svg) {
    // Fixed offsets from the right edge lay the three keys out in one row above the plot.
    const double lx = WIDTH - RIGHT - 360;
    svg << "<g font-size=\"12\">\n"
        << "<rect x=\"" << lx << "\" y=\"86\" width=\"12\" height=\"12\" fill=\"" << MOST_COLOUR
        << "\"/><text x=\"" << lx + 16 << "\" y=\"97\">" << xml_escape(_("most frequent"))
        << "</text>\n"
        << "<rect x=\"" << lx + 115 << "\" y=\"86\" width=\"12\" height=\"12\" fill=\""
        << LEAST_COLOUR << "\"/><text x=\"" << lx + 131 << "\" y=\"97\">"
        << xml_escape(_("least frequent")) << "</text>\n"
        << "<line x1=\"" << lx + 235 << "\" y1=\"92\" x2=\"" << lx + 265 << "\" y2=\"92\" stroke=\""
        << EXPECTED_COLOUR << "\" stroke-width=\"2\" stroke-dasharray=\"6 4\"/><text x=\""
        << lx + 270 << "\" y=\"97\">" << xml_escape(_("expected")) << "</text>\n"
        << "</g>\n";
}

void write_grid(std::ostringstream& svg, const ChartGeometry& g) {
    svg << "<g font-size=\"11\" fill=\"#555\" text-anchor=\"end\">\n";
    // The half-step tolerance absorbs floating-point drift in the repeated addition, so the line
    // at axis.high is still drawn.
    for (double v = g.axis.low; v <= g.axis.high + g.axis.step / 2; v += g.axis.step) {
        const double y = g.y_of(v);
        // The label sits 4 units lower than its line so the text looks centred on it.
        svg << "<line x1=\"" << LEFT << "\" y1=\"" << num(y) << "\" x2=\"" << WIDTH - RIGHT
            << "\" y2=\"" << num(y) << "\" stroke=\"#e3e3e3\"/>"
            << "<text x=\"" << LEFT - 6 << "\" y=\"" << num(y + 4) << "\">" << num(v)
            << "</text>\n";
    }
    svg << "</g>\n";
}

// The bars, then the counts over the marked ones, so that no bar covers a count.
void write_bars(std::ostringstream& svg, const NumberFrequency& f, const ChartGeometry& g,
                const MarkedNumbers& marked) {
    const auto& c = f.counts;
    svg << "<g>\n";
    for (int n = LOWEST_NUMBER; n <= HIGHEST_NUMBER; ++n) {
        const double x = g.slot_left(n) + (g.slot - g.bar_w) / 2;
        const double y = g.y_of(static_cast<double>(c[n]));
        svg << "<rect x=\"" << num(x) << "\" y=\"" << num(y) << "\" width=\"" << num(g.bar_w)
            << "\" height=\"" << num(g.base_y - y) << "\" fill=\"" << marked.colour(n)
            << "\"><title>" << n << ": " << c[n] << "</title></rect>\n";
    }
    svg << "</g>\n";
    // The white stroke painted under the fill gives the count labels a halo that keeps them
    // readable over bars and grid lines.
    svg << "<g font-size=\"10\" text-anchor=\"middle\" stroke=\"#ffffff\" stroke-width=\"3\" "
        << "paint-order=\"stroke\">\n";
    for (int n = LOWEST_NUMBER; n <= HIGHEST_NUMBER; ++n) {
        const bool is_most = MarkedNumbers::has(marked.most, n);
        if (!is_most && !MarkedNumbers::has(marked.least, n)) continue;
        const double y = g.y_of(static_cast<double>(c[n]));
        svg << "<text x=\"" << num(g.slot_middle(n)) << "\" y=\"" << num(y - 4) << "\" fill=\""
            << (is_most ? MOST_COLOUR : LEAST_COLOUR) << "\">" << c[n] << "</text>\n";
    }
    svg << "</g>\n";
}

void write_expected_line(std::ostringstream& svg, const ChartGeometry& g, double expected) {
    const double y = g.y_of(expected);
    svg << "<line x1=\"" << LEFT << "\" y1=\"" << num(y) << "\" x2=\"" << WIDTH - RIGHT
        << "\" y2=\"" << num(y) << "\" stroke=\"" << EXPECTED_COLOUR
        << "\" stroke-width=\"1.5\" stroke-dasharray=\"6 4\"/>\n";
}

// The two axes, the numbers under the bars and the axes' names.
void write_axes(std::ostringstream& svg, const ChartGeometry& g) {
    svg << "<line x1=\"" << LEFT << "\" y1=\"" << num(g.base_y) << "\" x2=\"" << WIDTH - RIGHT
        << "\" y2=\"" << num(g.base_y) << "\" stroke=\"#333\"/>\n"
        << "<line x1=\"" << LEFT << "\" y1=\"" << TOP << "\" x2=\"" << LEFT << "\" y2=\""
        << num(g.base_y) << "\" stroke=\"#333\"/>\n";
    svg << "<g font-size=\"9\" fill=\"#333\" text-anchor=\"middle\">\n";
    for (int n = LOWEST_NUMBER; n <= HIGHEST_NUMBER; ++n) {
        svg << "<text x=\"" << num(g.slot_middle(n)) << "\" y=\"" << num(g.base_y + 14) << "\">"
            << n << "</text>\n";
    }
    svg << "</g>\n";
    svg << "<text x=\"" << LEFT + g.plot_w / 2 << "\" y=\"" << HEIGHT - 18
        << "\" font-size=\"12\" text-anchor=\"middle\" fill=\"#333\">" << xml_escape(_("number"))
        << "</text>\n"
        << "<text x=\"18\" y=\"" << TOP + g.plot_h / 2 << "\" font-size=\"12\" fill=\"#333\" "
        << "text-anchor=\"middle\" transform=\"rotate(-90 18 " << TOP + g.plot_h / 2 << ")\">"
        << xml_escape(_("times drawn")) << "</text>\n";
}

// Fonts for the chart's texts. Chinese ones need a family that has their characters, named
// before the Latin ones (whose fallback for a missing glyph differs between viewers): Debian's
// fonts-wqy-zenhei, then the usual CJK families of other systems.
const char* chart_fonts() {
    return translations_active()
               ? "WenQuanYi Zen Hei, Noto Sans CJK SC, Source Han Sans SC, Microsoft YaHei, "
                 "SimHei, PingFang SC, sans-serif"
               : "DejaVu Sans, Arial, sans-serif";
}

}  // namespace

std::string render_frequency_svg(const NumberFrequency& f, const ChartLabels& labels) {
    const auto& c = f.counts;
    // Index 0 of counts is skipped, as in numbers_counted.
    const double top = static_cast<double>(*std::max_element(c.begin() + 1, c.end()));
    const double low = static_cast<double>(*std::min_element(c.begin() + 1, c.end()));
    ChartGeometry geometry;
    geometry.axis = chart_axis(top, low, f.expected());
    const MarkedNumbers marked{f.most_frequent(), f.least_frequent()};

    std::ostringstream svg;
    // The font family is set once on the root element and inherited by every text element.
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << WIDTH << "\" height=\"" << HEIGHT
        << "\" viewBox=\"0 0 " << WIDTH << " " << HEIGHT << "\" font-family=\"" << chart_fonts()
        << "\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    // Order matters: SVG paints in document order, so grid lines lie under the bars and the
    // expected line and axes lie over them.
    write_titles(svg, f, labels, geometry.axis, marked);
    write_legend(svg);
    write_grid(svg, geometry);
    write_bars(svg, f, geometry, marked);
    // Without draws the expected count is 0 and there is nothing to compare against.
    if (f.draws > 0) write_expected_line(svg, geometry, f.expected());
    write_axes(svg, geometry);
    svg << "</svg>\n";
    return svg.str();
}

}  // namespace kl8
