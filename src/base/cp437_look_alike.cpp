// Look-alikes in code page 437 for the characters it lacks.
#include "base/cp437_look_alike.h"

#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/cp437.h"
#include "base/unicode_text.h"

namespace quire {
namespace {

// Turns Unicode text into code page 437 bytes by asking a fixed order of sources for each
// character: printable ASCII as it is, the code page's own byte, the look-alike table, the base
// letter of an accented Latin letter, nothing for a combining mark, and at last "?". The first
// source that answers ends the search, so their order decides the result. The string form decodes
// UTF-8 and sends what is not printable ASCII through that same chain.
struct LookAlike {
  char32_t c;
  const char* bytes;  // code page 437; "" drops the character
};

// Typographic characters and their look-alikes, sorted by code point.
constexpr LookAlike kLookAlikes[] = {
    {0x00A0, " "},     {0x00A4, "?"},     {0x00A6, "|"},     {0x00A8, "\""},
    {0x00A9, "(C)"},   {0x00AD, ""},      {0x00AE, "(R)"},   {0x00AF, "-"},
    {0x00B3, "3"},     {0x00B4, "'"},     {0x00B8, ","},     {0x00B9, "1"},
    {0x00BE, "3/4"},   {0x00D7, "x"},     {0x02B9, "'"},     {0x02BA, "\""},
    {0x02BB, "'"},     {0x02BC, "'"},     {0x02C6, "^"},     {0x02C8, "'"},
    {0x02DC, "~"},     {0x2000, " "},     {0x2001, " "},     {0x2002, " "},
    {0x2003, " "},     {0x2004, " "},     {0x2005, " "},     {0x2006, " "},
    {0x2007, " "},     {0x2008, " "},     {0x2009, " "},     {0x200A, " "},
    {0x200B, ""},      {0x200C, ""},      {0x200D, ""},      {0x200E, ""},
    {0x200F, ""},      {0x2010, "-"},     {0x2011, "-"},     {0x2012, "-"},
    {0x2013, "-"},     {0x2014, "--"},    {0x2015, "--"},    {0x2016, "||"},
    {0x2018, "'"},     {0x2019, "'"},     {0x201A, ","},     {0x201B, "'"},
    {0x201C, "\""},    {0x201D, "\""},    {0x201E, "\""},    {0x201F, "\""},
    {0x2020, "+"},     {0x2021, "+"},     {0x2022, "\xF9"},  {0x2023, "\xF9"},
    {0x2024, "."},     {0x2025, ".."},    {0x2026, "..."},   {0x2027, "-"},
    {0x202A, ""},      {0x202B, ""},      {0x202C, ""},      {0x202D, ""},
    {0x202E, ""},      {0x202F, " "},     {0x2030, "%"},     {0x2032, "'"},
    {0x2033, "\""},    {0x2035, "`"},     {0x2039, "<"},     {0x203A, ">"},
    {0x2043, "-"},     {0x2044, "/"},     {0x205F, " "},     {0x2060, ""},
    {0x2066, ""},      {0x2067, ""},      {0x2068, ""},      {0x2069, ""},
    {0x2070, "0"},     {0x2074, "4"},     {0x2075, "5"},     {0x2076, "6"},
    {0x2077, "7"},     {0x2078, "8"},     {0x2079, "9"},     {0x2080, "0"},
    {0x2081, "1"},     {0x2082, "2"},     {0x2083, "3"},     {0x2084, "4"},
    {0x2085, "5"},     {0x2086, "6"},     {0x2087, "7"},     {0x2088, "8"},
    {0x2089, "9"},     {0x20AC, "EUR"},   {0x2122, "(TM)"},  {0x2150, "1/7"},
    {0x2151, "1/9"},   {0x2152, "1/10"},  {0x2153, "1/3"},   {0x2154, "2/3"},
    {0x2155, "1/5"},   {0x2156, "2/5"},   {0x2157, "3/5"},   {0x2158, "4/5"},
    {0x2159, "1/6"},   {0x215A, "5/6"},   {0x215B, "1/8"},   {0x215C, "3/8"},
    {0x215D, "5/8"},   {0x215E, "7/8"},   {0x2190, "<-"},    {0x2191, "^"},
    {0x2192, "->"},    {0x2193, "v"},     {0x2194, "<->"},   {0x21D0, "<="},
    {0x21D2, "=>"},    {0x21D4, "<=>"},   {0x2212, "-"},     {0x2215, "/"},
    {0x2217, "*"},     {0x223C, "~"},     {0x2260, "!="},    {0x2303, "^"},
    {0x25A1, "\xFE"},  {0x25AA, "\xFE"},  {0x25B2, "^"},     {0x25B6, ">"},
    {0x25BA, ">"},     {0x25BC, "v"},     {0x25C0, "<"},     {0x25C4, "<"},
    {0x25CB, "o"},     {0x25CF, "\xF9"},  {0x25E6, "o"},     {0x2605, "*"},
    {0x2606, "*"},     {0x2713, "v"},     {0x2714, "v"},     {0x2715, "x"},
    {0x2716, "x"},     {0x2717, "x"},     {0x2718, "x"},     {0x3000, " "},
    {0xFE0F, ""},      {0xFEFF, ""},      {0xFF5E, "~"},
};

// Base letters of the accented Latin letters U+00C0..U+017F, for the ones
// code page 437 does not hold.
constexpr char kLatinBase[] =
    "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYTsaaaaaaaceeeeiiiidnooooo/ouuuuyty"  // U+00C0
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIiIiJjKkkLlLlLl"   // U+0100
    "LlLlNnNnNnnNnOoOoOoOoRrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";  // U+013F

// Binary search over low up to but not including high, so kLookAlikes must stay sorted by code
// point: an entry out of order can be missed without any error. Null means no entry, which differs
// from an entry of "" that drops the character.
const char* FindLookAlike(char32_t c) {
  size_t low = 0;
  size_t high = sizeof kLookAlikes / sizeof kLookAlikes[0];
  while (low < high) {
    const size_t mid = (low + high) / 2;
    if (kLookAlikes[mid].c < c) {
      low = mid + 1;
    } else if (kLookAlikes[mid].c > c) {
      high = mid;
    } else {
      return kLookAlikes[mid].bytes;
    }
  }
  return nullptr;
}

bool CombiningMark(char32_t c) {
  // U+FE0F is left out of the last ranges because kLookAlikes already drops it.
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
         (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
         (c >= 0xFE00 && c <= 0xFE0E) || (c >= 0xFE20 && c <= 0xFE2F);
}

}  // namespace

void AppendCp437LookAlike(std::string& out, char32_t c) {
  if (c >= 32 && c < 127) {
    out.push_back(static_cast<char>(c));
    return;
  }
  // The no-break space has a byte (255), but a printer or a plain text
  // wants the blank.
  if (c >= 0x80 && c != 0x00A0) {
    // A byte below 128 here is a control glyph and falls through to the table: the bullet U+2022
    // is byte 7 in the code page and goes out as F9 instead. The section sign, byte 21, has no
    // look-alike and ends as "?".
    if (const std::optional<uint8_t> b = UnicodeToCp437(c); b && *b >= 128) {
      out.push_back(static_cast<char>(*b));
      return;
    }
  }
  // The test is on the pointer, not the text, so an empty entry such as U+200B returns here with
  // nothing added instead of reaching the "?".
  if (const char* bytes = FindLookAlike(c)) {
    out.append(bytes);
    return;
  }
  // sizeof counts the closing null, so the bound is 192 letters, U+00C0 to U+017F. U+0141 gives
  // index 129, the third letter of the last row, "L".
  if (c >= 0xC0 && c < 0xC0 + sizeof kLatinBase - 1) {
    out.push_back(kLatinBase[c - 0xC0]);
    return;
  }
  if (CombiningMark(c)) return;
  out.push_back('?');
}

// Tabs and line breaks count as controls and come out as "?", so text whose line breaks matter has
// to be split before the call.
std::string Cp437LookAlikeText(std::string_view utf8) {
  std::string out;
  // A first guess, not a bound: U+2152 is three bytes in UTF-8 but four here, "1/10".
  out.reserve(utf8.size());
  size_t pos = 0;
  while (pos < utf8.size()) {
    const auto b = static_cast<unsigned char>(utf8[pos]);
    if (b >= 32 && b < 127) {
      out.push_back(static_cast<char>(b));
      ++pos;
      continue;
    }
    char32_t c = 0;
    const size_t n = DecodeUtf8(utf8, pos, c);
    // Stepping over a single byte keeps the loop moving and lets decoding start again at the very
    // next one.
    if (n == 0) {
      out.push_back('?');
      ++pos;
      continue;
    }
    AppendCp437LookAlike(out, c);
    pos += n;
  }
  return out;
}

}  // namespace quire
