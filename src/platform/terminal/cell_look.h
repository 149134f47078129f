// How the terminal shows a screen cell: the glyph of each code page 437 byte,
// the colours and styles of each attribute byte for the terminal's colour
// depth, the cursor shape, and the transcript text of the normal screen.
// Pure functions, so that they can be tested without a terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quire::platform::terminal {

// What the terminal can show.
enum class ColourDepth : uint8_t {
  kMonochrome,  // NO_COLOR, or no colours: normal, bright, underline, reverse
  k8,           // eight ANSI colours: bright foregrounds in bold
  k16,          // sixteen ANSI colours
  k256,         // the VGA palette through the 256-colour indices
};

// NO_COLOR set (and not empty) or no colours: monochrome.
ColourDepth ChooseDepth(const char* no_color, bool has_colours, int colours);

// The appearance of one attribute byte. Colours are terminal colour numbers,
// -1 for the terminal's own (monochrome).
struct CellLook {
  int16_t fg = -1;
  int16_t bg = -1;
  bool bold = false;
  bool underline = false;
  bool reverse = false;
  bool blink = false;
  bool invisible = false;  // drawn as a blank
  friend bool operator==(const CellLook&, const CellLook&) = default;
};

// Attribute bit 7 means blinking while `blink` is true, a bright background
// otherwise. Monochrome follows the monochrome adapter's rules: 00h, 08h,
// 80h and 88h invisible, background 7 with foreground 0 reverse, foreground
// 1 underline, bit 3 bright.
CellLook LookOfAttr(uint8_t attr, ColourDepth depth, bool blink);

// The terminal colour of PC colour 0..15 at a depth (ANSI order differs:
// PC 1 is blue, ANSI 1 red). At k8 only 0..7 are distinct.
int16_t TerminalColour(uint8_t pc_colour, ColourDepth depth);

// An extended colour of a text cell (platform's kColourDefault,
// kColourIndexed | n, kColourRgb | 0xRRGGBB) as a presenter colour at a
// depth: -1 for the terminal's own; an RGB colour itself where the terminal
// has direct colour, else the nearest of the 256-colour table (cube and grey
// ramp), of the 16 or of the 8 ANSI colours; -1 at every kind when
// monochrome (NO_COLOR: the colours go). kNoColour for 0 (the attribute's).
inline constexpr int32_t kNoColour = -2;
int32_t ExtendedColour(uint32_t colour, ColourDepth depth, bool direct);

// Whether the terminal takes 24-bit colours: the terminfo flag RGB or Tc, or
// COLORTERM truecolor or 24bit.
bool HasDirectColour(bool rgb_flag, bool tc_flag, const char* colorterm);

// Whether a terminal may count the width of a character otherwise than the
// screen does (1 column, or 2 for a wide one): ASCII and the code page 437
// glyphs never; other characters below U+1100 (Latin, Greek, Cyrillic,
// Hebrew, Arabic, ...) only in a CJK locale, where terminals count the East
// Asian ambiguous ones double; from U+1100 on (CJK, Hangul, symbols, emoji),
// whose widths differ between terminals' tables, always.
bool WidthMayDiffer(char32_t c, bool cjk_locale);

// Whether the locale's language is Chinese, Japanese or Korean (from LC_ALL,
// LC_CTYPE and LANG as LocaleIsUtf8 picks them).
bool LocaleIsCjk(const char* lc_all, const char* lc_ctype, const char* lang);

// The glyph of a cell byte: its code page 437 character in a UTF-8 locale,
// an ASCII look-alike otherwise. Never a control character.
char32_t CellGlyph(uint8_t byte, bool utf8);

// The cursor as the BIOS cursor shape asks for it.
enum class CursorShape : uint8_t { kHidden, kUnderline, kBlock };
// Hidden when start bit 5 is set or start > end; an underline when it covers
// at most half the character cell (8 scan lines, 14 on monochrome).
CursorShape ShapeOfCursor(uint8_t start, uint8_t end, bool monochrome);

// The console transcript for the normal screen: glyphs as UTF-8 (or ASCII),
// line ends and tabs kept, bells dropped, other control bytes as glyphs.
std::string TranscriptText(std::string_view transcript, bool utf8);

// Whether the locale's characters are UTF-8, from LC_ALL, LC_CTYPE and LANG
// as the C library would pick them (the first one set and not empty): a name
// ending in .UTF-8 or .utf8 (any case, before an @modifier). Read from the
// names so that no locale data is loaded for the one question.
bool LocaleIsUtf8(const char* lc_all, const char* lc_ctype, const char* lang);

}  // namespace quire::platform::terminal
