#pragma once
// One engine's side of RegexEngine (pattern/regex_engine.h), for the engines' own files:
// regex_engine_pcre2.cpp (PCRE2, every build) and regex_engine_win32.cpp (the RegExp object).
// RegexEngine keeps the properties, the pattern and the last error; an Impl reads them from the
// engine it serves and runs the searches. Every call comes on the engine's own thread.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pattern/regex_engine.h"

namespace kl8 {

class RegexEngine::Impl {
   public:
    virtual ~Impl() = default;
    // Makes the engine's object; false when it cannot be made.
    virtual bool open(RegexEngine& engine) = 0;
    // A property's value before the engine takes it (changed: it differs from the one held);
    // false when the engine refuses it.
    virtual bool put_property(RegexEngine& engine, std::string_view name, bool value,
                              bool changed) = 0;
    virtual void pattern_changed(RegexEngine& engine) = 0;
    // The searches of RegexEngine::execute and replace. On failure, nothing, with the reason in
    // error.
    virtual std::shared_ptr<const RegexMatches> execute(
        RegexEngine& engine, std::shared_ptr<const std::u16string> subject, std::string& error) = 0;
    virtual std::optional<std::u16string> replace(RegexEngine& engine, std::u16string_view subject,
                                                  std::u16string_view replacement,
                                                  std::string& error) = 0;
};

std::unique_ptr<RegexEngine::Impl> make_pcre2_engine();

// The platform's own engines (regex_engine_posix.cpp, regex_engine_win32.cpp).
// The RegExp object's side, or nothing where the platform has none.
std::unique_ptr<RegexEngine::Impl> make_regexp_object_engine();
// Empty when the RegExp object can be made here; else why not. Tries on a thread of its own,
// so that the caller's thread stays outside any COM apartment.
std::string regexp_object_problem();

}  // namespace kl8
