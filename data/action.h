// The action codes: what a form's last field does to its record file. ACTION holds one, and a
// form is asked with one; the numbers are the ones the forms have always stored and compared.
#pragma once

#include <cstdint>

namespace action {
inline constexpr std::int16_t kNone = 0;    // no file operation; a form that completes sets ACTION back to this
inline constexpr std::int16_t kAdd = 1;     // add the record buffer
inline constexpr std::int16_t kChange = 2;  // rewrite the current record
inline constexpr std::int16_t kDelete = 3;  // delete the current record, once confirmed
}  // namespace action
