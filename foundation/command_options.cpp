/*
 * Reads a list of arguments against a table of OptionRule rows and returns the options, the
 * operands and at most one error message. parse_options walks the arguments once, matching long
 * names through find_long (an exact name or a unique beginning) and short letters through
 * find_short. Every accepted option goes through the add lambda, which refuses a long name already
 * recorded, so ParsedOptions::value finds at most one entry for each name. The first error stops
 * the walk, and the partly filled result comes back with error set.
 */
#include "foundation/command_options.h"

#include "foundation/join.h"
#include "foundation/translate.h"

namespace kl8 {
namespace {

// Translates the English pattern first, then hands the translated pattern and the two arguments to
// format_message.
std::string message(const char* english, const std::string& a, const std::string& b = {}) {
    return format_message(translate(english), a, b);
}

std::string dashed(const OptionRule& rule) { return std::string("--") + rule.long_name; }

// The table entry a long name (without "--" and "=value") stands for: the exact name, else the
// one name it begins. nullptr with the error set when there is none or more than one.
const OptionRule* find_long(const std::string& name, std::span<const OptionRule> table,
                            std::string& error) {
    // With rows "quiet" and "query", "--qu" gathers both and is ambiguous, while "--quie" gathers
    // only quiet; an exact match returns at once, whatever was gathered before it.
    std::vector<const OptionRule*> begun;
    for (const OptionRule& rule : table) {
        const std::string candidate = rule.long_name;
        if (candidate == name) return &rule;
        // Without the empty check, "--=x" (name "") would begin every row; instead nothing is
        // gathered and it reports "unknown option '--'".
        if (!name.empty() && candidate.compare(0, name.size(), name) == 0) begun.push_back(&rule);
    }
    if (begun.size() == 1) return begun.front();
    if (begun.empty()) {
        error = message(N_("unknown option '%s'"), "--" + name);
    } else {
        const std::string names =
            join(begun, ", ", [](const OptionRule* rule) { return dashed(*rule); });
        error = message(N_("option '%s' is ambiguous: it could be %s"), "--" + name, names);
    }
    return nullptr;
}

const OptionRule* find_short(char c, std::span<const OptionRule> table) {
    for (const OptionRule& rule : table) {
        // Rows with short_name 0 have no short form, so a 0 byte in an argument must not match
        // them.
        if (rule.short_name != 0 && rule.short_name == c) return &rule;
    }
    return nullptr;
}

}  // namespace

bool ParsedOptions::has(const std::string& name) const { return value(name).has_value(); }

std::optional<std::string> ParsedOptions::value(const std::string& name) const {
    for (const GivenOption& option : options) {
        if (option.name == name) return option.value;
    }
    return std::nullopt;
}

ParsedOptions parse_options(const std::vector<std::string>& args,
                            std::span<const OptionRule> table) {
    ParsedOptions parsed;
    // Options are recorded under their long name, so "-q" followed by "--quiet" counts as the same
    // option given twice.
    auto add = [&](const OptionRule& rule, std::string value) {
        if (parsed.has(rule.long_name)) {
            parsed.error = message(N_("option %s given more than once"), dashed(rule));
            return false;
        }
        parsed.options.push_back({rule.long_name, std::move(value), rule.id});
        return true;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            // Every later argument becomes an operand, even one that starts with "-".
            parsed.operands.insert(parsed.operands.end(), args.begin() + i + 1, args.end());
            break;
        }
        // A lone "-" and any argument not starting with "-" is an operand; the loop goes on, so
        // options may still follow operands.
        if (arg.size() < 2 || arg[0] != '-') {
            parsed.operands.push_back(arg);
            continue;
        }
        if (arg[1] == '-') {
            const std::size_t equals = arg.find('=');
            const std::string name =
                arg.substr(2, equals == std::string::npos ? equals : equals - 2);
            const OptionRule* rule = find_long(name, table, parsed.error);
            if (rule == nullptr) return parsed;
            std::string value;
            if (equals != std::string::npos) {
                if (!rule->takes_value) {
                    parsed.error = message(N_("option %s takes no value"), dashed(*rule));
                    return parsed;
                }
                value = arg.substr(equals + 1);
            } else if (rule->takes_value) {
                if (i + 1 >= args.size()) {
                    parsed.error = message(N_("option %s needs a value"), dashed(*rule));
                    return parsed;
                }
                // The next argument is the value even when it starts with "-"; ++i keeps the loop
                // from reading it again.
                value = args[++i];
            }
            if (!add(*rule, std::move(value))) return parsed;
            continue;
        }
        // A bundle of short options; the first that takes a value takes the rest of the
        // argument, or the next argument.
        for (std::size_t k = 1; k < arg.size(); ++k) {
            const OptionRule* rule = find_short(arg[k], table);
            if (rule == nullptr) {
                // A byte of a UTF-8 character cannot be shown alone: name the whole argument.
                const std::string shown =
                    static_cast<unsigned char>(arg[k]) >= 0x80 ? arg : "-" + std::string(1, arg[k]);
                parsed.error = message(N_("unknown option '%s'"), shown);
                return parsed;
            }
            if (!rule->takes_value) {
                if (!add(*rule, {})) return parsed;
                // A flag without a value lets the loop go on to the next letter of the bundle.
                continue;
            }
            std::string value;
            if (k + 1 < arg.size()) {
                // "-ofile" gives the value "file"; a bare "-o" takes the next argument instead.
                value = arg.substr(k + 1);
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                parsed.error = message(N_("option %s needs a value"), dashed(*rule));
                return parsed;
            }
            if (!add(*rule, std::move(value))) return parsed;
            // The value used up the rest of the argument, so no further letters are read.
            break;
        }
    }
    return parsed;
}

}  // namespace kl8
