// Deterministic texts the benchmarks open in Quire and in less alike: words
// from a small vocabulary, and prose-like numbered lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quire::bench {

// Words from a vocabulary of a document's kind, in a fixed sequence.
struct Words {
  unsigned x = 12345;
  std::string Next(int n) {
    static const char* kWords[] = {"the", "reader", "page", "line", "screen", "section",
                                   "manuscript", "of", "and", "a", "terminal", "key",
                                   "document", "text", "opens", "every", "search", "menu"};
    std::string s;
    for (int i = 0; i < n; ++i) {
      x = x * 1103515245u + 12345u;
      if (i > 0) s += ' ';
      s += kWords[(x >> 16) % 18];
    }
    return s;
  }
};

// Line n of a prose-like text of `lines` lines: 20 to 76 bytes of words
// behind "Line n:", every 9th line empty, the last line `last`.
inline std::string ProseLine(int n, int lines, std::string_view last) {
  static const char* kWords[] = {"manuscript", "reader", "page", "line", "screen", "section",
                                 "the",        "of",     "and",  "a",    "terminal", "key"};
  if (n == lines) return std::string(last);
  if (n % 9 == 0) return "";
  unsigned x = static_cast<unsigned>(n) * 2654435761u;
  const size_t length = 20 + (x >> 9) % 57;
  std::string s = "Line " + std::to_string(n) + ":";
  while (s.size() < length) {
    x = x * 1103515245u + 12345u;
    s += " ";
    s += kWords[(x >> 16) % 12];
  }
  return s.substr(0, length);
}

}  // namespace quire::bench
