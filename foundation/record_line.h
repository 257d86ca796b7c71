#pragma once
// The record file's line, as the harvest writes it and the check reads it: RECORD_FIELDS
// fields separated by ",", in code page 936, ended by CR LF.

namespace kl8 {

inline constexpr int RECORD_FIELDS = 23;

}  // namespace kl8
