// Whole numbers as decimal text for the bars, prompts and messages, and typed text read
// back as a whole number for the command line and the prompts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/pstring.h"

namespace quire {

// The decimal digits of value, right-aligned with blanks in width columns;
// never cut.
PString NumberText(uint32_t value, int width);

// The decimal digits of value in groups of three: "16,800".
std::string WithThousands(uint64_t value);

// Which digits ReadWholeNumber takes: decimal only, or also "$" followed by
// hexadecimal digits.
enum class NumberDigits { kDecimal, kDecimalOrHex };

// Reads text as a whole number: leading blanks, an optional sign, then the
// digits, and nothing after them. nullopt when the text does not read as a
// number (an empty text, a sign alone, any other character). A magnitude
// beyond kWholeNumberLimit reads as kWholeNumberLimit, so that no digit
// string can overflow and every caller's range check refuses it.
inline constexpr long kWholeNumberLimit = 0xFFFFFF;
std::optional<long> ReadWholeNumber(std::string_view text, NumberDigits digits);

}  // namespace quire
