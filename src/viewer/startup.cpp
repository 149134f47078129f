// Start-up, the colour schemes and the shutdown of the viewer.
#include "viewer/startup.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/number_text.h"
#include "console/adapter.h"
#include "console/screen.h"
#include "platform/pc.h"
#include "viewer/line_number_column.h"
#include "viewer/menu_entries.h"

namespace quire::viewer {
namespace {

struct SchemeRow {
  uint8_t text, highlight, bar;
  // The other matches of a pattern search on the screen, beside the current
  // one in MatchAttr (black on cyan): black on brown, or on green where the
  // text itself stands on brown.
  uint8_t other_match = 0x60;
};

// The 19 colour schemes: TextAttr, HighlightAttr, BarAttr, the other
// matches' attribute. Several rely on bit 7 as a bright background, which
// the start-up switches on.
constexpr std::array<SchemeRow, kSchemeCount> kSchemes = {{
    {0x07, 0x0E, 0x70},  // 0
    {0x07, 0x0C, 0x80},  // 1
    {0x07, 0x0C, 0x40},  // 2
    {0x07, 0x0E, 0x80},  // 3
    {0x07, 0x0F, 0x1E},  // 4
    {0x0F, 0x0E, 0x4F},  // 5
    {0x02, 0x03, 0x80},  // 6
    {0x0E, 0x0F, 0x1F},  // 7
    {0x03, 0x0F, 0x90},  // 8
    {0x03, 0x0F, 0x30},  // 9
    {0x1F, 0x1E, 0x90},  // 10
    {0x1F, 0x1E, 0x70},  // 11
    {0x1F, 0x1E, 0x30},  // 12
    {0x1E, 0x1F, 0x70},  // 13
    {0x1A, 0x1F, 0x90},  // 14
    {0x9F, 0x9E, 0x70},  // 15
    {0x5E, 0x5F, 0x40},  // 16
    {0x8F, 0x8E, 0x70},  // 17
    {0x6E, 0x6F, 0x40, 0x20},  // 18
}};

}  // namespace

void ApplyColourScheme(Viewer& vw, uint8_t n) {
  Palette& p = vw.palette;
  if (n == kDocumentScheme && vw.document != nullptr) {
    // The text in the terminal's own colours, whatever its theme; bars,
    // marks and highlights in colour, code in cyan on the text's ground.
    const SchemeRow& row = kSchemes[0];
    p.TextAttr = row.text;
    p.HighlightAttr = row.highlight;
    p.BarAttr = row.bar;
    p.other_match_attr = row.other_match;
    p.text_fg = p.text_bg = platform::kColourDefault;
    p.code_attr = 0x03;
    p.number_attr = row.bar;
    return;
  }
  const SchemeRow& row = kSchemes[n >= kSchemeCount ? kSchemeCount - 1 : n];
  p.TextAttr = row.text;
  p.HighlightAttr = row.highlight;
  p.BarAttr = row.bar;
  p.other_match_attr = row.other_match;
  p.text_fg = p.text_bg = 0;
  p.code_attr = row.highlight;
  p.number_attr = row.bar;
}

int SchemeCount(const Viewer& vw) {
  return vw.document != nullptr ? kSchemeCount + 1 : kSchemeCount;
}

void SetPromptAttr(Viewer& vw) {
  vw.palette.PromptAttr = (vw.CurrentScheme == 4 || vw.CurrentScheme == 7) ? 0x0F : 0x1F;
}

void ReadSchemeParameter(Viewer& vw) {
  if (vw.document != nullptr) {
    vw.CurrentScheme = kDocumentScheme;
  } else {
    vw.CurrentScheme = console::IsColourScreen(vw.services) ? store::DefaultScheme(vw.store) : 0;
  }
  ApplyColourScheme(vw, vw.CurrentScheme);
  if (vw.args.size() != 1) return;

  const std::string_view text = std::string_view(vw.args[0]).substr(0, 6);
  const std::optional<long> n = ReadWholeNumber(text, NumberDigits::kDecimalOrHex);
  if (n && *n >= 0 && *n < kSchemeCount) {
    vw.CurrentScheme = static_cast<uint8_t>(*n);
    ApplyColourScheme(vw, vw.CurrentScheme);
    return;
  }
  platform::Pc& pc = Machine(vw);
  platform::ConsoleWrite(pc, "\r\n");
  platform::ConsoleWrite(pc, "Valid colours 0.." + std::to_string(kSchemeCount - 1));
  platform::ConsoleWrite(pc, "\r\n");
  platform::Halt(pc, 0);
}

void StartViewer(Viewer& vw) {
  platform::Pc& pc = Machine(vw);
  console::Services& c = vw.services;

  vw.StartupAttr = pc.console.text_attr;
  if (console::VideoMode(c) > 7) platform::ConsoleTextMode(pc, 3);
  vw.view.ScreenRows = static_cast<uint8_t>(pc.console.win_y2);
  vw.view.ScreenColumns = vw.document != nullptr ? pc.columns : platform::kColumns;
  if (!console::IsColourScreen(c)) {
    vw.AdapterKind = console::AdapterKind::kMonochrome;
  } else {
    vw.AdapterKind =
        console::HasEgaVga(c) ? console::AdapterKind::kEgaVga : console::AdapterKind::kColour;
  }
  console::SetBrightBackground(c, vw.AdapterKind);

  std::string error;
  if (vw.document == nullptr && !store::OpenManuscript(vw.store, vw.image, &error)) {
    // The app checks the image before it starts the reader; a wrong size
    // here is a fault of the caller, told like the scheme message.
    platform::ConsoleWrite(pc, "\r\n" + error + "\r\n");
    platform::Halt(pc, 1);
  }

  ReadSchemeParameter(vw);

  vw.view.TotalLines =
      vw.document != nullptr ? vw.document->LineCount() : store::TotalLines(vw.store);
  vw.view.HorizontalOffset = 0;
  FitTextColumns(vw);

  pc.console.text_attr = vw.palette.TextAttr;
  if (console::IsColourScreen(c)) {
    vw.palette.MatchAttr = 0x30;
    SetPromptAttr(vw);
  } else {
    vw.palette.MatchAttr = 0x70;
    vw.palette.other_match_attr = 0x0F;
    vw.palette.PromptAttr = 0x0F;
  }

  console::FillArea(c, 1, 1, static_cast<uint8_t>(vw.view.ScreenColumns), vw.view.ScreenRows, 7, 0,
                    ' ');
  console::HideCursor(c);

  vw.view.CurrentLine = 1;
  vw.view.TopLine = 0;
  vw.view.TopRow = 0;
  vw.MenuSelection = 1;

  vw.MarginString.clear();
  // A document's margin is part of its lines, as its import lays them out.
  if (vw.document != nullptr) {
    CollectMenuEntries(vw);
    return;
  }
  vw.MarginString.AppendRepeated(' ', store::LeftMargin(vw.store) > 80 ? 80
                                                                     : store::LeftMargin(vw.store));
  store::PrepareMenuTitles(vw.store);
}

void ShutDownViewer(Viewer& vw) {
  platform::Pc& pc = Machine(vw);
  console::RestoreBlink(vw.services, vw.AdapterKind);
  console::ShowCursor(vw.services);
  pc.console.text_attr = vw.StartupAttr;
  // The console's clear is the BIOS scroll of the whole window: blanks in
  // the current attribute, the cursor at the top-left corner.
  platform::ConsoleClrScr(pc);
  console::MoveCursor(vw.services, 1, 1);
}

}  // namespace quire::viewer
