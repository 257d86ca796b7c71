// The record check's reading of a line's day, in a file of its own: the check's header and the
// record file's both name RECORD_FIELDS.
#include <optional>
#include <string_view>

#include "record/row_rules.h"

namespace kl8::test {

std::optional<int> check_row_day(std::string_view line) { return check_row(line).day; }

}  // namespace kl8::test
