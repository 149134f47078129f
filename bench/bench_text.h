// Deterministic texts the benchmarks open in Quire and in less alike: words
// from a small vocabulary, prose-like numbered lines, and documents of a
// given length built of them.
#pragma once

#include <cstddef>
#include <sstream>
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

// A plain text of `lines` numbered lines of words.
inline std::string PlainDocument(int lines) {
  Words w;
  std::ostringstream text;
  for (int i = 1; i <= lines; ++i) text << "Line " << i << ": " << w.Next(4 + i % 7) << "\n";
  return text.str();
}

// A Markdown document of about `lines` lines: a title, a section every 400
// lines, paragraphs with emphasis, lists and code blocks.
inline std::string MarkdownDocument(int lines) {
  Words w;
  std::ostringstream md;
  md << "# A long document\n\n";
  int written = 2, section = 0;
  while (written < lines) {
    if (written / 400 >= section) {
      md << "## Section " << ++section << " " << w.Next(3) << "\n\n";
      written += 2;
    }
    const int kind = static_cast<int>((w.x >> 8) % 10);
    const int n = 3 + static_cast<int>((w.x >> 4) % 5);
    for (int i = 0; i < n; ++i) {
      if (kind < 6) md << w.Next(10) << (i % 4 == 3 ? " *" + w.Next(2) + "*" : "") << "\n";
      else if (kind < 8) md << "- " << w.Next(9) << "\n";
      else md << (i == 0 ? "```\n" : "") << "    code " << w.Next(4) << "\n" << (i == n - 1 ? "```\n" : "");
    }
    written += n + 1 + (kind >= 8 ? 2 : 0);
    md << "\n";
  }
  return md.str();
}

}  // namespace quire::bench
