#pragma once
// Options of a command line read by the usual conventions (those of glibc's getopt_long with
// argument permutation), the same on every platform:
//
//   --name VALUE, --name=VALUE   a long option with a value; the next argument is the value
//                                even when it starts with "-"
//   --na                         an unambiguous beginning of a long name stands for it; an
//                                exact name always wins
//   -x VALUE, -xVALUE            a short option with a value
//   -qh                          short options without a value, bundled
//   --                           ends the options: every later argument is an operand
//   -                            an operand (standard input, by custom)
//
// Options and operands may come in any order. An option given twice is an error (even with the
// same value): which one counts would be a guess. Messages are one line, translated
// (foundation/translate.h), naming the option as the user wrote it.

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kl8 {

// One row of a command's option table. id is the caller's own enum value for the option, so
// that the caller dispatches the options it was given by a switch over that enum.
struct OptionRule {
    const char* long_name;  // without the leading "--"
    char short_name;        // 0 for none
    bool takes_value;
    int id = 0;
};

struct GivenOption {
    std::string name;  // the long name from the table
    std::string value;
    int id = 0;  // the table's id of the option
};

struct ParsedOptions {
    std::vector<GivenOption> options;   // in the order given
    std::vector<std::string> operands;  // in the order given
    std::string error;                  // empty when the line was read

    bool ok() const { return error.empty(); }
    bool has(const std::string& name) const;
    // The value of a given option; nullopt when it was not given.
    std::optional<std::string> value(const std::string& name) const;
};

// args: the arguments after the program (or command) name, UTF-8.
ParsedOptions parse_options(const std::vector<std::string>& args,
                            std::span<const OptionRule> table);

}  // namespace kl8
