// Grapheme clusters, widths, visible forms and case folding of UTF-8 text,
// on utf8proc's character properties and grapheme breaks.
#include "base/unicode_text.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cstring>


namespace quire {
namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

bool IsPrintableAscii(unsigned char b) { return b >= 0x20 && b < 0x7F; }
bool IsControlByte(unsigned char b) { return b < 0x20 || b == 0x7F; }

// The end of the run of printable ASCII bytes from pos, eight bytes at a
// time while they last.
std::size_t PrintableAsciiEnd(std::string_view text, std::size_t pos) {
  const char* p = text.data();
  const std::size_t n = text.size();
  while (pos + 8 <= n) {
    uint64_t w;
    std::memcpy(&w, p + pos, 8);
    const uint64_t del = w ^ (kOnes * 0x7F);
    const uint64_t high = w & kHighs;
    const uint64_t below_blank = (w - kOnes * 0x20) & ~w & kHighs;
    const uint64_t is_del = (del - kOnes) & ~del & kHighs;
    if (high | below_blank | is_del) break;
    pos += 8;
  }
  while (pos < n && IsPrintableAscii(static_cast<unsigned char>(text[pos]))) ++pos;
  return pos;
}

// The end of the printable ASCII bytes from pos that are each a cluster of
// one column: the run, less its last byte when a byte that is not ASCII
// follows, since a combining mark there joins it.
std::size_t AsciiClustersEnd(std::string_view text, std::size_t pos) {
  std::size_t end = PrintableAsciiEnd(text, pos);
  if (end > pos && end < text.size() && static_cast<unsigned char>(text[end]) >= 0x80) --end;
  return end;
}

// A code point's columns inside a cluster: format characters take none (the
// soft hyphen included, which utf8proc counts as 1).
int CodePointWidth(const utf8proc_property_t* p) {
  return p->category == UTF8PROC_CATEGORY_CF ? 0 : p->charwidth;
}

// No glyph and no column of its own.
bool IsInvisible(const utf8proc_property_t* p) {
  return (p->category == UTF8PROC_CATEGORY_CF || p->ignorable) && CodePointWidth(p) == 0;
}

bool IsMark(const utf8proc_property_t* p) {
  return p->category == UTF8PROC_CATEGORY_MN || p->category == UTF8PROC_CATEGORY_MC ||
         p->category == UTF8PROC_CATEGORY_ME;
}

// Shown as an escape: C1 controls and the line and paragraph separators,
// which terminals may take as line ends.
bool IsEscaped(char32_t c, const utf8proc_property_t* p) {
  return (c >= 0x80 && c < 0xA0) || p->category == UTF8PROC_CATEGORY_ZL ||
         p->category == UTF8PROC_CATEGORY_ZP;
}

constexpr char kHex[] = "0123456789ABCDEF";

std::size_t NextTabStop(std::size_t column, int tab_size) {
  const std::size_t t = static_cast<std::size_t>(std::max(tab_size, 1));
  return (column / t + 1) * t;
}

constexpr std::array<char, 128> LowerAscii() {
  std::array<char, 128> t{};
  for (int b = 0; b < 128; ++b) t[b] = static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
  return t;
}
constexpr std::array<char, 128> kLowerAscii = LowerAscii();

// The full case folding of one character in UTF-8; length 0 when it folds
// to itself. It expands when it is not one character of the original's
// length. No folding is longer than three characters.
struct CharacterFold {
  uint8_t length = 0;
  bool expands = false;
  char bytes[12] = {};
};

CharacterFold FoldCharacter(char32_t c) {
  CharacterFold f;
  const auto cp = static_cast<utf8proc_int32_t>(c);
  if (utf8proc_get_property(cp)->casefold_seqindex == UINT16_MAX) return f;
  utf8proc_int32_t folded[3];
  const utf8proc_ssize_t count = utf8proc_decompose_char(cp, folded, 3, UTF8PROC_CASEFOLD, nullptr);
  if (count <= 0 || count > 3) return f;
  for (utf8proc_ssize_t i = 0; i < count; ++i) {
    f.length = static_cast<uint8_t>(
        f.length + utf8proc_encode_char(folded[i], reinterpret_cast<utf8proc_uint8_t*>(f.bytes + f.length)));
  }
  const std::size_t original_length = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  f.expands = count != 1 || f.length != original_length;
  return f;
}

// The foldings of the two-byte characters (80h to 7FFh: Latin, Greek,
// Cyrillic, Armenian, Hebrew, Arabic), made once: looked up in the table,
// not in the character properties, for each character.
const std::array<CharacterFold, 0x780>& TwoByteFolds() {
  static const std::array<CharacterFold, 0x780> table = [] {
    std::array<CharacterFold, 0x780> t{};
    for (char32_t c = 0x80; c < 0x800; ++c) {
      CharacterFold f = FoldCharacter(c);
      if (f.length == 0) {
        f.length = 2;
        f.bytes[0] = static_cast<char>(0xC0 | (c >> 6));
        f.bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
      }
      t[c - 0x80] = f;
    }
    return t;
  }();
  return table;
}

}  // namespace

std::size_t DecodeUtf8(std::string_view text, std::size_t pos, char32_t& c) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data()) + pos;
  const std::size_t left = text.size() - pos;
  const unsigned char b0 = s[0];
  if (b0 < 0x80) {
    c = b0;
    return 1;
  }
  // Continuation bytes and the overlong leads C0h and C1h start nothing;
  // F5h and above would lead past 10FFFFh.
  if (b0 < 0xC2 || b0 > 0xF4) return 0;
  const auto cont = [](unsigned char b) { return (b & 0xC0) == 0x80; };
  if (b0 < 0xE0) {
    if (left < 2 || !cont(s[1])) return 0;
    c = (char32_t{b0} & 0x1F) << 6 | (s[1] & 0x3F);
    return 2;
  }
  // The second byte's range rules out overlong forms (E0h, F0h), surrogates
  // (EDh) and code points past 10FFFFh (F4h).
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 == 0xE0) lo = 0xA0;
  if (b0 == 0xED) hi = 0x9F;
  if (b0 == 0xF0) lo = 0x90;
  if (b0 == 0xF4) hi = 0x8F;
  if (left < 2 || s[1] < lo || s[1] > hi) return 0;
  if (b0 < 0xF0) {
    if (left < 3 || !cont(s[2])) return 0;
    c = (char32_t{b0} & 0x0F) << 12 | char32_t{s[1] & 0x3Fu} << 6 | (s[2] & 0x3F);
    return 3;
  }
  if (left < 4 || !cont(s[2]) || !cont(s[3])) return 0;
  c = (char32_t{b0} & 0x07) << 18 | char32_t{s[1] & 0x3Fu} << 12 | char32_t{s[2] & 0x3Fu} << 6 |
      (s[3] & 0x3F);
  return 4;
}

bool IsValidUtf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // ASCII eight bytes at a time.
    if (pos + 8 <= text.size()) {
      uint64_t w;
      std::memcpy(&w, text.data() + pos, 8);
      if ((w & kHighs) == 0) {
        pos += 8;
        continue;
      }
    }
    char32_t c;
    const std::size_t length = DecodeUtf8(text, pos, c);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

bool IsCapitalLetter(char32_t c) {
  if (c > 0x10FFFF) return false;
  const utf8proc_category_t category = utf8proc_category(static_cast<utf8proc_int32_t>(c));
  return category == UTF8PROC_CATEGORY_LU || category == UTF8PROC_CATEGORY_LT;
}

bool IsPrintableAscii(std::string_view text) {
  size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    uint64_t w;
    std::memcpy(&w, text.data() + at, 8);
    if (!IsPrintableAsciiWord(w)) return false;
  }
  for (; at < text.size(); ++at) {
    const auto b = static_cast<unsigned char>(text[at]);
    if (b < 0x20 || b >= 0x7F) return false;
  }
  return true;
}

bool ClusterWalker::Next(Cluster& c) {
  const std::size_t n = text_.size();
  if (pos_ >= n) return false;
  const auto* s = reinterpret_cast<const unsigned char*>(text_.data());
  const std::size_t begin = pos_;
  const unsigned char b = s[begin];
  c.begin = begin;
  const auto single = [&](ClusterKind kind, int width) {
    c.end = pos_ = begin + 1;
    c.kind = kind;
    c.width = width;
    return true;
  };
  if (b == '\t') return single(ClusterKind::kTab, 0);
  if (IsControlByte(b)) return single(ClusterKind::kControl, kControlWidth);
  // Printable ASCII followed by ASCII (or nothing) is a cluster alone: only
  // a character that is not ASCII could join it.
  if (b < 0x80 && (begin + 1 == n || s[begin + 1] < 0x80)) return single(ClusterKind::kText, 1);

  char32_t first;
  const std::size_t first_length = DecodeUtf8(text_, begin, first);
  if (first_length == 0) return single(ClusterKind::kInvalid, kInvalidWidth);
  const utf8proc_property_t* p = utf8proc_get_property(static_cast<utf8proc_int32_t>(first));
  std::size_t pos = begin + first_length;
  if (IsEscaped(first, p)) {
    c.end = pos_ = pos;
    c.kind = ClusterKind::kEscape;
    c.width = kEscapeWidth;
    return true;
  }
  int width = CodePointWidth(p);
  bool invisible = IsInvisible(p);
  const bool starts_with_mark = IsMark(p) && !p->ignorable;
  bool emoji_presentation = false;
  utf8proc_int32_t state = 0;
  auto previous = static_cast<utf8proc_int32_t>(first);
  bool previous_prepends = p->boundclass == UTF8PROC_BOUNDCLASS_PREPEND;
  while (pos < n) {
    const unsigned char next_byte = s[pos];
    // Controls and bytes that are not characters stand alone; printable
    // ASCII joins only a prepending character (such as U+0600).
    if (IsControlByte(next_byte)) break;
    if (next_byte < 0x80 && !previous_prepends) break;
    char32_t next;
    const std::size_t length = DecodeUtf8(text_, pos, next);
    if (length == 0) break;
    const auto cp = static_cast<utf8proc_int32_t>(next);
    if (utf8proc_grapheme_break_stateful(previous, cp, &state)) break;
    const utf8proc_property_t* np = utf8proc_get_property(cp);
    width += CodePointWidth(np);
    invisible = invisible && IsInvisible(np);
    emoji_presentation = emoji_presentation || next == 0xFE0F;
    previous_prepends = np->boundclass == UTF8PROC_BOUNDCLASS_PREPEND;
    previous = cp;
    pos += length;
  }
  c.end = pos_ = pos;
  if (invisible) {
    c.kind = ClusterKind::kHidden;
    c.width = 0;
  } else if (starts_with_mark || width == 0) {
    c.kind = ClusterKind::kLoneMark;
    c.width = std::clamp(width, 1, 2);
  } else {
    c.kind = ClusterKind::kText;
    c.width = std::min(width, 2);
    if (emoji_presentation) c.width = 2;
  }
  return true;
}

void AppendShown(std::string& out, std::string_view text, const Cluster& c) {
  const auto b = static_cast<unsigned char>(text[c.begin]);
  switch (c.kind) {
    case ClusterKind::kText:
      out.append(text.data() + c.begin, c.end - c.begin);
      break;
    case ClusterKind::kTab:
    case ClusterKind::kHidden:
      break;
    case ClusterKind::kControl:
      out.push_back('^');
      out.push_back(static_cast<char>(b ^ 0x40));
      break;
    case ClusterKind::kInvalid:
      out.append("\\x");
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 15]);
      break;
    case ClusterKind::kEscape: {
      char32_t cp = 0;
      DecodeUtf8(text, c.begin, cp);
      out.append("\\u");
      for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(cp >> shift) & 15]);
      break;
    }
    case ClusterKind::kLoneMark:
      out.append(kDottedCircle);
      out.append(text.data() + c.begin, c.end - c.begin);
      break;
  }
}

std::size_t TextWidth(std::string_view text, int tab_size) {
  std::size_t column = 0;
  std::size_t pos = 0;
  Cluster c;
  while (pos < text.size()) {
    const std::size_t ascii_end = AsciiClustersEnd(text, pos);
    column += ascii_end - pos;
    pos = ascii_end;
    if (pos == text.size()) break;
    ClusterWalker walker(text, pos);
    walker.Next(c);
    column = c.kind == ClusterKind::kTab ? NextTabStop(column, tab_size) : column + c.width;
    pos = c.end;
  }
  return column;
}

ColumnCut CutAtColumn(std::string_view text, std::size_t cut, int tab_size) {
  std::size_t column = 0;
  std::size_t pos = 0;
  Cluster c;
  while (pos < text.size() && column < cut) {
    const std::size_t ascii_end = std::min(AsciiClustersEnd(text, pos), pos + (cut - column));
    column += ascii_end - pos;
    pos = ascii_end;
    if (pos == text.size() || column == cut) break;
    ClusterWalker walker(text, pos);
    walker.Next(c);
    const std::size_t next =
        c.kind == ClusterKind::kTab ? NextTabStop(column, tab_size) : column + c.width;
    if (next > cut) return {pos, column, true, c.end, next};
    column = next;
    pos = c.end;
  }
  return {pos, column, false, pos, column};
}

void FoldedText::Fold(std::string_view text) {
  text_.clear();
  expansions_.clear();
  original_size_ = text.size();
  const std::size_t n = text.size();
  std::size_t pos = 0;
  while (pos < n) {
    // A run of ASCII folds byte for byte, eight at a time while it lasts:
    // 20h is added to each byte from 'A' to 'Z'.
    std::size_t end = pos;
    for (uint64_t w; end + 8 <= n; end += 8) {
      std::memcpy(&w, text.data() + end, 8);
      if (w & kHighs) break;
    }
    while (end < n && static_cast<unsigned char>(text[end]) < 0x80) ++end;
    if (end > pos) {
      const std::size_t at = text_.size();
      text_.resize(at + (end - pos));
      char* out = text_.data() + at;
      std::size_t i = pos;
      for (; i + 8 <= end; i += 8, out += 8) {
        uint64_t w;
        std::memcpy(&w, text.data() + i, 8);
        const uint64_t at_least_a = w + kOnes * (0x80 - 'A');
        const uint64_t past_z = w + kOnes * (0x7F - 'Z');
        w |= ((at_least_a & ~past_z) & kHighs) >> 2;
        std::memcpy(out, &w, 8);
      }
      for (; i < end; ++i) *out++ = kLowerAscii[static_cast<unsigned char>(text[i])];
      pos = end;
      if (pos == n) break;
    }
    char32_t cp;
    const std::size_t length = DecodeUtf8(text, pos, cp);
    if (length == 0) {
      text_.push_back(text[pos++]);
      continue;
    }
    const std::size_t at = text_.size();
    bool expands = false;
    if (length == 2) {
      const CharacterFold& f = TwoByteFolds()[cp - 0x80];
      text_.append(f.bytes, f.length);
      expands = f.expands;
    } else {
      const CharacterFold f = FoldCharacter(cp);
      if (f.length == 0) text_.append(text.data() + pos, length);
      else text_.append(f.bytes, f.length);
      expands = f.expands;
    }
    if (expands) expansions_.push_back({at, text_.size(), pos, pos + length});
    pos += length;
  }
}

FoldedText::Range FoldedText::ToOriginal(std::size_t begin, std::size_t end) const {
  Range r;
  // The last expansion that starts at or before begin.
  auto it = std::upper_bound(expansions_.begin(), expansions_.end(), begin,
                             [](std::size_t v, const Expansion& e) { return v < e.folded; });
  if (it == expansions_.begin()) {
    r.begin = begin;
  } else {
    const Expansion& e = *std::prev(it);
    if (begin < e.folded_end) {
      r.begin = e.original;
      r.whole_characters = begin == e.folded;
    } else {
      r.begin = begin - e.folded_end + e.original_end;
    }
  }
  // The last expansion that starts before end.
  it = std::lower_bound(expansions_.begin(), expansions_.end(), end,
                        [](const Expansion& e, std::size_t v) { return e.folded < v; });
  if (it == expansions_.begin()) {
    r.end = end;
  } else {
    const Expansion& e = *std::prev(it);
    if (end < e.folded_end) {
      r.end = e.original_end;
      r.whole_characters = false;
    } else {
      r.end = end - e.folded_end + e.original_end;
    }
  }
  return r;
}

std::size_t FoldedText::ToFolded(std::size_t original) const {
  // The last expansion whose character starts before `original`.
  auto it = std::lower_bound(expansions_.begin(), expansions_.end(), original,
                             [](const Expansion& e, std::size_t v) { return e.original < v; });
  if (it == expansions_.begin()) return original;
  const Expansion& e = *std::prev(it);
  if (original < e.original_end) return e.folded_end;
  return original - e.original_end + e.folded_end;
}

}  // namespace quire
