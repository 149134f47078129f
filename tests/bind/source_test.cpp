// The source syntax: directives into record fields, markup into stored
// bytes, sections, and every refusal with its line and column.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bind/source.h"
#include "bind_test_util.h"

namespace quire::bind {
namespace {

using testing::Bytes;

// Feeds source text to ParseSource and compares the resulting ImageDescription, or the errors,
// with the expected values. Accepted sources go through MustParse, which turns each reported error
// into a test failure but still returns the parsed result, so later checks may fail as well.
// Refused sources are compared by the full text of their first error, and one test collects the
// whole error list to show that parsing continues after a fault.
ParsedSource MustParse(std::string_view text) {
  std::vector<SourceError> errors;
  ParsedSource p = ParseSource(text, &errors);
  for (const SourceError& e : errors) ADD_FAILURE() << "line " << e.line << ": " << e.message;
  return p;
}

TEST(SourceTest, DirectivesFillTheRecordFields) {
  const ParsedSource p = MustParse(
      "@title The Guide\n"
      "@margin 4\n"
      "@scheme 18\n"
      "@menu-colours 2\n"
      "@heading  Heading one  \n"
      "@heading\n"
      "@info About this\n"
      "@output print\n"
      "@compress off\n"
      "@section Intro\n"
      "first\n"
      "second\n"
      "@section More\n"
      "@section\n"
      "third\n"
      "@section\n"
      "\n");
  const ImageDescription& d = p.image;
  EXPECT_EQ(d.title, "The Guide");
  EXPECT_EQ(d.left_margin, 4);
  EXPECT_EQ(d.default_scheme, 18);
  EXPECT_EQ(d.menu_colour_set, 2);
  // Text after the directive's one blank is kept as written, blanks included.
  EXPECT_EQ(d.headings, (std::vector<std::string>{" Heading one  ", ""}));
  EXPECT_EQ(d.info_lines, (std::vector<std::string>{"About this"}));
  EXPECT_EQ(d.output_permission, 1);
  EXPECT_EQ(d.compression_flag, 0);
  // Directives are not counted as text lines, and the empty line after the last @section is a text
  // line of its own.
  EXPECT_EQ(d.lines, (std::vector<std::string>{"first", "second", "third", ""}));
  // Two sections before the same line make an empty section.
  EXPECT_EQ(d.sections, (std::vector<uint16_t>{1, 3, 3, 4}));
  // There are fewer titles than sections: the k-th title belongs to the k-th section, and the last
  // two sections have none.
  EXPECT_EQ(d.menu_titles, (std::vector<std::string>{"Intro", "More"}));
  EXPECT_EQ(p.line_origin, (std::vector<int>{11, 12, 15, 17}));
}

TEST(SourceTest, DefaultsWithoutDirectives) {
  const ImageDescription d = MustParse("only line").image;
  EXPECT_EQ(d.title, "");
  EXPECT_EQ(d.left_margin, 0);
  EXPECT_EQ(d.default_scheme, 0);
  // The default is 1 and not 0, since @menu-colours accepts 1 to 3.
  EXPECT_EQ(d.menu_colour_set, 1);
  EXPECT_EQ(d.output_permission, 3);
  EXPECT_EQ(d.compression_flag, 1);
  EXPECT_TRUE(d.headings.empty() && d.info_lines.empty() && d.sections.empty());
}

TEST(SourceTest, OutputValues) {
  // The position in this array is the expected stored value, from 0 for none to 3 for both, so the
  // order matters. Each source also gets a text line, as one without text would be refused.
  const char* values[] = {"none", "print", "file", "both"};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(MustParse(std::string("@output ") + values[i] + "\nx").image.output_permission, i)
        << values[i];
}

TEST(SourceTest, SourceLinesSplitAtNewlinesWithCrLfAndBom) {
  EXPECT_EQ(MustParse("a\nb\n").image.lines, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(MustParse("a\n\n").image.lines, (std::vector<std::string>{"a", ""}));
  // The byte order mark has to go before the "@" is looked for, or the first line would not be
  // taken as a directive. The carriage return is dropped with its newline, but the blank before it
  // stays. A last line without a newline still counts.
  EXPECT_EQ(MustParse("\xEF\xBB\xBF@title T\r\na \r\nb").image.lines,
            (std::vector<std::string>{"a ", "b"}));
  EXPECT_EQ(MustParse("\xEF\xBB\xBF@title T\r\nx").image.title, "T");
}

// The stored form is what the parser puts in the line list: style codes are single bytes and tabs
// are not yet expanded.
struct MarkupCase {
  const char* source;
  std::string stored;
};

TEST(SourceTest, TextBecomesStoredBytes) {
  // An opening brace must be doubled to be literal, while a closing one outside markup is taken as
  // it is. A doubled "@" is reduced to one just at the start of a line. Characters beyond ASCII
  // become their code page 437 byte, so two or three UTF-8 bytes shrink to one.
  const MarkupCase cases[] = {
      {"{b}bold{/b}", Bytes({6, 'b', 'o', 'l', 'd', 5})},
      {"{i}x{/i}", Bytes({16, 'x', 17})},
      {"{u}x{/u}", Bytes({3, 'x', 4})},
      {"a{~}b", Bytes({'a', 126, 'b'})},
      {"{{b}", "{b}"},
      {"a}b{{", "a}b{"},
      {"\tx\t", "\tx\t"},
      {"@@at", "@at"},
      {"@@", "@"},
      {"x@y", "x@y"},
      {"\xC3\xA9\xE2\x94\x80", Bytes({130, 196})},   // é ─
      {"\xC2\xA0", Bytes({255})},                    // no-break space
      {"\xE2\x98\xBA" "x", Bytes({1, 'x'})},         // ☺ is byte 1
      {"\xE2\x8C\x82", Bytes({127})},                // ⌂
      {"\xC2\xA7\xE2\x86\x91", Bytes({21, 24})},     // § ↑
  };
  for (const MarkupCase& c : cases) {
    const ParsedSource p = MustParse(c.source);
    // This must stop the case on a wrong count, because the next check reads the first line.
    ASSERT_EQ(p.image.lines.size(), 1u) << c.source;
    EXPECT_EQ(p.image.lines[0], c.stored) << c.source;
  }
}

TEST(SourceTest, DirectiveTextIsTakenAsItIs) {
  // Markup has no meaning in a title; "~" and "{" are plain characters there.
  const ImageDescription d = MustParse("@title a~{b}\n@section \xE2\x99\xA5 x\ny").image;
  EXPECT_EQ(d.title, "a~{b}");
  // The heart becomes byte 3 here, although in a text line the same character is refused as a
  // style code.
  EXPECT_EQ(d.menu_titles[0], Bytes({3, ' ', 'x'}));
}

TEST(SourceTest, LongestLinesThatFit) {
  EXPECT_EQ(MustParse(std::string(255, 'a')).image.lines[0].size(), 255u);
  // 31 tabs are 248 characters, 7 more make 255.
  EXPECT_EQ(MustParse(std::string(31, '\t') + "1234567").image.lines[0].size(), 38u);
  // Style codes count in the output form, hidden marks too.
  EXPECT_EQ(MustParse(std::string(253, 'a') + "{b}{~}").image.lines[0].size(), 255u);
  EXPECT_EQ(MustParse(std::string(30, 'T').insert(0, "@title ") + "\nx").image.title.size(), 30u);
}

std::string Repeat(std::string_view piece, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}

// Faults tied to a character also name a column after the line number; those of a whole line, a
// directive or the source give the line alone.
struct Refusal {
  std::string source;
  std::string error;  // "LINE: message"
};

TEST(SourceTest, RefusalsNameLineAndColumn) {
  const std::string many_lines = Repeat("x\n", 16801);
  const std::string many_sections = Repeat("@section\nx\n", 141);
  const std::string many_titles = Repeat("@section T\nx\n", 57);
  const Refusal cases[] = {
      {"ok\nbad~\n", "2: column 4: \"~\" is the hidden mark; write {~}"},
      {"\xC3\xA9\xC3\xA9~", "1: column 3: \"~\" is the hidden mark; write {~}"},
      {"@@~", "1: column 3: \"~\" is the hidden mark; write {~}"},
      {"x\xE2\x82\xAC", "1: column 2: \"\xE2\x82\xAC\" (U+20AC) has no code page 437 byte"},
      {"a\x01", "1: column 2: U+0001 has no code page 437 byte"},
      {"ab\xE2\x99\xA5",
       "1: column 3: \"\xE2\x99\xA5\" is byte 3, a style code in stored text; use {b} {i} {u} for "
       "styles"},
      {"\xE2\x96\xBA", "1: column 1: \"\xE2\x96\xBA\" is byte 16, a style code in stored text; "
                       "use {b} {i} {u} for styles"},
      {"\xE2\x99\xAA", "1: column 1: \"\xE2\x99\xAA\" is byte 13, which ends a stored line"},
      {"\xE2\x97\x8B", "1: column 1: \"\xE2\x97\x8B\" is byte 9, the tab in stored text; write a tab"},
      {"{b}{x}", "1: column 4: unknown markup \"{x}\"; write {{ for a literal {"},
      {"a{", "1: column 2: unknown markup \"{\"; write {{ for a literal {"},
      {"ab\xFF", "1: column 3: invalid UTF-8"},
      {"\xC3", "1: column 1: invalid UTF-8"},
      {std::string(256, 'a'), "1: the line decodes to 256 characters; at most 255"},
      {std::string(32, '\t'), "1: the line decodes to 256 characters; at most 255"},
      {"@title " + std::string(31, 't') + "\nx", "1: @title text is 31 characters; at most 30"},
      {"@heading " + std::string(41, 'h') + "\nx", "1: @heading text is 41 characters; at most 40"},
      {"@info " + std::string(59, 'i') + "\nx", "1: @info text is 59 characters; at most 58"},
      {"@section " + std::string(41, 's') + "\nx", "1: @section text is 41 characters; at most 40"},
      {"@title \xE2\x82\xAC\nx", "1: column 8: \"\xE2\x82\xAC\" (U+20AC) has no code page 437 byte"},
      {"@margin 81\nx", "1: @margin needs a number from 0 to 80"},
      {"@margin\nx", "1: @margin needs a number from 0 to 80"},
      {"@margin 4x\nx", "1: @margin needs a number from 0 to 80"},
      {"@scheme 19\nx", "1: @scheme needs a number from 0 to 18"},
      {"@menu-colours 0\nx", "1: @menu-colours needs a number from 1 to 3"},
      {"@margin 1\n@margin 1\nx", "2: @margin is set twice"},
      {"@title a\nx\n@title b", "3: @title is set twice"},
      {"@output some\nx", "1: @output needs none, print, file or both"},
      {"@compress maybe\nx", "1: @compress needs on or off"},
      {"@compress on\n@compress off\nx", "2: @compress is set twice"},
      {"@heading\n@heading\n@heading\n@heading\nx", "4: more than 3 @heading lines"},
      {Repeat("@info\n", 11) + "x", "11: more than 10 @info lines"},
      {"@colour 3\nx", "1: unknown directive \"@colour\""},
      {"@ x\nx", "1: unknown directive \"@\""},
      {"@section\nx\n@section T\ny",
       "3: a titled @section after an untitled one; menu title k names section k, so the titled "
       "sections come first"},
      {"x\n@section T\n", "2: @section with no text line after it"},
      {"", "1: the source has no text lines"},
      {"@title t\n@margin 2\n", "2: the source has no text lines"},
      {many_lines, "16801: more than 16800 lines"},
      {many_sections, "281: more than 140 sections"},
      {many_titles, "113: more than 56 section titles"},
  };
  for (const Refusal& c : cases) EXPECT_EQ(testing::FirstError(c.source), c.error) << c.source;
}

TEST(SourceTest, EveryFaultyLineIsReportedOnce) {
  std::vector<SourceError> errors;
  ParseSource("a~~\nfine\n@margin 99\n{q}\n", &errors);
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0].line, 1);
  EXPECT_EQ(errors[1].line, 3);
  EXPECT_EQ(errors[2].line, 4);
}

}  // namespace
}  // namespace quire::bind
