// The part of pattern/regex_engine.h that is the same on every platform: choosing the engine,
// making one, its properties and pattern, and reading a pattern for an empty match. The
// engines' own steps are in regex_engine_pcre2.cpp (PCRE2) and regex_engine_win32.cpp (the
// RegExp object; regex_engine_posix.cpp says there is none).

#include "pattern/regex_engine.h"

#include <algorithm>
#include <cstdlib>

#include "pattern/regex_engine_impl.h"

namespace kl8 {

namespace {

// Whether the pattern might match the empty text somewhere: true when in doubt. Reads the
// syntax of the RegExp object: alternatives, groups (lookarounds are empty), classes, escapes,
// quantifiers *, +, ?, {n}, {n,}, {n,m}, each optionally lazy.
class EmptyMatchScan {
   public:
    explicit EmptyMatchScan(std::u16string_view p) : p_(p) {}
    bool can_match_empty() {
        const bool empty = alternatives();
        return empty || i_ < p_.size();  // an unbalanced ")" leaves text: in doubt
    }

   private:
    // True when any alternative can be empty. sequence() is called before the ||, so every
    // alternative is still consumed after one was found empty; for "|a", "a" is still read.
    bool alternatives() {
        bool empty = sequence();
        while (i_ < p_.size() && p_[i_] == u'|') {
            ++i_;
            empty = sequence() || empty;
        }
        return empty;
    }
    // A sequence is empty only when each of its quantified atoms can be, and a sequence with no
    // atoms (after the "|" in "a|") is empty. quantified() comes first in the &&, so the
    // quantifier is consumed whatever empty already holds.
    bool sequence() {
        bool empty = true;
        while (i_ < p_.size() && p_[i_] != u'|' && p_[i_] != u')') {
            const bool atom_empty = atom();
            empty = quantified(atom_empty) && empty;
        }
        return empty;
    }
    bool atom() {
        const char16_t c = p_[i_++];
        switch (c) {
            case u'^':
            case u'$':
                return true;
            // After "(", "?=" and "?!" (look-aheads) skip 2 units, and "?<=" and "?<!"
            // (look-behinds) skip 3. "?<name>" is skipped to its ">". Any other "(?x", such as
            // "?:", skips 2 units and counts as an ordinary group.
            case u'(': {
                bool lookaround = false;
                if (i_ + 1 < p_.size() && p_[i_] == u'?') {
                    const char16_t kind = p_[i_ + 1];
                    lookaround = kind == u'=' || kind == u'!' || kind == u'<';
                    if (kind == u'<' && i_ + 2 < p_.size() && p_[i_ + 2] != u'=' &&
                        p_[i_ + 2] != u'!') {
                        lookaround = false;  // a named group
                        const std::size_t close = p_.find(u'>', i_);
                        i_ = close == std::u16string_view::npos ? p_.size() : close + 1;
                    } else {
                        i_ += kind == u'<' ? 3 : 2;
                    }
                }
                // A group can be empty when its inner alternatives can be, and a look-around
                // always counts as empty. A missing ")" at the end of the pattern is passed over.
                const bool inner = alternatives();
                if (i_ < p_.size() && p_[i_] == u')') ++i_;
                return inner || lookaround;
            }
            // A "]" right after "[" or "[^" is a member of the class, not its end, and an escape
            // skips two units. The last ++i_ passes the closing "]". A class always consumes one
            // unit, so it is never empty, and "[]" matches nothing at all.
            case u'[':
                if (i_ < p_.size() && p_[i_] == u'^') ++i_;
                if (i_ < p_.size() && p_[i_] == u']') ++i_;
                while (i_ < p_.size() && p_[i_] != u']') i_ += p_[i_] == u'\\' ? 2 : 1;
                ++i_;
                return false;
            case u'\\': {
                // A "\" at the very end of the pattern leaves the result in doubt, so it counts as
                // possibly empty.
                if (i_ >= p_.size()) return true;
                const char16_t e = p_[i_++];
                // Word boundaries are empty; a back-reference can be.
                return e == u'b' || e == u'B' || e == u'k' || (e >= u'1' && e <= u'9');
            }
            default:
                return false;
        }
    }
    // The atom's emptiness after an optional quantifier.
    bool quantified(bool atom_empty) {
        if (i_ >= p_.size()) return atom_empty;
        bool empty = atom_empty;
        const char16_t q = p_[i_];
        if (q == u'*' || q == u'?') {
            empty = true;
            ++i_;
        } else if (q == u'+') {
            ++i_;
        } else if (q == u'{') {
            std::size_t j = i_ + 1;
            std::size_t low = 0;
            bool digits = false;
            while (j < p_.size() && p_[j] >= u'0' && p_[j] <= u'9') {
                // The lower bound is capped at 1,000,000 so that a long run of digits cannot
                // overflow; only whether it is 0 matters.
                low = std::min<std::size_t>(low * 10 + (p_[j] - u'0'), 1000000);
                digits = true;
                ++j;
            }
            if (digits && j < p_.size() && p_[j] == u',') {
                ++j;
                while (j < p_.size() && p_[j] >= u'0' && p_[j] <= u'9') ++j;
            }
            // Without digits, or without a closing "}" (as in "a{" or "{,2}"), the brace is left
            // unconsumed and read next as a literal atom, which is never empty.
            if (!digits || j >= p_.size() || p_[j] != u'}') return atom_empty;  // a literal "{"
            i_ = j + 1;
            // "a{0,3}" gives low 0, so it may be empty; "a{2,}" keeps the atom's own emptiness.
            empty = atom_empty || low == 0;
        } else {
            return atom_empty;
        }
        // A following "?" makes the quantifier lazy, which does not change whether it can be
        // empty.
        if (i_ < p_.size() && p_[i_] == u'?') ++i_;
        return empty;
    }

    std::u16string_view p_;
    std::size_t i_ = 0;
};

}  // namespace

bool may_match_empty(std::u16string_view pattern) {
    return EmptyMatchScan(pattern).can_match_empty();
}

namespace {

struct EngineChoice {
    RegexEngineKind kind = RegexEngineKind::pcre2;
    std::string problem;
};

EngineChoice choose_engine() {
    EngineChoice choice;
    // An unset variable reads as empty text and falls through to the platform default below.
    const char* forced = std::getenv(REGEX_ENGINE_VARIABLE);
    const std::string_view asked = forced == nullptr ? std::string_view() : forced;
    if (asked == "pcre2") {
        choice.kind = RegexEngineKind::pcre2;
    } else if (asked == "regexp") {
        choice.kind = RegexEngineKind::regexp_object;
        // The RegExp object is kept as the kind even when it cannot be made; regex_engine_check()
        // then reports the problem.
        choice.problem = regexp_object_problem();
    } else if (!asked.empty()) {
        // An unknown name keeps the default PCRE2 kind but still records a problem.
        choice.problem = std::string(REGEX_ENGINE_VARIABLE) + "=" + std::string(asked) +
                         " names no engine: \"regexp\" (the system's RegExp object) or \"pcre2\"";
    } else {
        // The object where the platform has it and it can be made; else PCRE2.
        const bool object = regexp_object_problem().empty();
        choice.kind = object ? RegexEngineKind::regexp_object : RegexEngineKind::pcre2;
    }
    return choice;
}

const EngineChoice& engine_choice() {
    // A function-local static is initialised once and thread-safely, so the variable is read on
    // the first call only and later changes to it are ignored.
    static const EngineChoice choice = choose_engine();
    return choice;
}

}  // namespace

std::string_view regex_engine_name(RegexEngineKind kind) {
    return kind == RegexEngineKind::regexp_object ? "the system's RegExp object" : "built-in PCRE2";
}

RegexEngineKind regex_engine_kind() { return engine_choice().kind; }

std::string regex_engine_check() { return engine_choice().problem; }

std::shared_ptr<RegexEngine> RegexEngine::create(std::shared_ptr<EngineThread> thread) {
    return create(std::move(thread), regex_engine_kind());
}

std::shared_ptr<RegexEngine> RegexEngine::create(std::shared_ptr<EngineThread> thread,
                                                 RegexEngineKind kind) {
    // No engine is made without an EngineThread hold. A null impl means this build lacks the kind.
    if (!thread) return nullptr;
    std::unique_ptr<Impl> impl =
        kind == RegexEngineKind::pcre2 ? make_pcre2_engine() : make_regexp_object_engine();
    if (!impl) return nullptr;
    // The engine is built before open() because the impl reads the properties and the pattern from
    // it. A failed open drops the new engine.
    auto engine = std::make_shared<RegexEngine>(Key{}, kind, std::move(thread), std::move(impl));
    if (!engine->impl_->open(*engine)) return nullptr;
    return engine;
}

RegexEngine::RegexEngine(Key, RegexEngineKind kind, std::shared_ptr<EngineThread> thread,
                         std::unique_ptr<Impl> impl)
    : kind_(kind), thread_(std::move(thread)), impl_(std::move(impl)) {}

// The engine's object goes before the thread hold may take its environment along.
RegexEngine::~RegexEngine() { impl_.reset(); }

bool RegexEngine::put_property(std::string_view name, bool value) {
    bool* field = name == "IgnoreCase"  ? &ignore_case_
                  : name == "Multiline" ? &multiline_
                  : name == "Global"    ? &global_
                                        : nullptr;
    if (field == nullptr) return false;
    // The impl is told whether the value actually changes. The field is written only after the
    // impl accepts, so a refusal leaves the old value in place.
    if (!impl_->put_property(*this, name, value, *field != value)) return false;
    *field = value;
    return true;
}

void RegexEngine::set_pattern(std::u16string pattern) {
    pattern_ = std::move(pattern);
    impl_->pattern_changed(*this);
}

std::shared_ptr<const RegexMatches> RegexEngine::execute(
    std::shared_ptr<const std::u16string> subject) {
    // A null subject is run as the empty text, so the collection always holds a subject.
    if (!subject) subject = std::make_shared<const std::u16string>();
    std::string error;
    auto matches = impl_->execute(*this, std::move(subject), error);
    // A successful run clears any earlier error.
    last_error_ = matches ? std::string() : std::move(error);
    return matches;
}

std::optional<std::u16string> RegexEngine::replace(std::u16string_view subject,
                                                   std::u16string_view replacement) {
    std::string error;
    auto replaced = impl_->replace(*this, subject, replacement, error);
    last_error_ = replaced ? std::string() : std::move(error);
    return replaced;
}

}  // namespace kl8
