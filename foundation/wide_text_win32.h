#pragma once
// UTF-8 as the W functions of Windows take it. Windows builds only.

#include <string>
#include <string_view>

namespace kl8 {

// A malformed sequence becomes U+FFFD rather than failing the whole text.
std::wstring widen_utf8(std::string_view utf8);

}  // namespace kl8
