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

namespace quire::viewer {
namespace {

struct SchemeRow {
  uint8_t text, highlight, bar;
};

// The 19 colour schemes: TextAttr, HighlightAttr, BarAttr. Several rely on
// bit 7 as a bright background, which the start-up switches on.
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
    {0x6E, 0x6F, 0x40},  // 18
}};

}  // namespace

void ApplyColourScheme(Reader& r, uint8_t n) {
  const SchemeRow& row = kSchemes[n >= kSchemeCount ? kSchemeCount - 1 : n];
  r.palette.TextAttr = row.text;
  r.palette.HighlightAttr = row.highlight;
  r.palette.BarAttr = row.bar;
}

void SetPromptAttr(Reader& r) {
  r.palette.PromptAttr = (r.CurrentScheme == 4 || r.CurrentScheme == 7) ? 0x0F : 0x1F;
}

void ReadSchemeParameter(Reader& r) {
  r.CurrentScheme = console::IsColourScreen(r.services) ? store::DefaultScheme(r.store) : 0;
  ApplyColourScheme(r, r.CurrentScheme);
  if (r.args.size() != 1) return;

  const std::string_view text = std::string_view(r.args[0]).substr(0, 6);
  const std::optional<long> n = ReadWholeNumber(text, NumberDigits::kDecimalOrHex);
  if (n && *n >= 0 && *n < kSchemeCount) {
    r.CurrentScheme = static_cast<uint8_t>(*n);
    ApplyColourScheme(r, r.CurrentScheme);
    return;
  }
  platform::Pc& pc = Machine(r);
  platform::ConsoleWrite(pc, "\r\n");
  platform::ConsoleWrite(pc, "Valid colours 0.." + std::to_string(kSchemeCount - 1));
  platform::ConsoleWrite(pc, "\r\n");
  platform::Halt(pc, 0);
}

void StartViewer(Reader& r) {
  platform::Pc& pc = Machine(r);
  console::Services& c = r.services;

  r.StartupAttr = pc.console.text_attr;
  if (console::VideoMode(c) > 7) platform::ConsoleTextMode(pc, 3);
  r.view.ScreenRows = static_cast<uint8_t>(pc.console.win_y2);
  if (!console::IsColourScreen(c)) {
    r.AdapterKind = 1;
  } else {
    r.AdapterKind = console::HasEgaVga(c) ? 3 : 2;
  }
  console::SetBrightBackground(c, r.AdapterKind);
  r.search.GlobalSearch = true;

  std::string error;
  if (!store::OpenManuscript(r.store, r.image, &error)) {
    // The app checks the image before it starts the reader; a wrong size
    // here is a fault of the caller, told like the scheme message.
    platform::ConsoleWrite(pc, "\r\n" + error + "\r\n");
    platform::Halt(pc, 1);
  }

  ReadSchemeParameter(r);

  r.view.TotalLines = store::TotalLines(r.store);
  r.search.SearchText.clear();
  r.search.SearchKey.clear();
  r.OutputFileName.clear();
  r.view.HorizontalOffset = 0;

  pc.console.text_attr = r.palette.TextAttr;
  if (console::IsColourScreen(c)) {
    r.palette.MatchAttr = 0x30;
    SetPromptAttr(r);
  } else {
    r.palette.MatchAttr = 0x70;
    r.palette.PromptAttr = 0x0F;
  }

  console::FillArea(c, 1, 1, 80, r.view.ScreenRows, 7, 0, ' ');
  console::HideCursor(c);

  r.view.CurrentLine = 1;
  r.view.TopLine = 0;
  r.MenuSelection = 1;

  r.MarginString.clear();
  r.MarginString.AppendRepeated(' ', store::LeftMargin(r.store) > 80 ? 80
                                                                     : store::LeftMargin(r.store));
  store::PrepareMenuTitles(r.store);
}

void ShutDownViewer(Reader& r) {
  platform::Pc& pc = Machine(r);
  console::RestoreBlink(r.services, r.AdapterKind);
  console::ShowCursor(r.services);
  pc.console.text_attr = r.StartupAttr;
  // The console's clear is the BIOS scroll of the whole window: blanks in
  // the current attribute, the cursor at the top-left corner.
  platform::ConsoleClrScr(pc);
  console::MoveCursor(r.services, 1, 1);
}

}  // namespace quire::viewer
