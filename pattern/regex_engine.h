#pragma once
// The regular-expression engine object that RegexMatcher drives: properties IgnoreCase,
// Multiline and Global, the Pattern, Execute giving a match collection, and Replace. It works
// on UTF-16 code units, so every index is a unit index.
//
// One implementation per platform: regex_engine_posix.cpp on PCRE2 (16-bit mode, without UTF),
// regex_engine_win32.cpp on the platform's "VBScript.RegExp" object through COM, beside
// regex_engine.cpp for what both share. The syntax
// below is PCRE2's reading of it; the RegExp object is the reference for what the patterns
// mean, and the differences that stay between the two are listed in README.md ("Windows").
//
// Pattern syntax, in the manner of ECMAScript engines without the "u" flag:
// - classes, \d \w \s \b with their ASCII meanings (\s is [ \t\n\v\f\r]), lazy quantifiers,
//   look-ahead and look-behind, back-references (one to a group that took no part matches the
//   empty text), non-capturing groups, \xhh and \uhhhh, "[]" matching nothing, "[^]" anything;
// - "." matches any one unit but the line feed (U+000A); \r, U+2028 and U+2029 are ordinary;
// - IgnoreCase folds the ASCII letters one to another; when the pattern holds characters
//   beyond ASCII it also folds those by Unicode's simple case rules (Greek, Cyrillic,
//   full-width Latin), while \d \w \s \b keep their ASCII meanings;
// - Multiline changes only "^" and "$" (line feed as the line end); without it "$" matches
//   only at the very end of the subject.
// PCRE2's own limits show at the edges: a look-behind must have a fixed length, and a group
// inside a repeat keeps its capture from an earlier pass (ECMAScript clears it each pass).
//
// Execute: with Global, every match left to right without overlap, each search starting where
// the previous match ended; after an empty match the next search starts one unit later.
// Without Global, at most the first match. Each search is bounded by EngineThread's limits;
// a search that runs out of them counts as finding nothing, and the collection keeps the
// matches found before it.
//
// Failures are results: a pattern the engine rejects makes execute() and replace() give
// nothing, and last_error() says why; writing a property the engine lacks returns false and
// changes nothing.
//
// On Windows the RegExp object needs memory in proportion to the longest line it scans (about
// 240 bytes a character under Wine): execute() and replace() refuse a subject with a line of
// more than MAX_LINE_UNITS units, and last_error() names the line's length.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pattern/engine_thread.h"

namespace kl8 {

// The longest line (units between line feeds) the RegExp object is given on Windows: about
// 60 MB of the object's memory under Wine. A draw row's lines are under 200 units; a whole
// draw-list page is about 480,000.
inline constexpr std::size_t MAX_LINE_UNITS = 256 * 1024;

// Empty when engine objects can be made on this machine; otherwise the reason, for people
// (on Windows: the RegExp object cannot be created, for example because VBScript is switched
// off). Meant for a check at start-up, before any harvest; runs on a thread of its own.
std::string regex_engine_check();

class RegexMatches;

// One match of a collection: a view that is valid while its collection lives.
class RegexMatch {
   public:
    // The matched units.
    std::u16string_view value() const;
    // 0-based unit index of the match's first unit in the subject.
    int first_index() const;
    // Number of capture groups of the pattern.
    int submatch_count() const;
    // Group k + 1's capture (k from 0); nothing when k is out of range or the group took no
    // part in the match.
    std::optional<std::u16string_view> submatch(int k) const;
    // 0-based unit index of group k + 1's capture, -1 when submatch(k) gives nothing.
    int submatch_first_index(int k) const;

   private:
    friend class RegexMatches;
    RegexMatch(const RegexMatches* owner, int index) : owner_(owner), index_(index) {}
    const RegexMatches* owner_;
    int index_;
};

// The result of one execute(): the matches in subject order, read by Item(k) from 0. It keeps
// the subject it was run over.
class RegexMatches {
   public:
    RegexMatches(std::shared_ptr<const std::u16string> subject, int group_count)
        : subject_(std::move(subject)), group_count_(group_count) {}

    int count() const { return static_cast<int>(spans_.size() / (2 * pair_count())); }
    // Match k (from 0); nothing outside 0 .. count() - 1.
    std::optional<RegexMatch> item(int k) const;
    const std::u16string& subject() const { return *subject_; }
    int group_count() const { return group_count_; }

   private:
    friend class RegexEngine;
    friend class RegexMatch;
    std::size_t pair_count() const { return static_cast<std::size_t>(group_count_) + 1; }
    std::shared_ptr<const std::u16string> subject_;
    int group_count_;
    // Per match, begin and end units of the whole match and then of each group; -1 for a
    // group that took no part.
    std::vector<int> spans_;
};

// Whether new compilations use PCRE2's JIT when the library has it (on by default). A switch
// for benchmarks and tests; the interpreter and the JIT give the same results. Engines
// without a JIT (the RegExp object) ignore it, and jit_enabled() is false there.
void set_jit_enabled(bool enabled);
bool jit_enabled();

// Whether the pattern might match the empty text somewhere; true when in doubt, false only
// when no match can be empty. Reads the syntax above: alternatives, groups (look-arounds are
// empty), classes, escapes (\b, \B and back-references may be empty), and the quantifiers *,
// +, ?, {n}, {n,}, {n,m}, each optionally lazy.
bool may_match_empty(std::u16string_view pattern);

class RegexEngine {
   public:
    // A new engine with IgnoreCase, Multiline and Global false and an empty Pattern. Gives
    // nothing when the thread holds no EngineThread (thread is empty) or when the platform's
    // engine object cannot be created.
    static std::shared_ptr<RegexEngine> create(std::shared_ptr<EngineThread> thread);

    struct Key {
        explicit Key() = default;
    };
    RegexEngine(Key, std::shared_ptr<EngineThread> thread);
    ~RegexEngine();
    RegexEngine(const RegexEngine&) = delete;
    RegexEngine& operator=(const RegexEngine&) = delete;

    // Writes the boolean property "IgnoreCase", "Multiline" or "Global". Any other name is a
    // property the engine lacks: false, and nothing changes.
    bool put_property(std::string_view name, bool value);
    bool ignore_case() const { return ignore_case_; }
    bool multiline() const { return multiline_; }
    bool global() const { return global_; }

    void set_pattern(std::u16string pattern);
    const std::u16string& pattern() const { return pattern_; }

    // Runs the pattern over the whole subject. Nothing when the pattern is rejected.
    std::shared_ptr<const RegexMatches> execute(std::shared_ptr<const std::u16string> subject);
    // Why the last execute() or replace() gave nothing; empty after one that ran.
    const std::string& last_error() const { return last_error_; }

    // The subject with the matches that execute() would find replaced by the replacement, in
    // which "$1".."$99" stand for a group's capture (two digits when the pattern has that many
    // groups, else one digit and a literal one), "$&" for the match, "$`" for the text before
    // it, "$'" for the text after it and "$$" for "$"; any other "$" is literal, and a group
    // that took no part gives the empty text. Nothing when the pattern is rejected.
    std::optional<std::u16string> replace(std::u16string_view subject,
                                          std::u16string_view replacement);

   private:
    // The platform's part: the compiled pattern (PCRE2) or the RegExp object (COM).
    struct Impl;
    friend struct Impl;

    // The platform's steps (regex_engine_posix.cpp, regex_engine_win32.cpp) under the
    // portable ones (regex_engine.cpp). Makes the platform's engine object: false when it
    // cannot be made.
    bool open_platform_engine();
    // Hands a property's value to the platform's engine before it is taken (changed: it
    // differs from the one held); false when the engine refuses it.
    bool put_platform_property(std::string_view name, bool value, bool changed);
    // The pattern changed.
    void platform_pattern_changed();

    std::shared_ptr<EngineThread> thread_;
    bool ignore_case_ = false;
    bool multiline_ = false;
    bool global_ = false;
    std::u16string pattern_;
    std::string last_error_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kl8
