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
