#pragma once

#include <unicode/uchar.h>

namespace quillmap::agent {

// A letter or digit in the Unicode sense: the Alphabetic property, or the
// general category Nd, Nl or No.
inline bool is_letter_or_number(UChar32 c) {
  if (c < 0x80) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  }
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const auto category = u_charType(c);
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

// A lower-case letter: "a"-"z" or the Unicode Lowercase property.
inline bool is_lower_case(UChar32 c) {
  if (c < 0x80) return c >= 'a' && c <= 'z';
  return u_hasBinaryProperty(c, UCHAR_LOWERCASE);
}

}  // namespace quillmap::agent
