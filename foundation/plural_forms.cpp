/*
 * Turns a Plural-Forms expression into a flat vector of nodes and evaluates it for a given n.
 * PluralParser descends the grammar from ?: down to unary terms. It appends each node to the
 * target PluralExpression and returns its index, or -1 on any failure, which every caller passes
 * straight up. Operands are appended before the node that uses them, so each operand index is
 * below its parent's. plural_forms_of_header finds the two header keys, reads the count and hands
 * the text after "plural=" to PluralExpression::parse.
 */
#include "foundation/plural_forms.h"

#include <cctype>
#include <cstring>

namespace kl8 {

// Recursive descent over gettext's grammar (plural.y), lowest precedence first; the tokens as
// gettext's scanner reads them.
class PluralParser {
   public:
    explicit PluralParser(std::string_view text) : text_(text) {}

    // Clears out first, so the default n != 1 nodes of a fresh expression do not stay in front of
    // the parsed ones; after false, out holds a partial list, and PluralExpression::parse discards
    // it.
    bool parse(PluralExpression& out) {
        out.nodes_.clear();
        out_ = &out;
        const int root = choice(0);
        // The expression must be consumed up to its terminator: "n != 1 )" parses n != 1 and then
        // fails here at the stray parenthesis.
        if (root < 0 || !at_end()) return false;
        out.root_ = root;
        return true;
    }

   private:
    using Op = PluralExpression::Op;

    void skip_blanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
    }
    // Ends where PluralExpression::parse measures the end: a semicolon, a line break, a zero byte
    // or the text's end.
    bool at_end() {
        skip_blanks();
        return pos_ == text_.size() || text_[pos_] == ';' || text_[pos_] == '\n' ||
               text_[pos_] == '\0';
    }
    // Takes the token when it comes next. A one-byte token that begins a two-byte one ("<"
    // of "<=", "!" of "!=") is not taken by a shorter match: callers ask for the longer first.
    bool take(std::string_view token) {
        skip_blanks();
        if (text_.compare(pos_, token.size(), token) != 0) return false;
        // Example: at "!= 1" in operand position, take("!") fails here, so unary() does not read a
        // logical not of "= 1".
        if (token.size() == 1 && (token == "<" || token == ">" || token == "!") &&
            pos_ + 1 < text_.size() && text_[pos_ + 1] == '=')
            return false;
        pos_ += token.size();
        return true;
    }
    int node(Op op, int a = -1, int b = -1, int c = -1, std::uint64_t value = 0) {
        out_->nodes_.push_back({op, value, a, b, c});
        return static_cast<int>(out_->nodes_.size()) - 1;
    }
    // Walks the subtree from i; called only on a finished divisor.
    bool holds_n(int i) const {
        const PluralExpression::Node& x = out_->nodes_[static_cast<std::size_t>(i)];
        if (x.op == Op::n) return true;
        for (int operand : {x.a, x.b, x.c}) {
            if (operand >= 0 && holds_n(operand)) return true;
        }
        return false;
    }

    // Both branches are choices again, so "a ? b : c ? d : e" nests to the right; each branch adds
    // a depth level while the condition keeps the caller's.
    int choice(int depth) {
        if (depth > MAX_PLURAL_DEPTH) return -1;
        const int condition = binary(0, depth);
        if (condition < 0 || !take("?")) return condition;
        const int yes = choice(depth + 1);
        if (yes < 0 || !take(":")) return -1;
        const int no = choice(depth + 1);
        if (no < 0) return -1;
        return node(Op::choice, condition, yes, no);
    }

    // The binary operators by level, loosest first; each level is left-associative.
    struct Level {
        const char* tokens[3];
        Op ops[3];
    };
    static constexpr Level LEVELS[] = {
        {{"||", nullptr, nullptr}, {Op::logical_or}},
        {{"&&", nullptr, nullptr}, {Op::logical_and}},
        {{"==", "!=", nullptr}, {Op::equal, Op::not_equal}},
        {{"<=", ">=", nullptr}, {Op::less_equal, Op::greater_equal}},
        {{"+", "-", nullptr}, {Op::add, Op::sub}},
        {{"*", "/", "%"}, {Op::mul, Op::div, Op::mod}},
    };
    static constexpr int LEVEL_COUNT = sizeof LEVELS / sizeof LEVELS[0];

    // Which operator of the level comes next, if any (taken).
    std::optional<Op> operator_at(int level) {
        const Level& l = LEVELS[level];
        for (int i = 0; i < 3 && l.tokens[i] != nullptr; ++i) {
            if (take(l.tokens[i])) return l.ops[i];
        }
        // "<" and ">" share the comparison level with "<=" and ">=".
        if (level == 3) {
            if (take("<")) return Op::less;
            if (take(">")) return Op::greater;
        }
        return std::nullopt;
    }

    // Example: "n%10==1" builds mod(n, 10) at the last level, then equal(mod, 1) two levels up;
    // "n-1-1" loops here twice and gives sub(sub(n, 1), 1).
    int binary(int level, int depth) {
        if (level == LEVEL_COUNT) return unary(depth);
        int left = binary(level + 1, depth);
        while (left >= 0) {
            const std::optional<Op> op = operator_at(level);
            if (!op) break;
            const int right = binary(level + 1, depth);
            if (right < 0) return -1;
            // Example: "n%(n+1)" is refused because its divisor holds n, though only n = 2^64-1
            // wraps it to 0; "n/(2-2)" is refused because its divisor evaluates to 0.
            if (*op == Op::div || *op == Op::mod) {
                // gettext's evaluator raises SIGFPE for a zero divisor: only a divisor that is
                // a constant other than 0 is safe for every n.
                if (holds_n(right) || out_->evaluate(right, 0) == 0) return -1;
            }
            left = node(*op, left, right);
        }
        return left;
    }

    // Each "!" and each parenthesis adds a level, so "!!!n" goes three levels below its caller.
    int unary(int depth) {
        if (depth > MAX_PLURAL_DEPTH) return -1;
        if (take("!")) {
            const int operand = unary(depth + 1);
            return operand < 0 ? -1 : node(Op::logical_not, operand);
        }
        if (take("n")) return node(Op::n);
        if (take("(")) {
            const int inner = choice(depth + 1);
            if (inner < 0 || !take(")")) return -1;
            return inner;
        }
        skip_blanks();
        if (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
            std::uint64_t value = 0;  // wraps, as gettext's scanner's unsigned long does
            while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
                value = value * 10 + static_cast<std::uint64_t>(text_[pos_] - '0');
                ++pos_;
            }
            return node(Op::number, -1, -1, -1, value);
        }
        return -1;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    PluralExpression* out_ = nullptr;
};

// Each node reads {op, value, a, b, c}: node 0 is n, node 1 is the number 1, and node 2 compares a
// = 0 with b = 1 by !=.
PluralExpression::PluralExpression() {
    nodes_ = {{Op::n}, {Op::number, 1}, {Op::not_equal, 0, 0, 1}};
    root_ = 2;
}

std::optional<PluralExpression> PluralExpression::parse(std::string_view text) {
    // The expression ends where gettext's scanner ends it.
    const std::size_t end = text.find_first_of(std::string_view(";\n\0", 3));
    // Only the bytes before the terminator count toward MAX_PLURAL_BYTES; whatever follows in the
    // header is not limited.
    if ((end == std::string_view::npos ? text.size() : end) > MAX_PLURAL_BYTES) return std::nullopt;
    PluralExpression expression;
    PluralParser parser(text);
    if (!parser.parse(expression)) return std::nullopt;
    return expression;
}

std::uint64_t PluralExpression::evaluate(std::uint64_t n) const { return evaluate(root_, n); }

// Operands are read through lambdas so that only what an operator needs is computed: && and ||
// stop after a deciding left side, and ?: evaluates just one branch.
std::uint64_t PluralExpression::evaluate(int i, std::uint64_t n) const {
    const Node& x = nodes_[static_cast<std::size_t>(i)];
    auto a = [&] { return evaluate(x.a, n); };
    auto b = [&] { return evaluate(x.b, n); };
    switch (x.op) {
        case Op::n:
            return n;
        case Op::number:
            return x.value;
        case Op::logical_not:
            return a() == 0;
        case Op::mul:
            return a() * b();
        case Op::div: {
            const std::uint64_t divisor = b();  // never 0: parse() refuses such a divisor
            return divisor == 0 ? 0 : a() / divisor;
        }
        case Op::mod: {
            const std::uint64_t divisor = b();
            return divisor == 0 ? 0 : a() % divisor;
        }
        case Op::add:
            return a() + b();
        case Op::sub:
            // Arithmetic wraps: with n = 0, "n-1" gives 2^64-1; comparisons and logical operators
            // give 0 or 1.
            return a() - b();
        case Op::less:
            return a() < b();
        case Op::greater:
            return a() > b();
        case Op::less_equal:
            return a() <= b();
        case Op::greater_equal:
            return a() >= b();
        case Op::equal:
            return a() == b();
        case Op::not_equal:
            return a() != b();
        case Op::logical_and:
            return a() != 0 && b() != 0;
        case Op::logical_or:
            return a() != 0 || b() != 0;
        case Op::choice:
            return a() != 0 ? b() : evaluate(x.c, n);
    }
    return 0;
}

std::uint64_t PluralForms::form(std::uint64_t n) const {
    // Example: with count 3 and a rule giving 5, form returns 0.
    const std::uint64_t index = rule.evaluate(n);
    return index < count ? index : 0;
}

std::optional<PluralForms> plural_forms_of_header(std::string_view header) {
    // As gettext: "plural=" and "nplurals=" anywhere in the header, the number read as strtoul
    // reads it after white space; without either, or without digits, the default rule.
    const std::size_t plural = header.find("plural=");
    std::size_t count = header.find("nplurals=");
    PluralForms forms;
    if (plural == std::string_view::npos || count == std::string_view::npos) return forms;
    // Moves past the nine bytes of "nplurals=" to where strtoul would start reading.
    count += 9;
    while (count < header.size() && std::isspace(static_cast<unsigned char>(header[count])))
        ++count;
    // Without digits the default comes back as well, and the plural expression is then neither
    // parsed nor checked.
    if (count == header.size() || header[count] < '0' || header[count] > '9') return forms;
    std::uint64_t nplurals = 0;
    for (; count < header.size() && header[count] >= '0' && header[count] <= '9'; ++count) {
        const std::uint64_t digit = static_cast<std::uint64_t>(header[count] - '0');
        // strtoul stops at its maximum.
        nplurals = nplurals > (UINT64_MAX - digit) / 10 ? UINT64_MAX : nplurals * 10 + digit;
    }
    std::optional<PluralExpression> rule =
        PluralExpression::parse(header.substr(plural + std::strlen("plural=")));
    // A refused expression refuses the whole header, while a missing key gave the default.
    if (!rule) return std::nullopt;
    forms.count = nplurals;
    forms.rule = std::move(*rule);
    return forms;
}

}  // namespace kl8
