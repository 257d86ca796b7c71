/*
 * Wraps one RegexEngine run: create() builds an engine, sets its flags and pattern, converts the
 * subject Text to UTF-16 and keeps the engine's match collection, and rerun() runs that engine
 * again over a new subject. The engine, matches and subject are three shared pointers that
 * destroy() releases together, followed by the EngineThread hold taken at construction. The
 * accessors turn 1-based match and group numbers into the engine's 0-based items and convert units
 * back to Text, mapping unit indexes to byte offsets when a position is asked for. Two helpers at
 * the end convert between Text and two-byte UTF-16 units.
 */
#include "pattern/regex_matcher.h"

#include "foundation/codepage.h"
#include "foundation/gbk_literals.h"

namespace kl8 {

// Every matcher enters the thread's engine environment here, including the twin that copy() makes;
// destroy() gives the hold back.
RegexMatcher::RegexMatcher() : thread_(EngineThread::enter()) {}

RegexMatcher::~RegexMatcher() { destroy(); }

RegexMatcher::RegexMatcher(RegexMatcher&& other) noexcept = default;
RegexMatcher& RegexMatcher::operator=(RegexMatcher&& other) noexcept {
    if (this != &other) {
        // This matcher's own engine, matches, subject and thread hold are released, in that order,
        // before other's are taken over.
        destroy();
        thread_ = std::move(other.thread_);
        regexp_ = std::move(other.regexp_);
        matches_ = std::move(other.matches_);
        subject_ = std::move(other.subject_);
    }
    return *this;
}

void RegexMatcher::destroy() {
    // Engine and matches first, the thread hold last: the engine's compiled code and the
    // environment it matched with go before the environment itself may.
    regexp_.reset();
    matches_.reset();
    subject_.reset();
    thread_.reset();
}

RegexMatcher RegexMatcher::copy() const {
    // Default construction gives twin its own thread hold; only the three data pointers are then
    // shared, so both matchers point at one subject buffer and rerun() on either makes a new one.
    RegexMatcher twin;
    twin.regexp_ = regexp_;
    twin.matches_ = matches_;
    twin.subject_ = subject_;
    return twin;
}

bool RegexMatcher::create(const Text& pattern, const Text& subject,
                          std::optional<bool> case_sensitive, std::optional<bool> multiline,
                          std::optional<bool> global, std::optional<bool> quote_marker) {
    // An absent case_sensitive counts as false, so matching ignores case by default;
    // case_sensitive = true gives IgnoreCase false.
    const bool ignore_case = !case_sensitive.value_or(false);
    // Old results are dropped before the engine is replaced, so a failed RegexEngine::create
    // leaves no stale matches and the call returns false.
    regexp_.reset();
    matches_.reset();
    regexp_ = RegexEngine::create(thread_);
    if (regexp_) {
        regexp_->put_property("IgnoreCase", ignore_case);
        regexp_->put_property("Multiline", multiline.value_or(true));
        // The engine has no Singleline: "." never crosses a line feed. The write is refused
        // and, like every property write here, its result is not looked at.
        regexp_->put_property("Singleline", true);
        regexp_->put_property("Global", global.value_or(true));
        const Text effective = quote_marker.value_or(false)
                                   ? replace_text(pattern, Text(gbk::QUOTE_MARKER), Text("\""),
                                                  /*case_sensitive=*/true)
                                   : pattern;
        regexp_->set_pattern(text_to_u16(effective));
    }
    // The subject is kept even without an engine, so missing_position() still sees it.
    subject_ = std::make_shared<std::u16string>(text_to_u16(subject));
    if (regexp_) matches_ = regexp_->execute(subject_);
    // False covers both a missing engine and an execute() that gave no collection; an empty
    // collection still counts as true.
    return matches_ != nullptr;
}

bool RegexMatcher::rerun(const Text& subject) {
    // The matches hold the old subject: let go of them first, so that the storage is free.
    matches_.reset();
    // Reuse needs sole ownership: a buffer shared with a copy() twin is left to the twin and a new
    // one is made, which text_to_u16 then fills in place.
    if (!subject_ || subject_.use_count() != 1) subject_ = std::make_shared<std::u16string>();
    text_to_u16(subject.view(), *subject_);
    if (regexp_) matches_ = regexp_->execute(subject_);
    return matches_ != nullptr;
}

Text RegexMatcher::pattern_text() const {
    if (!regexp_) return Text();
    return u16_to_text(regexp_->pattern());
}

Text RegexMatcher::replace(const std::optional<Text>& replacement) {
    if (!regexp_) return Text();
    const std::u16string units = text_to_u16(replacement.value_or(Text()));
    // Without a subject, the replacement runs over the empty string.
    const std::u16string_view subject = subject_ ? std::u16string_view(*subject_) : u"";
    const std::optional<std::u16string> replaced = regexp_->replace(subject, units);
    return replaced ? u16_to_text(*replaced) : Text();
}

int RegexMatcher::match_count() const { return matches_ ? matches_->count() : 0; }

int RegexMatcher::byte_offset(int unit_index) const {
    // Code page 936 is stateless, so the bytes before a unit are the conversion of the units
    // before it.
    return u16_to_text(std::u16string_view(*subject_).substr(0, unit_index)).length();
}

// The position is -2 only when there is no subject or it has no units, and 0 otherwise.
int RegexMatcher::missing_position() const { return subject_ && !subject_->empty() ? 0 : -2; }

Text RegexMatcher::match_text(int match_index, int* position) const {
    // match_index counts from 1; item() rejects anything outside 0 to count-1, so 0 or a negative
    // number gives nothing.
    const std::optional<RegexMatch> match =
        matches_ ? matches_->item(match_index - 1) : std::nullopt;
    if (!match) {
        if (position) *position = missing_position();
        return Text();
    }
    if (position) *position = byte_offset(match->first_index());
    return u16_to_text(match->value());
}

Text RegexMatcher::submatch_text(int match_index, int submatch_index, int* position) const {
    const std::optional<RegexMatch> match =
        matches_ ? matches_->item(match_index - 1) : std::nullopt;
    const std::optional<std::u16string_view> capture =
        match ? match->submatch(submatch_index - 1) : std::nullopt;
    if (!capture) {
        if (position) *position = missing_position();
        return Text();
    }
    // This is the group's own start, not the start of its match.
    if (position) *position = byte_offset(match->submatch_first_index(submatch_index - 1));
    return u16_to_text(*capture);
}

std::optional<std::u16string_view> RegexMatcher::submatch_units(int match_index,
                                                                int submatch_index) const {
    const std::optional<RegexMatch> match =
        matches_ ? matches_->item(match_index - 1) : std::nullopt;
    return match ? match->submatch(submatch_index - 1) : std::nullopt;
}

std::string RegexMatcher::failure() const {
    if (!regexp_) return "no regular-expression engine";
    // The string is empty whenever the last run produced a collection.
    return matches_ ? std::string() : regexp_->last_error();
}

int RegexMatcher::submatch_count() const {
    // The group count is read from match 0, so a pattern with groups but no match reports 0.
    const std::optional<RegexMatch> first = matches_ ? matches_->item(0) : std::nullopt;
    return first ? first->submatch_count() : 0;
}

Bytes text_to_utf16(const Text& t) {
    const std::u16string units = text_to_u16(t);
    // The units' memory is copied as it lies, two bytes per unit.
    return Bytes(units.data(), units.size() * sizeof(char16_t));
}

Text utf16_to_text(const Bytes& b) {
    // b.size() / 2 drops an odd last byte; each unit is built as low byte then high byte, so bytes
    // 41 00 give U+0041.
    std::u16string units(b.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(b.data()[2 * i] | (b.data()[2 * i + 1] << 8));
    return u16_to_text(units);
}

}  // namespace kl8
