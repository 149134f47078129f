// Reads a manuscript source into an image description: directives, text
// lines with inline markup, and the refusals that name line and column.
#include "bind/source.h"

#include <charconv>
#include <cstdint>
#include <optional>

#include "base/cp437.h"
#include "base/utf8.h"
#include "store/manuscript.h"

namespace quire::bind {
namespace {

using store::kMaxLines;

// The text leaves out the opening brace but keeps the closing one. That makes a plain prefix test
// exact: "b}" matches "{b}" but not "{bold}".
struct Markup {
  std::string_view text;
  uint8_t byte;
};
// The inline markup after "{", with the stored byte each one stands for.
constexpr Markup kMarkup[] = {
    {"b}", store::kBoldOn},      {"/b}", store::kBoldOff},   {"i}", store::kItalicOn},
    {"/i}", store::kItalicOff},  {"u}", store::kUnderlineOn}, {"/u}", store::kUnderlineOff},
    {"~}", store::kHiddenMark},
};

std::string Quoted(char32_t c) {
  std::string s = "\"";
  AppendUtf8(s, c);
  s += '"';
  return s;
}

// Four hex digits are written up to U+FFFF and six above it, so U+1F600 gives "U+01F600". Control
// characters are named by number alone, since quoting them would put an unprintable character into
// the message.
std::string CodePointName(char32_t c) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string hex;
  for (int shift = c > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4) hex += kHex[(c >> shift) & 15];
  if (c < 32 || c == 127 || (c >= 0x80 && c < 0xA0)) return "U+" + hex;
  return Quoted(c) + " (U+" + hex + ")";
}

std::string AtColumn(int column, const std::string& what) {
  return "column " + std::to_string(column) + ": " + what;
}

// Converts text to code page 437. With markup (a text line) the inline
// markup is read and the bytes with a stored meaning are refused; without it
// (a directive's text) every code page 437 character is taken as it is.
// `column` is the source column of text[0]. False with *error set on the
// first fault.
bool ConvertText(std::string_view text, bool markup, int column, std::string* out,
                 std::string* error) {
  // NextCodePoint moves pos past the character it reads, so start keeps where that character
  // began. pos counts bytes while column counts code points, which keeps reported columns right
  // after multi-byte characters.
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t start = pos;
    char32_t c = 0;
    if (!NextCodePoint(text, &pos, &c)) {
      *error = AtColumn(column, "invalid UTF-8");
      return false;
    }
    if (c == U'\t') {
      out->push_back(static_cast<char>(store::kTab));
    } else if (markup && c == U'{') {
      const std::string_view rest = text.substr(pos);
      // "{{" is tested before the markup table. It uses two source columns for one stored byte,
      // and the continue skips the common increment at the foot of the loop.
      if (!rest.empty() && rest[0] == '{') {
        out->push_back('{');
        pos += 1;
        column += 2;
        continue;
      }
      bool found = false;
      for (const Markup& m : kMarkup) {
        if (rest.starts_with(m.text)) {
          out->push_back(static_cast<char>(m.byte));
          pos += m.text.size();
          // The 1 is the opening brace, already consumed and absent from m.text: "{/b}" advances
          // the column by 1 + 3 = 4.
          column += 1 + static_cast<int>(m.text.size());
          found = true;
          break;
        }
      }
      if (found) continue;
      // The message shows the whole tag when its closing brace is at most 12 bytes after the
      // opening one, as in "{bold}". With a farther brace or none it shows "{" alone, so a stray
      // brace does not quote half the line.
      const size_t close = text.find('}', start);
      const std::string shown(close == std::string_view::npos || close - start > 12
                                  ? std::string_view("{")
                                  : text.substr(start, close - start + 1));
      *error = AtColumn(column, "unknown markup \"" + shown + "\"; write {{ for a literal {");
      return false;
    } else if (markup && c == U'~') {
      *error = AtColumn(column, "\"~\" is the hidden mark; write {~}");
      return false;
    } else {
      const std::optional<uint8_t> b = UnicodeToCp437(c);
      if (!b) {
        *error = AtColumn(column, CodePointName(c) + " has no code page 437 byte");
        return false;
      }
      // Some printable characters share a code page 437 byte with a stored control meaning. In a
      // text line such a byte would later be read as a style, a line end or a tab, so it is
      // refused here; directive text skips these checks.
      if (markup) {
        if (store::IsStyleCode(*b)) {
          *error = AtColumn(column, Quoted(c) + " is byte " + std::to_string(*b) +
                                        ", a style code in stored text; use {b} {i} {u} for styles");
          return false;
        }
        if (*b == store::kCarriageReturn) {
          *error = AtColumn(column, Quoted(c) + " is byte 13, which ends a stored line");
          return false;
        }
        if (*b == store::kTab) {
          *error = AtColumn(column, Quoted(c) + " is byte 9, the tab in stored text; write a tab");
          return false;
        }
      }
      out->push_back(static_cast<char>(*b));
    }
    ++column;
  }
  return true;
}

// Accepts a decimal number with blanks or tabs around it, within low to high inclusive, and leaves
// *value alone on failure. " 12 " gives 12.
bool ParseNumber(std::string_view arg, int low, int high, int* value) {
  while (!arg.empty() && (arg.front() == ' ' || arg.front() == '\t')) arg.remove_prefix(1);
  while (!arg.empty() && (arg.back() == ' ' || arg.back() == '\t')) arg.remove_suffix(1);
  if (arg.empty() || arg.size() > 6) return false;
  int v = 0;
  const auto [end, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), v);
  // from_chars stops at the first character that is not part of the number, so the end test is
  // what refuses "12a".
  if (ec != std::errc() || end != arg.data() + arg.size() || v < low || v > high) return false;
  *value = v;
  return true;
}

// Used for directives that take a fixed word. Title, heading, info and section texts do not pass
// through it, so their outer blanks are kept.
std::string_view Trimmed(std::string_view arg) {
  while (!arg.empty() && (arg.front() == ' ' || arg.front() == '\t')) arg.remove_prefix(1);
  while (!arg.empty() && (arg.back() == ' ' || arg.back() == '\t')) arg.remove_suffix(1);
  return arg;
}

struct PendingSection {
  int source_line;
};

// The state carried from one source line to the next. ParseSource sets line before each call, and
// Fail stamps that number on every message. errors belongs to the caller and must be set before
// the first call.
struct Parser {
  ParsedSource result;
  std::vector<SourceError>* errors;
  int line = 0;
  // Which one-value directives were set already.
  bool seen_title = false, seen_margin = false, seen_scheme = false, seen_colours = false,
       seen_output = false, seen_compress = false;
  // Stays true from the first untitled @section on, and makes Section refuse any titled one after
  // it.
  bool untitled_section = false;
  bool too_many_lines = false;
  // Sections read but not yet placed. A section needs the number of its first text line, so it
  // waits here until TextLine stores one.
  std::vector<PendingSection> pending;

  void Fail(std::string message) { errors->push_back({line, std::move(message)}); }

  // Marks the directive as set, so callers validate the value first. A refused value then does not
  // count, and a later good one is not reported as a repeat.
  bool Once(bool* seen, std::string_view name) {
    if (*seen) {
      Fail("@" + std::string(name) + " is set twice");
      return false;
    }
    *seen = true;
    return true;
  }

  // A directive's text, converted and held to its field's limit.
  bool Text(std::string_view name, std::string_view arg, int column, int limit, std::string* out) {
    std::string error;
    out->clear();
    if (!ConvertText(arg, false, column, out, &error)) {
      Fail(error);
      return false;
    }
    // Each code page 437 character is one byte, so the byte count is the character count the
    // message reports, even where the UTF-8 source was longer.
    if (static_cast<int>(out->size()) > limit) {
      Fail("@" + std::string(name) + " text is " + std::to_string(out->size()) +
           " characters; at most " + std::to_string(limit));
      return false;
    }
    return true;
  }

  void Number(std::string_view name, std::string_view arg, int low, int high, bool* seen,
              uint8_t* field) {
    int v = 0;
    if (!ParseNumber(arg, low, high, &v)) {
      Fail("@" + std::string(name) + " needs a number from " + std::to_string(low) + " to " +
           std::to_string(high));
      return;
    }
    // The cast to a byte loses nothing only while callers pass limits within 0 to 255.
    if (Once(seen, name)) *field = static_cast<uint8_t>(v);
  }

  void Directive(std::string_view source_line) {
    ImageDescription& d = result.image;
    size_t name_end = 1;
    while (name_end < source_line.size() && source_line[name_end] != ' ' &&
           source_line[name_end] != '\t')
      ++name_end;
    const std::string_view name = source_line.substr(1, name_end - 1);
    const bool has_arg = name_end < source_line.size();
    // Just one separator is dropped; further blanks belong to the text. In "@title My book"
    // name_end is 6, the text starts at index 7, and its column counted from 1 is 8.
    const std::string_view arg = has_arg ? source_line.substr(name_end + 1) : std::string_view();
    // Directive names are ASCII, so the text's first column is a byte count.
    const int arg_column = static_cast<int>(name_end) + 2;

    if (name == "title") {
      std::string text;
      if (Text(name, arg, arg_column, store::kTitleMax, &text) && Once(&seen_title, name))
        d.title = text;
    } else if (name == "margin") {
      Number(name, arg, 0, store::kMaxLeftMargin, &seen_margin, &d.left_margin);
    } else if (name == "scheme") {
      Number(name, arg, 0, store::kSchemeCount - 1, &seen_scheme, &d.default_scheme);
    } else if (name == "menu-colours") {
      Number(name, arg, 1, 3, &seen_colours, &d.menu_colour_set);
    } else if (name == "heading") {
      std::string text;
      if (!Text(name, arg, arg_column, store::kHeadingMax, &text)) return;
      if (static_cast<int>(d.headings.size()) >= store::kMaxHeadings) {
        Fail("more than " + std::to_string(store::kMaxHeadings) + " @heading lines");
        return;
      }
      d.headings.push_back(text);
    } else if (name == "info") {
      std::string text;
      if (!Text(name, arg, arg_column, store::kInfoLineMax, &text)) return;
      if (static_cast<int>(d.info_lines.size()) >= store::kMaxInfoLines) {
        Fail("more than " + std::to_string(store::kMaxInfoLines) + " @info lines");
        return;
      }
      d.info_lines.push_back(text);
    } else if (name == "output") {
      static constexpr std::string_view kValues[] = {"none", "print", "file", "both"};
      const std::string_view value = Trimmed(arg);
      for (int i = 0; i < 4; ++i) {
        if (value == kValues[i]) {
          // The position in kValues is the stored value: none 0, print 1, file 2, both 3.
          // Reordering the words would change what is written.
          if (Once(&seen_output, name)) d.output_permission = static_cast<uint8_t>(i);
          return;
        }
      }
      Fail("@output needs none, print, file or both");
    } else if (name == "compress") {
      const std::string_view value = Trimmed(arg);
      if (value != "on" && value != "off") {
        Fail("@compress needs on or off");
        return;
      }
      if (Once(&seen_compress, name)) d.compression_flag = value == "on" ? 1 : 0;
    } else if (name == "section") {
      // has_arg, not an empty arg, decides whether the section is titled: "@section" alone is
      // untitled, while "@section " with a trailing blank has an empty title.
      Section(has_arg, arg, arg_column);
    } else {
      Fail("unknown directive \"@" + std::string(name) + "\"");
    }
  }

  void Section(bool titled, std::string_view arg, int arg_column) {
    ImageDescription& d = result.image;
    std::string title;
    if (titled && !Text("section", arg, arg_column, store::kMenuTitleMax, &title)) return;
    // Waiting sections are not in d.sections yet, so both counts are needed to hold the limit when
    // several @section lines follow one another.
    if (static_cast<int>(d.sections.size() + pending.size()) >= store::kMaxSections) {
      Fail("more than " + std::to_string(store::kMaxSections) + " sections");
      return;
    }
    if (titled) {
      if (untitled_section) {
        Fail("a titled @section after an untitled one; menu title k names section k, so the "
             "titled sections come first");
        return;
      }
      if (static_cast<int>(d.menu_titles.size()) >= store::kMaxMenuTitles) {
        Fail("more than " + std::to_string(store::kMaxMenuTitles) + " section titles");
        return;
      }
      d.menu_titles.push_back(title);
    } else {
      untitled_section = true;
    }
    pending.push_back({line});
  }

  void TextLine(std::string_view text, int column) {
    ImageDescription& d = result.image;
    if (static_cast<int>(d.lines.size()) >= kMaxLines) {
      // The flag keeps this to one message, however many lines are over the limit.
      if (!too_many_lines) Fail("more than " + std::to_string(kMaxLines) + " lines");
      too_many_lines = true;
      return;
    }
    std::string stored, error;
    if (!ConvertText(text, true, column, &stored, &error)) {
      Fail(error);
    } else if (const int length = DecodedLength(stored); length > 255) {
      Fail("the line decodes to " + std::to_string(length) + " characters; at most 255");
    }
    // A faulty line is stored too, as far as it was converted, so that later lines and sections
    // keep their numbers. line_origin grows in step: entry i is the source line of lines[i].
    d.lines.push_back(std::move(stored));
    result.line_origin.push_back(line);
    // The line was just added, so the size is its number counted from 1. Two @section lines before
    // the third text line both get 3. An empty source line is a text line as well and can begin a
    // section.
    for (size_t i = 0; i < pending.size(); ++i)
      d.sections.push_back(static_cast<uint16_t>(d.lines.size()));
    pending.clear();
  }
};

}  // namespace

int DecodedLength(std::string_view plain_line) {
  int length = 0;
  for (const char ch : plain_line) length += static_cast<uint8_t>(ch) == store::kTab ? 8 : 1;
  return length;
}

ParsedSource ParseSource(std::string_view text, std::vector<SourceError>* errors) {
  Parser p;
  p.errors = errors;
  // ImageDescription starts with compression off; a source without @compress gets it on.
  p.result.image.compression_flag = 1;
  p.result.image.output_permission = 3;
  p.result.image.menu_colour_set = 1;
  // A byte order mark would otherwise hide an "@" at the start of the first line and shift its
  // columns.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  size_t start = 0;
  // A final newline adds no empty line: for "a\n" start becomes 2, the size of the text, and the
  // loop ends.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view source_line = text.substr(start, end - start);
    start = end + 1;
    ++p.line;
    if (source_line.ends_with('\r')) source_line.remove_suffix(1);
    // "@@" must be tested before "@". One "@" is dropped and the rest is text, so "@@x" stores
    // "@x", whose first character stands in column 2.
    if (source_line.starts_with("@@")) {
      p.TextLine(source_line.substr(1), 2);
    } else if (source_line.starts_with('@')) {
      p.Directive(source_line);
    } else {
      p.TextLine(source_line, 1);
    }
  }
  // These errors come after those of all lines, so the list is not sorted by source line.
  for (const PendingSection& s : p.pending)
    errors->push_back({s.source_line, "@section with no text line after it"});
  if (p.result.image.lines.empty())
    errors->push_back({p.line == 0 ? 1 : p.line, "the source has no text lines"});
  // result is a member of a local, which return would copy without the explicit move.
  return std::move(p.result);
}

}  // namespace quire::bind
