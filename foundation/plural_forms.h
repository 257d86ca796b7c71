#pragma once
// The plural rule of a message catalog, from its header entry's "Plural-Forms: nplurals=N;
// plural=EXPRESSION;", read and evaluated as GNU gettext reads and evaluates it: the operators
// ?: || && == != < > <= >= + - * / % ! and parentheses over n and decimal numbers, with C's
// precedence, in unsigned 64-bit arithmetic that wraps (glibc's unsigned long); the expression
// ends at ";", a line end or the text's end; spaces and tabs between tokens.
//
// glibc's own evaluator raises SIGFPE on a division or remainder by zero, and a catalog's
// expression is run for every plural message. So an expression is accepted only when no n can
// make it divide by zero: the right side of every "/" and "%" holds no n and its value is not
// 0. Also refused: an expression that does not parse, one longer than MAX_PLURAL_BYTES, and
// one nested deeper than MAX_PLURAL_DEPTH (parentheses, "!" and "?:" each count a level).
// A header without "plural=" or "nplurals=" has gettext's default rule (two forms, the first
// for n == 1), as gettext gives it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kl8 {

inline constexpr std::size_t MAX_PLURAL_BYTES = 1000;
inline constexpr int MAX_PLURAL_DEPTH = 50;

class PluralExpression {
   public:
    // "n != 1": gettext's rule for a catalog without its own.
    PluralExpression();
    // text from the expression's first byte on; nullopt when it is refused (see above).
    static std::optional<PluralExpression> parse(std::string_view text);
    std::uint64_t evaluate(std::uint64_t n) const;

    enum class Op {
        n,
        number,
        logical_not,
        mul,
        div,
        mod,
        add,
        sub,
        less,
        greater,
        less_equal,
        greater_equal,
        equal,
        not_equal,
        logical_and,
        logical_or,
        choice
    };
    struct Node {
        Op op = Op::number;
        std::uint64_t value = 0;     // Op::number's
        int a = -1, b = -1, c = -1;  // operands, indices into nodes_
    };

   private:
    std::uint64_t evaluate(int node, std::uint64_t n) const;
    friend class PluralParser;
    std::vector<Node> nodes_;
    int root_ = -1;
};

struct PluralForms {
    std::uint64_t count = 2;  // nplurals
    PluralExpression rule;
    // The form for n: the rule's value, or 0 when that is not below count (as gettext does).
    std::uint64_t form(std::uint64_t n) const;
};

// The rule of a catalog's header entry; nullopt when its expression is refused.
std::optional<PluralForms> plural_forms_of_header(std::string_view header);

}  // namespace kl8
