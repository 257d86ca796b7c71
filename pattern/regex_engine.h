#pragma once
// The regular-expression engine object that RegexMatcher drives: properties IgnoreCase,
// Multiline and Global, the Pattern, Execute giving a match collection, and Replace. It works
// on UTF-16 code units, so every index is a unit index.
//
// Two engines stand behind it (RegexEngineKind): PCRE2 in 16-bit mode without UTF
// (regex_engine_pcre2.cpp, in every build) and, on Windows, the platform's "VBScript.RegExp"
// object through COM (regex_engine_win32.cpp); regex_engine.cpp holds what both share and the
// choice between them. The syntax below is PCRE2's reading of it; the RegExp object is the
// reference for what the patterns mean, and the differences that stay between the two are
// listed in README.md ("Windows").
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
// The RegExp object needs memory in proportion to the longest line it scans (about 240 bytes
// a character under Wine): with it, execute() and replace() refuse a subject with a line of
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

// The engines a build may match with.
enum class RegexEngineKind {
    // The platform's "VBScript.RegExp" object (Windows only). Windows can switch VBScript off,
    // and is to leave it out in time.
    regexp_object,
    // PCRE2, linked into the program.
    pcre2,
};

// The engine's name for people: "the system's RegExp object", "built-in PCRE2".
std::string_view regex_engine_name(RegexEngineKind kind);

// The variable that forces an engine: "regexp" or "pcre2".
inline constexpr const char* REGEX_ENGINE_VARIABLE = "KL8_REGEX_ENGINE";

// The engine this process matches with, chosen on the first call and kept: the one
// KL8_REGEX_ENGINE names; else on Windows the RegExp object where it can be made and PCRE2
// where it cannot; PCRE2 elsewhere. Thread-safe.
RegexEngineKind regex_engine_kind();

// Empty when objects of the chosen engine can be made on this machine; otherwise the reason,
// for people: KL8_REGEX_ENGINE names no engine of this build, or the RegExp object it asks for
// cannot be created (VBScript switched off). Meant for a check at start-up, before any harvest.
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
    // spans: per match, begin and end units of the whole match and then of each group; -1
    // for a group that took no part.
    RegexMatches(std::shared_ptr<const std::u16string> subject, int group_count,
                 std::vector<int> spans)
        : subject_(std::move(subject)), group_count_(group_count), spans_(std::move(spans)) {}

    int count() const { return static_cast<int>(spans_.size() / (2 * pair_count())); }
    // Match k (from 0); nothing outside 0 .. count() - 1.
    std::optional<RegexMatch> item(int k) const;
    const std::u16string& subject() const { return *subject_; }
    int group_count() const { return group_count_; }

   private:
    friend class RegexMatch;
    std::size_t pair_count() const { return static_cast<std::size_t>(group_count_) + 1; }
    std::shared_ptr<const std::u16string> subject_;
    int group_count_;
    std::vector<int> spans_;
};

// Whether new PCRE2 compilations use PCRE2's JIT when the library has it (on by default). A
// switch for benchmarks and tests; the interpreter and the JIT give the same results. The
// RegExp object has no JIT and ignores it.
void set_jit_enabled(bool enabled);
bool jit_enabled();

// Whether the pattern might match the empty text somewhere; true when in doubt, false only
// when no match can be empty. Reads the syntax above: alternatives, groups (look-arounds are
// empty), classes, escapes (\b, \B and back-references may be empty), and the quantifiers *,
// +, ?, {n}, {n,}, {n,m}, each optionally lazy.
bool may_match_empty(std::u16string_view pattern);

class RegexEngine {
   public:
    // A new engine of the process's kind (regex_engine_kind()), or of the kind given, with
    // IgnoreCase, Multiline and Global false and an empty Pattern. Gives nothing when the
    // thread holds no EngineThread (thread is empty), when this build lacks the kind, or when
    // the engine's object cannot be created.
    static std::shared_ptr<RegexEngine> create(std::shared_ptr<EngineThread> thread);
    static std::shared_ptr<RegexEngine> create(std::shared_ptr<EngineThread> thread,
                                               RegexEngineKind kind);

    // One engine's side (regex_engine_pcre2.cpp, regex_engine_win32.cpp): it reads the
    // properties and the pattern from the engine it serves.
    class Impl;

    struct Key {
        explicit Key() = default;
    };
    RegexEngine(Key, RegexEngineKind kind, std::shared_ptr<EngineThread> thread,
                std::unique_ptr<Impl> impl);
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

    RegexEngineKind kind() const { return kind_; }
    EngineThread& thread() const { return *thread_; }

   private:
    RegexEngineKind kind_;
    std::shared_ptr<EngineThread> thread_;
    bool ignore_case_ = false;
    bool multiline_ = false;
    bool global_ = false;
    std::u16string pattern_;
    std::string last_error_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kl8
