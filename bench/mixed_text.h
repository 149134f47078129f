// A 16,000-line UTF-8 text of mixed scripts for the benchmarks of the
// Unicode text layer and the search engine: English prose with words of
// Cyrillic, Greek, German, CJK, Hangul, Hebrew and Arabic among it, emoji
// with skin tones, ZWJ sequences and flags, decomposed accents and a tab now
// and then; lines of 40 to 90 columns. The same text on every run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quire::bench {

inline std::vector<std::string> MixedText(int line_count = 16000) {
  static const char* const kEnglish[] = {
      "the", "of", "and", "program", "free", "software", "licence", "warranty", "copy",
      "modify", "distribute", "terms", "conditions", "source", "code", "work", "covered",
      "permission", "notice", "without", "any", "version", "public", "general", "this"};
  static const char* const kOther[] = {
      "Привет", "мир", "документ", "ПОИСК", "Καλημέρα", "κόσμε", "ΣΟΦΙΑ", "Straße", "Größe",
      "日本語", "文字", "中文", "한국어", "안녕하세요", "שלום", "مرحبا", "café", "naïve",
      "cafe\u0301", "Ελλα\u0301δα", "~/src", "😀", "👍🏽", "👨\u200D👩\u200D👧", "🇺🇦", "❤\uFE0F"};
  uint32_t seed = 2024;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(line_count));
  for (int n = 0; n < line_count; ++n) {
    std::string line;
    const std::size_t target = 40 + next() % 50;
    while (line.size() < target) {
      if (!line.empty()) line += next() % 40 == 0 ? "\t" : " ";
      if (next() % 4 == 0) line += kOther[next() % (sizeof kOther / sizeof *kOther)];
      else line += kEnglish[next() % (sizeof kEnglish / sizeof *kEnglish)];
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

inline int64_t TotalBytes(const std::vector<std::string>& lines) {
  int64_t bytes = 0;
  for (const std::string& line : lines) bytes += static_cast<int64_t>(line.size());
  return bytes;
}

// 16,000 source lines: a heading every 40 lines, paragraphs of four lines,
// a list, a quote, a code block and a table among them.
inline std::string MixedMarkdown() {
  std::string text;
  int n = 0;
  for (const std::string& line : MixedText()) {
    switch (n++ % 40) {
      case 0: text += "## " + line + "\n"; break;
      case 1: case 6: case 11: case 16: case 26: case 31: text += "\n"; break;
      case 12: case 13: case 14: text += "- **" + line.substr(0, 8) + "** " + line + "\n"; break;
      case 17: case 18: text += "> " + line + "\n"; break;
      case 21: text += "\n```\n"; break;
      case 24: text += "```\n\n"; break;
      case 27: text += "| a | b |\n"; break;
      case 28: text += "|---|---|\n"; break;
      case 29: case 30: text += "| *" + line.substr(0, 10) + "* | `" + line.substr(10, 10) + "` |\n"; break;
      default: text += line + "\n"; break;
    }
  }
  return text;
}

}  // namespace quire::bench
