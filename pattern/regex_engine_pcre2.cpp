#include <cctype>
#include <cstdint>
#include <mutex>
#include <vector>

#include "foundation/fatal.h"
#include "pattern/pcre2_thread.h"
#include "pattern/regex_engine.h"
#include "pattern/regex_engine_impl.h"
#include "pattern/replacement.h"

namespace kl8 {

static_assert(sizeof(char16_t) == sizeof(PCRE2_UCHAR16));

namespace {

std::atomic<bool> jit_switch{true};

struct CompileContextFree {
    void operator()(pcre2_compile_context_16* p) const { pcre2_compile_context_free_16(p); }
};
struct MatchDataFree {
    void operator()(pcre2_match_data_16* p) const { pcre2_match_data_free_16(p); }
};

// ASCII forms of the character types, for patterns compiled with PCRE2_UCP (which PCRE2 10.42
// needs for Unicode case folding without UTF, and which would otherwise widen \d \w \s \b to
// Unicode). Outside a class the word class is fenced with (?-i:) so that case folding cannot
// add U+017F or U+212A to it.
constexpr std::u16string_view WORD = u"(?-i:[A-Za-z0-9_])";

std::u16string_view outside_class(char16_t escape) {
    switch (escape) {
        case u'd':
            return u"[0-9]";
        case u'D':
            return u"[^0-9]";
        case u'w':
            return WORD;
        case u'W':
            return u"(?-i:[^A-Za-z0-9_])";
        case u's':
            return u"[\\t\\n\\x0B\\f\\r ]";
        case u'S':
            return u"[^\\t\\n\\x0B\\f\\r ]";
        case u'b':
            return u"(?:(?<=(?-i:[A-Za-z0-9_]))(?!(?-i:[A-Za-z0-9_]))"
                   u"|(?<!(?-i:[A-Za-z0-9_]))(?=(?-i:[A-Za-z0-9_])))";
        case u'B':
            return u"(?:(?<=(?-i:[A-Za-z0-9_]))(?=(?-i:[A-Za-z0-9_]))"
                   u"|(?<!(?-i:[A-Za-z0-9_]))(?!(?-i:[A-Za-z0-9_])))";
        default:
            return {};
    }
}

std::u16string_view inside_class(char16_t escape) {
    switch (escape) {
        case u'd':
            return u"0-9";
        case u'D':
            return u"\\x00-\\x2F\\x3A-\\uFFFF";
        case u'w':
            return u"A-Za-z0-9_";
        case u'W':
            return u"\\x00-\\x2F\\x3A-\\x40\\x5B-\\x5E\\x60\\x7B-\\uFFFF";
        case u's':
            return u"\\t\\n\\x0B\\f\\r ";
        case u'S':
            return u"\\x00-\\x08\\x0E-\\x1F\\x21-\\uFFFF";
        default:
            return {};  // \b in a class is the backspace, as everywhere
    }
}

std::u16string with_ascii_character_types(std::u16string_view pattern) {
    std::u16string out;
    out.reserve(pattern.size() + 32);
    bool in_class = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char16_t c = pattern[i];
        if (c == u'\\' && i + 1 < pattern.size()) {
            const char16_t e = pattern[++i];
            const std::u16string_view form = in_class ? inside_class(e) : outside_class(e);
            if (form.empty()) {
                out += c;
                out += e;
            } else {
                out += form;
            }
            continue;
        }
        if (c == u'[' && !in_class) {
            in_class = true;
        } else if (c == u']' && in_class) {
            in_class = false;
        }
        out += c;
    }
    return out;
}

bool has_non_ascii(std::u16string_view s) {
    for (char16_t c : s)
        if (c >= 0x80) return true;
    return false;
}

}  // namespace

void set_jit_enabled(bool enabled) { jit_switch.store(enabled); }
bool jit_enabled() { return jit_switch.load(); }

namespace {

// Compiled patterns by their source and options. PCRE2's compiled code (JIT code included) is
// read-only while matching, so threads share it; each match brings its own match data and
// context. The cache is small and simply emptied when full.
struct CodeCache {
    struct Entry {
        std::u16string source;
        std::uint32_t options;
        bool jit;
        std::shared_ptr<const pcre2_code_16> code;
    };
    static constexpr std::size_t CAPACITY = 32;
    std::mutex mutex;
    std::vector<Entry> entries;

    std::shared_ptr<const pcre2_code_16> find(std::u16string_view source, std::uint32_t options,
                                              bool jit) {
        std::lock_guard lock(mutex);
        for (const Entry& e : entries) {
            if (e.options == options && e.jit == jit && e.source == source) return e.code;
        }
        return nullptr;
    }
    void add(std::u16string_view source, std::uint32_t options, bool jit,
             std::shared_ptr<const pcre2_code_16> code) {
        std::lock_guard lock(mutex);
        if (entries.size() >= CAPACITY) entries.clear();
        entries.push_back({std::u16string(source), options, jit, std::move(code)});
    }
};

CodeCache& code_cache() {
    static CodeCache* cache = new CodeCache();  // lives to the end: workers may still match
    return *cache;
}

}  // namespace

class Pcre2Engine final : public RegexEngine::Impl {
   public:
    // Compiled on first use, so nothing to make yet.
    bool open(RegexEngine&) override { return true; }
    bool put_property(RegexEngine&, std::string_view, bool, bool changed) override {
        if (changed) compiled_current = false;
        return true;
    }
    void pattern_changed(RegexEngine&) override { compiled_current = false; }
    std::shared_ptr<const RegexMatches> execute(RegexEngine& engine,
                                                std::shared_ptr<const std::u16string> subject,
                                                std::string& error) override;
    std::optional<std::u16string> replace(RegexEngine& engine, std::u16string_view subject,
                                          std::u16string_view replacement,
                                          std::string& error) override;

   private:
    // The compiled pattern for the current settings, compiled on first use after a change;
    // nullptr when rejected. Compiled code is shared through a small process-wide cache:
    // the harvest sets the same pattern up for every page.
    const pcre2_code_16* compiled(const RegexEngine& engine);
    template <typename OnMatch>
    bool run(RegexEngine& engine, std::u16string_view subject, OnMatch&& on_match);

    bool compiled_current = false;
    std::shared_ptr<const pcre2_code_16> code;
    int group_count = 0;
};

std::unique_ptr<RegexEngine::Impl> make_pcre2_engine() { return std::make_unique<Pcre2Engine>(); }

const pcre2_code_16* Pcre2Engine::compiled(const RegexEngine& engine) {
    if (compiled_current) return code.get();
    compiled_current = true;
    code.reset();
    group_count = 0;

    std::unique_ptr<pcre2_compile_context_16, CompileContextFree> context(
        pcre2_compile_context_create_16(nullptr));
    if (!context) report_out_of_memory(256);
    // The line feed alone ends a line, for "." and for "^" and "$" under Multiline.
    pcre2_set_newline_16(context.get(), PCRE2_NEWLINE_LF);

    std::uint32_t options = PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF | PCRE2_ALLOW_EMPTY_CLASS |
                            PCRE2_DOLLAR_ENDONLY | PCRE2_NEVER_BACKSLASH_C;
    if (engine.ignore_case()) options |= PCRE2_CASELESS;
    // ECMAScript's multiline ^ also matches after a line feed that ends the subject; PCRE2's
    // only does with PCRE2_ALT_CIRCUMFLEX.
    if (engine.multiline()) options |= PCRE2_MULTILINE | PCRE2_ALT_CIRCUMFLEX;
    std::u16string rewritten;
    std::u16string_view source = engine.pattern();
    if (engine.ignore_case() && has_non_ascii(engine.pattern())) {
        options |= PCRE2_UCP;
        rewritten = with_ascii_character_types(engine.pattern());
        source = rewritten;
    }

    const bool jit = jit_enabled();
    code = code_cache().find(source, options, jit);
    if (!code) {
        int error = 0;
        PCRE2_SIZE error_offset = 0;
        pcre2_code_16* made =
            pcre2_compile_16(reinterpret_cast<PCRE2_SPTR16>(source.data()), source.size(), options,
                             &error, &error_offset, context.get());
        if (made == nullptr) {
            if (error == PCRE2_ERROR_NOMEMORY) report_out_of_memory(source.size() * 16);
            return nullptr;
        }
        // A JIT failure leaves the interpreter in charge, with the same results.
        if (jit) pcre2_jit_compile_16(made, PCRE2_JIT_COMPLETE);
        code = std::shared_ptr<const pcre2_code_16>(made, [](const pcre2_code_16* p) {
            pcre2_code_free_16(const_cast<pcre2_code_16*>(p));
        });
        code_cache().add(source, options, jit, code);
    }
    std::uint32_t captures = 0;
    pcre2_pattern_info_16(code.get(), PCRE2_INFO_CAPTURECOUNT, &captures);
    group_count = static_cast<int>(captures);
    return code.get();
}

namespace {

bool is_limit_error(int rc) {
    return rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT ||
           rc == PCRE2_ERROR_HEAPLIMIT || rc == PCRE2_ERROR_JIT_STACKLIMIT;
}

// After a search runs out of work, start positions are tried one at a time, each with this
// much work at most (a real match at one position needs far less), and the search gives up on
// the rest of the subject after this many positions ran out.
constexpr std::uint32_t POSITION_MATCH_LIMIT = 1'000'000;
constexpr int MAX_LIMIT_HITS = 64;

struct MatchContextFree {
    void operator()(pcre2_match_context_16* p) const { pcre2_match_context_free_16(p); }
};

}  // namespace

template <typename OnMatch>
bool Pcre2Engine::run(RegexEngine& engine, std::u16string_view subject, OnMatch&& on_match) {
    const pcre2_code_16* code = compiled(engine);
    if (code == nullptr) return false;
    pcre2_match_context_16* const match_context = pcre2_thread(engine.thread()).match_context.get();
    std::unique_ptr<pcre2_match_data_16, MatchDataFree> data(
        pcre2_match_data_create_from_pattern_16(code, nullptr));
    if (!data) report_out_of_memory(16 * (group_count + 1));

    const auto* units = reinterpret_cast<PCRE2_SPTR16>(subject.data());
    const std::size_t length = subject.size();
    std::size_t start = 0;
    // Set once a search has run out of work: one hostile stretch must not cost every match
    // after it, so start positions are then tried one at a time, left to right, until the next
    // match (the one the whole search would have given); a position that runs out counts as
    // no match there.
    bool one_at_a_time = false;
    std::unique_ptr<pcre2_match_context_16, MatchContextFree> position_context;
    std::uint32_t first_unit = 0;
    bool first_unit_known = false;
    int limit_hits = 0;
    for (;;) {
        int rc = PCRE2_ERROR_NOMATCH;
        if (!one_at_a_time) {
            rc = pcre2_match_16(code, units, length, start, 0, data.get(), match_context);
            if (is_limit_error(rc)) {
                if (++limit_hits > MAX_LIMIT_HITS) break;
                one_at_a_time = true;
                if (!position_context) {
                    position_context.reset(pcre2_match_context_copy_16(match_context));
                    if (!position_context) report_out_of_memory(256);
                    pcre2_set_match_limit_16(position_context.get(), POSITION_MATCH_LIMIT);
                    // A fixed first unit (not a letter, which case folding may change) lets
                    // only the positions that hold it be tried.
                    std::uint32_t first_type = 0;
                    pcre2_pattern_info_16(code, PCRE2_INFO_FIRSTCODETYPE, &first_type);
                    if (first_type == 1) {
                        pcre2_pattern_info_16(code, PCRE2_INFO_FIRSTCODEUNIT, &first_unit);
                        first_unit_known =
                            !(first_unit < 0x80 && std::isalpha(static_cast<int>(first_unit)));
                    }
                }
                continue;
            }
        } else {
            for (std::size_t p = start; p <= length; ++p) {
                if (first_unit_known) {
                    p = subject.find(static_cast<char16_t>(first_unit), p);
                    if (p == std::u16string_view::npos) break;
                }
                const int at = pcre2_match_16(code, units, length, p, PCRE2_ANCHORED, data.get(),
                                              position_context.get());
                if (at >= 0) {
                    rc = at;
                    break;
                }
                if (is_limit_error(at) && ++limit_hits > MAX_LIMIT_HITS) break;
            }
            one_at_a_time = false;
        }
        // Negative results here are "no match" or limits hit too often: each ends the search.
        // The match data is sized from the pattern, so 0 (ovector too small) cannot happen.
        if (rc <= 0) break;
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer_16(data.get());
        on_match(ovector, rc);
        if (!engine.global()) break;
        const std::size_t begin = ovector[0];
        const std::size_t end = ovector[1];
        const std::size_t next = end > begin ? end : end + 1;
        if (next > length) break;
        start = next;
    }
    return true;
}

std::shared_ptr<const RegexMatches> Pcre2Engine::execute(
    RegexEngine& engine, std::shared_ptr<const std::u16string> subject, std::string& error) {
    if (compiled(engine) == nullptr) {
        error = "the engine rejects the pattern";
        return nullptr;
    }
    const std::u16string_view units = *subject;
    const std::size_t pairs = static_cast<std::size_t>(group_count) + 1;
    std::vector<int> spans;
    run(engine, units, [&](const PCRE2_SIZE* ovector, int rc) {
        for (std::size_t g = 0; g < pairs; ++g) {
            const bool set = g < static_cast<std::size_t>(rc) && ovector[2 * g] != PCRE2_UNSET;
            spans.push_back(set ? static_cast<int>(ovector[2 * g]) : -1);
            spans.push_back(set ? static_cast<int>(ovector[2 * g + 1]) : -1);
        }
    });
    return std::make_shared<RegexMatches>(std::move(subject), group_count, std::move(spans));
}

std::optional<std::u16string> Pcre2Engine::replace(RegexEngine& engine, std::u16string_view subject,
                                                   std::u16string_view replacement,
                                                   std::string& error) {
    std::u16string out;
    std::size_t copied = 0;
    const bool ran = run(engine, subject, [&](const PCRE2_SIZE* ovector, int rc) {
        const std::size_t begin = ovector[0];
        const std::size_t end = ovector[1];
        out.append(subject.substr(copied, begin - copied));
        auto group = [&](int g) -> std::u16string_view {
            if (g >= rc || ovector[2 * g] == PCRE2_UNSET) return {};
            return subject.substr(ovector[2 * g], ovector[2 * g + 1] - ovector[2 * g]);
        };
        append_replacement(out, replacement, subject, begin, end, group_count, group);
        copied = end;
    });
    if (!ran) {
        error = "the engine rejects the pattern";
        return std::nullopt;
    }
    out.append(subject.substr(copied));
    return out;
}

}  // namespace kl8
