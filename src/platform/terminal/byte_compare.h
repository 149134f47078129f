// Where two runs of bytes first and last differ, compared a word at a time:
// rows of cells are compared before anything is done cell by cell, and most
// of a changed row is often as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quire::platform::terminal {

// The first byte where a and b differ, n when none.
inline size_t FirstDifferentByte(const void* a_bytes, const void* b_bytes, size_t n) {
  const auto* a = static_cast<const uint8_t*>(a_bytes);
  const auto* b = static_cast<const uint8_t*>(b_bytes);
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    if (std::memcmp(a + i, b + i, 32) != 0) break;
  }
  for (; i + 8 <= n; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) break;
  }
  for (; i < n; ++i) {
    if (a[i] != b[i]) return i;
  }
  return n;
}

// The last byte where a and b differ, n when none.
inline size_t LastDifferentByte(const void* a_bytes, const void* b_bytes, size_t n) {
  const auto* a = static_cast<const uint8_t*>(a_bytes);
  const auto* b = static_cast<const uint8_t*>(b_bytes);
  size_t i = n;
  for (; i >= 32; i -= 32) {
    if (std::memcmp(a + i - 32, b + i - 32, 32) != 0) break;
  }
  for (; i >= 8; i -= 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i - 8, 8);
    std::memcpy(&y, b + i - 8, 8);
    if (x != y) break;
  }
  while (i > 0) {
    --i;
    if (a[i] != b[i]) return i;
  }
  return n;
}

}  // namespace quire::platform::terminal
