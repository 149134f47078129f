// Formats by name and content together.
#include "import/content_format.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#endif
#if defined(__x86_64__)
// The C library's header spells its boolean as C does, which clang takes
// only in C.
#if defined(__clang__)
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#else
#include <sys/platform/x86.h>
#endif
#endif

#include "base/unicode_text.h"

namespace quire::import {
namespace {

// Calls f(line) for each line of text (without its line end) until f
// returns false.
template <typename F>
void ForEachLine(std::string_view text, F&& f) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!f(line)) return;
    start = end + 1;
  }
}

bool HasOverstrike(std::string_view text) {
  // From one backspace to the next (a text has few or none).
  for (size_t i = text.find('\b', 1); i != std::string_view::npos && i + 1 < text.size();
       i = text.find('\b', i + 1))
    if (text[i - 1] != '\b' && text[i + 1] != '\b') return true;
  return false;
}

// The first line that is not empty begins with "NAME(N)" and ends with it,
// as a formatter lays a page's header out ("LS(1) ... LS(1)").
bool HasPageHeader(std::string_view text) {
  std::string_view line;
  ForEachLine(text, [&](std::string_view l) {
    line = l;
    return l.find_first_not_of(" \t") == std::string_view::npos;
  });
  while (line.ends_with(' ')) line.remove_suffix(1);
  const size_t space = line.find(' ');
  if (space == std::string_view::npos || space < 4) return false;
  const std::string_view name = line.substr(0, space);
  const size_t open = name.find('(');
  if (open == std::string_view::npos || open == 0 || !name.ends_with(')')) return false;
  if (name[open + 1] < '0' || name[open + 1] > '9') return false;
  return line.size() > name.size() * 2 && line.ends_with(name);
}

// A line that starts with SGR bold and whose text, sequences left out, is
// capitals and blanks only: a heading as a formatter sets it in colour.
bool HasBoldCapitalHeading(std::string_view text) {
  bool found = false;
  ForEachLine(text, [&](std::string_view line) {
    if (!(line.starts_with("\x1b[1m") || line.starts_with("\x1b[1;"))) return true;
    bool capital = false, other = false;
    for (size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      if (c == '\x1b') {
        while (i < line.size() && !(line[i] >= '@' && line[i] <= '~' && line[i] != '[')) ++i;
        continue;
      }
      if (c >= 'A' && c <= 'Z') capital = true;
      else if (c != ' ') other = true;
    }
    found = capital && !other;
    return !found;
  });
  return found;
}

// Markdown's syntax, clear enough to tell it without a name.
bool LooksLikeMarkdown(std::string_view text) {
  bool heading = false, fence = false, list = false, link = false;
  ForEachLine(text, [&](std::string_view line) {
    std::string_view t = line;
    size_t indent = 0;
    while (indent < t.size() && indent < 4 && t[indent] == ' ') ++indent;
    if (indent < 4) {
      t.remove_prefix(indent);
      size_t hashes = 0;
      while (hashes < t.size() && t[hashes] == '#') ++hashes;
      if (hashes >= 1 && hashes <= 6 && (hashes == t.size() || t[hashes] == ' ')) heading = true;
      if (t.starts_with("```") || t.starts_with("~~~")) fence = true;
      if (t.size() >= 2 && (t[0] == '-' || t[0] == '*' || t[0] == '+') && t[1] == ' ') list = true;
      size_t digits = 0;
      while (digits < t.size() && t[digits] >= '0' && t[digits] <= '9') ++digits;
      if (digits > 0 && digits <= 9 && t.substr(digits).starts_with(". ")) list = true;
      if (t.starts_with("[") && t.find("]: ") != std::string_view::npos) link = true;
    }
    const size_t close = line.find("](");
    if (close != std::string_view::npos && line.rfind('[', close) != std::string_view::npos &&
        line.find(')', close) != std::string_view::npos)
      link = true;
    return true;
  });
  return heading && (int(fence) + int(list) + int(link)) >= 2;
}

bool HasSgr(std::string_view text) {
  for (size_t at = text.find("\x1b["); at != std::string_view::npos;
       at = text.find("\x1b[", at + 2)) {
    size_t j = at + 2;
    while (j < text.size() && ((text[j] >= '0' && text[j] <= '9') || text[j] == ';')) ++j;
    if (j < text.size() && text[j] == 'm') return true;
  }
  return false;
}

#if defined(__x86_64__)
// The 16-byte count below, 32 bytes at a time on a machine with AVX2 (the
// first 64 KB of every text are looked at so before its first screen): adds
// the odd bytes of the whole 32-byte pieces from *at on and moves *at past
// them; *high tells whether any of them has its top bit.
__attribute__((target("avx2"))) size_t CountOddBytesAvx2(std::span<const uint8_t> first,
                                                         size_t* at, bool* high) {
  const __m256i space = _mm256_set1_epi8(0x20), del = _mm256_set1_epi8(0x7f);
  const __m256i tab = _mm256_set1_epi8('\t'), lf = _mm256_set1_epi8('\n');
  const __m256i cr = _mm256_set1_epi8('\r'), ff = _mm256_set1_epi8('\f');
  const __m256i bs = _mm256_set1_epi8('\b'), esc = _mm256_set1_epi8('\x1b');
  const __m256i zero = _mm256_setzero_si256();
  size_t odd = 0;
  size_t i = *at;
  int tops = 0;
  while (i + 32 <= first.size()) {
    __m256i counts = zero;
    for (int round = 0; round < 255 && i + 32 <= first.size(); ++round, i += 32) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first.data() + i));
      tops |= _mm256_movemask_epi8(v);
      const __m256i allowed = _mm256_or_si256(
          _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, tab), _mm256_cmpeq_epi8(v, lf)),
                          _mm256_or_si256(_mm256_cmpeq_epi8(v, cr), _mm256_cmpeq_epi8(v, ff))),
          _mm256_or_si256(_mm256_cmpeq_epi8(v, bs), _mm256_cmpeq_epi8(v, esc)));
      const __m256i odd_bytes = _mm256_or_si256(
          _mm256_andnot_si256(allowed, _mm256_cmpgt_epi8(space, v)), _mm256_cmpeq_epi8(v, del));
      counts = _mm256_sub_epi8(counts, odd_bytes);
    }
    const __m256i sums = _mm256_sad_epu8(counts, zero);
    odd += static_cast<size_t>(_mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) +
                               _mm256_extract_epi64(sums, 2) + _mm256_extract_epi64(sums, 3));
  }
  *at = i;
  *high = *high || tops != 0;
  return odd;
}
#endif

}  // namespace

Format FormatByContent(std::string_view name, std::span<const uint8_t> first) {
  first = first.first(std::min(first.size(), kFormatBlock));
  std::string_view text(reinterpret_cast<const char*>(first.data()), first.size());
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const std::string_view ext = FileExtension(name);
  if (EqualsIgnoringCase(ext, "md") || EqualsIgnoringCase(ext, "markdown")) return Format::kMarkdown;
  // Images, Quire sources and anything the old rules tell by name.
  const Format old = DetectFormat(EqualsIgnoringCase(ext, "qsrc") || EqualsIgnoringCase(ext, "img")
                                      ? name
                                      : std::string_view(),
                                  first);
  if (old == Format::kImage || old == Format::kQuireSource) return old;
  if (HasOverstrike(text) || HasPageHeader(text)) return Format::kManualPage;
  if (HasSgr(text) && HasBoldCapitalHeading(text)) return Format::kManualPage;
  if (name.empty() && LooksLikeMarkdown(text)) return Format::kMarkdown;
  return Format::kPlainText;
}

bool LooksBinary(std::span<const uint8_t> first) {
  first = first.first(std::min(first.size(), kFormatBlock));
  if (first.empty()) return false;
  if (std::memchr(first.data(), 0, first.size()) != nullptr) return true;
  const std::string_view text(reinterpret_cast<const char*>(first.data()), first.size());
  // The bytes below 0x80 that are no text: controls other than tab, line
  // ends, form feed, backspace and escape, and DEL.
  static constexpr auto kOddAscii = [] {
    std::array<uint8_t, 0x80> odd{};
    for (int b = 0; b < 0x20; ++b) odd[b] = 1;
    for (const char b : {'\t', '\n', '\r', '\f', '\b', '\x1b'}) odd[static_cast<uint8_t>(b)] = 0;
    odd[0x7f] = 1;
    return odd;
  }();
  // Most texts are ASCII: one pass the compiler makes vector compares of
  // counts their odd bytes and tells whether any byte has its top bit; only
  // a text that has one is read character by character.
  const auto odd_byte = [](uint8_t b) -> size_t {
    return static_cast<size_t>(((b < 0x20) & (b != '\t') & (b != '\n') & (b != '\r') &
                                (b != '\f') & (b != '\b') & (b != '\x1b')) |
                               (b == 0x7f));
  };
  size_t odd_ascii = 0;
  uint8_t tops = 0;   // the bytes read one by one, or-ed
  bool high = false;  // a byte with its top bit among the sixteens
  size_t at = 0;
#if defined(__x86_64__)
  // Asked of the C library, which knows the processor from its start: the
  // compiler's own check would identify the processor again at every start,
  // and each identifying instruction costs microseconds under a hypervisor.
  if (CPU_FEATURE_ACTIVE(AVX2)) odd_ascii += CountOddBytesAvx2(first, &at, &high);
#endif
#if defined(__SSE2__)
  // Sixteen bytes at a time. A byte with its top bit compares as negative,
  // so below 0x20, and is miscounted; but any such byte sends the text to
  // the reading character by character below, which counts afresh.
  const __m128i space = _mm_set1_epi8(0x20), del = _mm_set1_epi8(0x7f);
  const __m128i tab = _mm_set1_epi8('\t'), lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
  const __m128i ff = _mm_set1_epi8('\f'), bs = _mm_set1_epi8('\b'), esc = _mm_set1_epi8('\x1b');
  const __m128i zero = _mm_setzero_si128();
  while (at + 16 <= first.size()) {
    // Each lane counts its odd bytes (an odd byte's mask is -1) for at
    // most 255 rounds, then the lanes are summed.
    __m128i counts = zero;
    for (int round = 0; round < 255 && at + 16 <= first.size(); ++round, at += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first.data() + at));
      high |= _mm_movemask_epi8(v) != 0;
      const __m128i allowed = _mm_or_si128(
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, lf)),
                       _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, ff))),
          _mm_or_si128(_mm_cmpeq_epi8(v, bs), _mm_cmpeq_epi8(v, esc)));
      const __m128i odd = _mm_or_si128(_mm_andnot_si128(allowed, _mm_cmplt_epi8(v, space)),
                                       _mm_cmpeq_epi8(v, del));
      counts = _mm_sub_epi8(counts, odd);
    }
    const __m128i sums = _mm_sad_epu8(counts, zero);
    odd_ascii += static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  }
#endif
  for (; at < first.size(); ++at) {
    odd_ascii += odd_byte(first[at]);
    tops |= first[at];
  }
  if (!high && (tops & 0x80) == 0) return odd_ascii * 3 > text.size();
  size_t odd = 0;
  for (size_t pos = 0; pos < text.size();) {
    if (text.size() - pos >= 8) {
      uint64_t w = 0;
      std::memcpy(&w, text.data() + pos, 8);
      if (IsPrintableAsciiWord(w)) {  // eight at once
        pos += 8;
        continue;
      }
    }
    const unsigned char b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) {
      odd += kOddAscii[b];
      ++pos;
      continue;
    }
    char32_t c = 0;
    const size_t n = DecodeUtf8(text, pos, c);
    if (n == 0) {
      // The last bytes of the block may be a character cut short.
      if (text.size() - pos >= 4) ++odd;
      ++pos;
    } else {
      pos += n;
    }
  }
  return odd * 3 > text.size();
}

}  // namespace quire::import
