// The info window: its frame, its lines, and the screen put back exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless.h"
#include "support/reader_fixture.h"
#include "console/screen.h"
#include "viewer/info_window.h"

namespace quire::testing {
namespace {

namespace key = platform::key;

// Sixty lines fill the whole pane behind the window. The first screen shows line n on row n + 1,
// so a cell spilled outside the frame would overwrite known text.
bind::ImageDescription WithInfo(std::vector<std::string> lines) {
  bind::ImageDescription d = NumberedLines(60);
  d.info_lines = std::move(lines);
  return d;
}

// Expects a window over columns 8 to 72 and rows 6 to 20, with the box one column inside at 9 and
// 71. Char and Attr take the column first, while Row takes the row first.
void ExpectFrame(const ReaderHarness& h, uint8_t attr) {
  EXPECT_EQ(h.Char(9, 6), 0xda);
  EXPECT_EQ(h.Char(71, 6), 0xbf);
  EXPECT_EQ(h.Char(9, 20), 0xc0);
  EXPECT_EQ(h.Char(71, 20), 0xd9);
  EXPECT_EQ(h.Char(10, 6), 0xc4);
  EXPECT_EQ(h.Char(9, 13), 0xb3);
  EXPECT_EQ(h.Char(71, 13), 0xb3);
  for (int row = 6; row <= 20; ++row) {
    EXPECT_EQ(h.Char(8, row), ' ') << row;   // columns 8 and 72 stay blank
    EXPECT_EQ(h.Char(72, row), ' ') << row;
    EXPECT_EQ(h.Attr(8, row), attr) << row;
    EXPECT_EQ(h.Attr(72, row), attr) << row;
    EXPECT_EQ(h.Attr(9, row), attr) << row;
  }
  // Outside the window the text stays.
  EXPECT_EQ(h.Row(7, 1, 7), "Line 6 ");
  EXPECT_EQ(h.Row(5, 1, 7), "Line 4 ");
  EXPECT_EQ(h.Row(21, 1, 8), "Line 20 ");
}

TEST(InfoWindow, NoLinesOpensAnEmptyFrame) {
  ReaderHarness h(WithInfo({}));
  // The key is queued before Run. With no second key to close the window, Run stops at -1 and
  // leaves it open for the checks.
  h.backend.Key('i');
  EXPECT_EQ(h.Run(), -1);
  ExpectFrame(h, 0x1F);
  for (int row = 7; row <= 19; ++row) EXPECT_EQ(h.Row(row, 10, 70), std::string(61, ' ')) << row;
}

TEST(InfoWindow, OneLineIsCentredOnRow8) {
  ReaderHarness h(WithInfo({"x"}));
  h.backend.Key('I');
  h.Run();
  ExpectFrame(h, 0x1F);
  // One character in the 61 inner columns leaves 30 blanks on both sides, which puts the x in
  // column 40.
  EXPECT_EQ(h.Row(8, 10, 70), std::string(30, ' ') + "x" + std::string(30, ' '));
  EXPECT_EQ(h.Attr(40, 8), 0x1F);
}

TEST(InfoWindow, TenLinesFillRows8To17) {
  std::vector<std::string> lines;
  for (int k = 1; k <= 10; ++k) lines.push_back("Info line " + std::to_string(k));
  // 61 - 58 leaves three blanks: one goes to the left and the odd rest to the right, hence one
  // before the text and two after it.
  lines[9] = std::string(58, 'w');
  ReaderHarness h(WithInfo(lines));
  h.backend.Key('i');
  h.Run();
  ExpectFrame(h, 0x1F);
  EXPECT_EQ(h.Row(7, 10, 70), std::string(61, ' '));
  EXPECT_EQ(h.Row(18, 10, 70), std::string(61, ' '));
  EXPECT_EQ(h.Row(19, 10, 70), std::string(61, ' '));
  // "Info line 1" (11) starts at 10 + 25 = 35; 58 characters start at 11.
  EXPECT_EQ(h.Row(8, 35, 45), "Info line 1");
  EXPECT_EQ(h.Row(16, 35, 45), "Info line 9");
  EXPECT_EQ(h.Row(17, 10, 70), " " + std::string(58, 'w') + "  ");
}

TEST(InfoWindow, MonochromeUsesLightGreyOnBlack) {
  ReaderHarness h(WithInfo({"x"}), {.adapter = platform::Adapter::kMonochrome, .video_mode = 7});
  h.backend.Key('i');
  h.Run();
  ExpectFrame(h, 0x07);
}

TEST(InfoWindow, AnyKeyPutsScreenCursorAndShapeBackExactly) {
  ReaderHarness h(WithInfo({"one", "two"}));
  // The paged view and scheme 12 make this screen differ from a fresh start, so merely redrawing
  // the first screen would fail.
  h.backend.Extended(key::kPgDn);
  ASSERT_EQ(h.Run({"12"}), -1);
  reader::Session& r = *h.reader;
  // An unusual cursor, so that putting it back is seen.
  console::MoveCursor(r.viewer.services, 30, 9);
  console::SetCursorShape(r.viewer.services, 3, 5);
  const auto before = h.pc->vram;
  const uint8_t col = h.pc->cursor_col, row = h.pc->cursor_row;

  for (const bool extended : {false, true}) {
    h.pc->console.text_attr = 0x07;
    if (extended) {
      h.backend.Extended(key::kF1);
    } else {
      h.backend.Key(key::kEsc);
    }
    // An empty result means InfoWindow returned; -1 would mean it was still waiting for a key.
    // Both passes compare with the snapshot taken before the loop.
    ASSERT_FALSE(h.Continue([&] { viewer::InfoWindow(r.viewer); }));
    EXPECT_TRUE(h.pc->vram == before);
    EXPECT_EQ(h.pc->cursor_col, col);
    EXPECT_EQ(h.pc->cursor_row, row);
    EXPECT_EQ(h.pc->cursor_start, 3);
    EXPECT_EQ(h.pc->cursor_end, 5);
    EXPECT_EQ(h.pc->console.text_attr, 0x07);  // the console library's, untouched
    EXPECT_EQ(r.viewer.services.popup_count, 0);
  }
}

TEST(InfoWindow, EscAndQOnlyCloseIt) {
  ReaderHarness h(WithInfo({"x"}));
  h.backend.Key('i').Key(key::kEsc).Key('i').Key('q').Extended(key::kDown);
  EXPECT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Row(25, 1, 14), " L:   24  40% ");  // Down still acted
  EXPECT_EQ(h.Row(8, 1, 8), "Line 8  ");
}

}  // namespace
}  // namespace quire::testing
