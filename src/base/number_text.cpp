// Decimal text of whole numbers and the reading of typed whole numbers.
#include "base/number_text.h"

namespace quire {

namespace {

// Writes whole numbers as decimal text, padded with blanks or grouped by commas, and reads typed
// ones with an optional sign and, where allowed, a $ for hexadecimal. A character without a digit
// value (-1) rejects the whole text.
int DigitValue(char ch, int base) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (base == 16 && ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (base == 16 && ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

}  // namespace

PString NumberText(uint32_t value, int width) {
  // Ten places fit the largest value, 4294967295. Digits are stored last first: 42 at width 5
  // gives three blanks, then 4 and 2.
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  PString out;
  out.AppendRepeated(' ', width - n);
  while (n > 0) out.push_back(static_cast<uint8_t>(digits[--n]));
  return out;
}

std::string WithThousands(uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // 1234567 gets its commas at i = 1 and i = 4, where six and three digits remain.
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

std::optional<long> ReadWholeNumber(std::string_view text, NumberDigits digits) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int base = 10;
  if (digits == NumberDigits::kDecimalOrHex && i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == text.size()) return std::nullopt;
  long n = 0;
  for (; i < text.size(); ++i) {
    const int d = DigitValue(text[i], base);
    if (d < 0) return std::nullopt;
    n = n * base + d;
    // Clamping at every step keeps long input from growing n further, while later characters are
    // still checked.
    if (n > kWholeNumberLimit) n = kWholeNumberLimit;
  }
  return negative ? -n : n;
}

}  // namespace quire
