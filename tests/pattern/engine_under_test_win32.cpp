/*
 * Chooses which engine description the tests compare against, following the process's choice from
 * regex_engine_kind(). The RegExp object's table records each case where it departs from the
 * reference rows. A row applies only when pattern, subject and all three flags equal one case of
 * the shared tables. Results use describe()'s "@index=value" form, with an empty result for no
 * match and "<rejected>" for a refused pattern. No replace differences are recorded.
 */
#include "pattern/regex_engine.h"
#include "tests/pattern/engine_under_test.h"

namespace kl8::test {

namespace {

// The platform's RegExp object, as Wine 8.0 implements it. Wine's object is Wine's own: these
// are the differences seen here, and Windows' object may differ from it in its turn.
const EngineUnderTest& regexp_object_engine_under_test() {
    // A function-local static is built once on first use, so the returned reference stays valid
    // for the process. The value false for pcre2 skips the tests of PCRE2's work limits and JIT.
    static const EngineUnderTest engine{
        "VBScript.RegExp",
        false,
        {
            {u"(?<=\\$)\\d+", u"$10 20 $30", false, false, true, u"<rejected>",
             "no look-behind in the object's syntax"},
            {u"(?<!\\$)\\b\\d+", u"$10 20", false, false, true, u"<rejected>",
             "no look-behind in the object's syntax"},
            {u"(?<n>x)\\k<n>", u"xx x", false, false, true, u"<rejected>",
             "no named groups in the object's syntax"},
            {u"\u03a9", u"\u03c9 \u03a9", true, false, true, u"@2=\u03a9",
             "IgnoreCase folds the ASCII letters only (Greek)"},
            {u"\u044f+", u"\u042f\u044f\u042f", true, false, true, u"@1=\u044f",
             "IgnoreCase folds the ASCII letters only (Cyrillic)"},
            {u"\uff41", u"\uff21\uff41", true, false, true, u"@1=\uff41",
             "IgnoreCase folds the ASCII letters only (full-width Latin)"},
            {u"[\u0430-\u044f]+", u"\u041f\u0420\u0418\u0412\u0415\u0422", true, false, true, u"",
             "IgnoreCase folds the ASCII letters only (a Cyrillic range)"},
            {u"\\w+\u00e9", u"ab\u00e9 \u00c0B\u00c9", true, false, true, u"@0=ab\u00e9",
             "IgnoreCase folds the ASCII letters only (Latin-1)"},
            {u"[\\w\u00e9]+", u"x\u00c9y-z", true, false, true, u"@0=x@2=y@4=z",
             "IgnoreCase folds the ASCII letters only (in a class)"},
            {u"\\d\u00e9", u"1\u00c9 \uff11\u00e9", true, false, true, u"",
             "IgnoreCase folds the ASCII letters only (after \\d)"},
            // The line and space rules of ECMAScript, not of the object's documentation.
            {u"a.b", u"a\rb", false, true, true, u"",
             "\".\" does not match a carriage return either"},
            {u"a.b", u"a\u2028b a\u2029b", false, true, true, u"",
             "\".\" does not match U+2028 or U+2029 either"},
            {u"a$", u"a\r\nb", false, true, true, u"@0=a",
             "a carriage return ends a line for \"$\" under Multiline"},
            {u"a$", u"a\rb", false, true, true, u"@0=a", "a lone carriage return ends a line too"},
            {u"^b", u"a\u2028b", false, true, true, u"@2=b", "so does U+2028"},
            {u"\\s", u"\u00a0\u3000\ufeff", false, true, true, u"@0=\u00a0@1=\u3000",
             "\\s takes Unicode's spaces (not U+FEFF)"},
        },
        {},
    };
    return engine;
}

}  // namespace

// The choice is made once per process, so one run of the suite checks one engine.
const EngineUnderTest& engine_under_test() {
    return regex_engine_kind() == RegexEngineKind::pcre2 ? pcre2_engine_under_test()
                                                         : regexp_object_engine_under_test();
}

}  // namespace kl8::test
