// Printing: the P command. Checks the printer, asks for the printer kind,
// the range, the page length and the pause choice, then prints the range
// page by page on the printer channel with page numbers, the printer's own
// style sequences and the frame characters turned into plain ones. A
// document's characters go out in code page 437, as look-alikes where the
// code page lacks them.
#include "output/printing.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/number_text.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "output/document_text.h"
#include "output/output_range.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "store/document.h"
#include "store/manuscript.h"
#include "viewer/pane.h"
#include "viewer/prompt_line.h"

namespace quire::output {
namespace {

using namespace std::string_view_literals;

// Slots of the printer code table.
enum Slot { kBoldOn, kBoldOff, kItalicOn, kItalicOff, kUnderlineOn, kUnderlineOff, kPageLength };

constexpr std::array<std::string_view, 7> kHpCodes = {
    "\x1b(s5B"sv, "\x1b(s0B"sv, "\x1b(s1S"sv, "\x1b(s0S"sv,
    "\x1b&dD"sv,  "\x1b&d@"sv,  "\x1b&lP"sv,
};
constexpr std::array<std::string_view, 7> kEpsonCodes = {
    "\x1b" "E"sv, "\x1b" "F"sv, "\x1b" "4"sv, "\x1b" "5"sv,
    "\x1b-\x01"sv, "\x1b-\x00"sv, "\x1b" "C"sv,
};

constexpr int kLineEnds = 6;  // the blank bands at the top and bottom of a sheet

// Bytes on their way to the printer: one manuscript line, translated, goes
// out in one write. The longest line (255 bytes, each at most a 7-byte code)
// fits.
struct PrinterBytes {
  std::array<uint8_t, 2048> bytes{};
  size_t size = 0;
  void Add(std::string_view s) {
    for (const char ch : s) {
      if (size < bytes.size()) bytes[size++] = static_cast<uint8_t>(ch);
    }
  }
  void Add(const PString& s) { Add(s.view()); }
};

// Writes to the channel. While the channel takes nothing (a busy printer, a
// spooler that does not read) the keyboard stays live: Esc cancels the
// printing, other keys are dropped as between lines. After the first failure
// or the cancel nothing more is written in this command; the caller stops.
void Send(viewer::Viewer& vw, PrintState& p, std::span<const uint8_t> bytes) {
  platform::Pc& pc = Machine(vw);
  while (!p.channel_failed && !p.cancelled && !bytes.empty()) {
    size_t written = 0;
    const platform::PrinterWriteResult result = platform::PrinterWrite(pc, bytes, &written);
    bytes = bytes.subspan(std::min(written, bytes.size()));
    if (result == platform::PrinterWriteResult::kDone) return;
    if (result == platform::PrinterWriteResult::kFailed) {
      p.channel_failed = true;
      return;
    }
    if (console::KeyWaiting(vw.services) &&
        console::ReadKeyEvent(vw.services).code == platform::key::kEsc)
      p.cancelled = true;
  }
}
void Send(viewer::Viewer& vw, PrintState& p, const PrinterBytes& out) {
  Send(vw, p, std::span<const uint8_t>(out.bytes.data(), out.size));
}

// The bytes PrintChar sends for b.
void Translate(const PrintState& p, uint8_t b, PrinterBytes& out) {
  const PString* codes = p.PrinterCodeTable;
  switch (b) {
    case store::kUnderlineOn: out.Add(codes[kUnderlineOn]); return;
    case store::kUnderlineOff: out.Add(codes[kUnderlineOff]); return;
    case store::kBoldOff: out.Add(codes[kBoldOff]); return;
    case store::kBoldOn: out.Add(codes[kBoldOn]); return;
    case store::kItalicOn: out.Add(codes[kItalicOn]); return;
    case store::kItalicOff: out.Add(codes[kItalicOff]); return;
    case 13: out.Add("\r\n"sv); return;
    case 9: out.Add("        "sv); return;
    case store::kHiddenMark: return;
    default: {
      // Frame lines and corners in plain characters, any other byte itself.
      const char ch = static_cast<char>(PlainFrameByte(b));
      out.Add(std::string_view(&ch, 1));
      return;
    }
  }
}

void SendLineEnds(viewer::Viewer& vw, PrintState& p, int n) {
  PrinterBytes out;
  for (int i = 0; i < n; ++i) out.Add("\r\n"sv);
  Send(vw, p, out);
}

// Reads the page-length answer as a whole decimal number: blanks before it,
// an optional sign, then digits only. False for anything else, an empty
// answer and a number beyond the page length's 16-bit range included.
bool ReadPageLength(const PString& text, int16_t* value) {
  const std::optional<long> n = ReadWholeNumber(text.view(), NumberDigits::kDecimal);
  if (!n || *n < -32768 || *n > 32767) return false;
  *value = static_cast<int16_t>(*n);
  return true;
}

// The page length as the prompt offers it: a refused negative number is
// shown with its sign rather than as its 16-bit pattern.
PString LengthText(int16_t length) {
  if (length >= 0) return NumberText(static_cast<uint16_t>(length), 1);
  PString text("-");
  text.Append(NumberText(static_cast<uint16_t>(-static_cast<int>(length)), 1));
  return text;
}

// The printer-kind question; false on Esc.
bool AskPrinterKind(viewer::Viewer& vw, PrintState& p) {
  const uint8_t key = viewer::ChoicePrompt(
      vw, " <H>ewlett Packard laser compatible or <E>pson dot matrix compatible ? E "sv,
      vw.palette.PromptAttr, 2, "\r\x1b" "EH"sv);
  viewer::DrawBars(vw);
  if (key == platform::key::kEsc) return false;
  p.PrinterKind = key == 'H';
  return true;
}

// The range and page-length questions, asked again until the length is
// within 13..199; false on Esc at either.
bool AskRangeAndLength(viewer::Viewer& vw, OutputState& out) {
  PrintState& p = out.print;
  for (;;) {
    if (!SelectOutputRange(vw, out.range)) return false;
    const viewer::TextAnswer answer =
        viewer::AskText(vw, "Printing page length: "sv, LengthText(p.PageLength));
    if (answer.cancelled()) return false;
    PString text = answer.text;
    text.Cut(8);
    int16_t length = 0;
    if (!ReadPageLength(text, &length)) {
      p.PageLength = 66;
      continue;
    }
    p.PageLength = length;
    if (length > 12 && length < 200) return true;
  }
}

// The page-length code of the chosen kind, completed with the length.
void SendPageLengthCode(viewer::Viewer& vw, PrintState& p) {
  const PString& slot = p.PrinterCodeTable[kPageLength];
  PString code;
  if (p.PrinterKind) {
    code.Append(slot.view().substr(0, slot.size() - 1));
    code.Append(NumberText(static_cast<uint16_t>(p.PageLength), 1));
    code.push_back(slot.back());
  } else {
    code.Append(slot);
    code.push_back(static_cast<uint8_t>(p.PageLength));
  }
  SendPrinterCode(vw, p, code.view());
}

// Ends the printing after a failed write (telling the reader) or a cancel.
void ReportChannelFailure(viewer::Viewer& vw, const PrintState& p) {
  if (!p.cancelled) viewer::ShowMessageWaitEsc(vw, "Printer not ready"sv);
  viewer::DrawBars(vw);
}

bool Stopped(const PrintState& p) { return p.channel_failed || p.cancelled; }

}  // namespace

bool PrinterReady(viewer::Viewer& vw) {
  return (platform::PrinterStatus(Machine(vw)) & 0xB8) == 0x90;
}

void LoadPrinterCodes(PrintState& p) {
  p.PageLength = 66;
  const auto& codes = p.PrinterKind ? kHpCodes : kEpsonCodes;
  for (int i = 0; i < 7; ++i) p.PrinterCodeTable[i] = PString(codes[i]);
}

void SendPrinterCode(viewer::Viewer& vw, PrintState& p, std::string_view sequence) {
  PrinterBytes out;
  out.Add(sequence.substr(0, 255));
  Send(vw, p, out);
}

void PrintChar(viewer::Viewer& vw, PrintState& p, uint8_t b) {
  PrinterBytes out;
  Translate(p, b, out);
  Send(vw, p, out);
}

void PrintPageHeader(viewer::Viewer& vw, PrintState& p) {
  PrinterBytes out;
  out.Add(NumberText(p.PageNumber, 73));
  out.Add(".\r\n"sv);
  for (int i = 0; i < 5; ++i) out.Add("\r\n"sv);
  Send(vw, p, out);
}

void ShowPrintingMessage(viewer::Viewer& vw) {
  viewer::ClearBottomRowForDocument(vw, console::MakeAttr(14, 1));
  console::PutText(vw.services, 1, vw.view.ScreenRows, console::MakeAttr(14, 1),
                   "  PRINTING (press Esc to cancel)  "sv);
}

void PrintRange(viewer::Viewer& vw, OutputState& out) {
  platform::Pc& pc = Machine(vw);
  PrintState& p = out.print;
  if (!PrinterReady(vw)) {
    platform::ConsoleWrite(pc, "\x07"sv);
    viewer::ShowMessageWaitEsc(vw, "Printer not ready"sv);
    viewer::DrawBars(vw);
    return;
  }
  if (!AskPrinterKind(vw, p)) return;
  LoadPrinterCodes(p);
  if (!AskRangeAndLength(vw, out)) return;
  viewer::DrawBars(vw);
  const bool pause = viewer::AskYesNo(vw, "Pause after each page"sv);
  ShowPrintingMessage(vw);

  p.channel_failed = false;
  p.cancelled = false;
  SendPageLengthCode(vw, p);
  p.PageNumber = 1;
  unsigned count = 0;
  PrintPageHeader(vw, p);
  if (Stopped(p)) return ReportChannelFailure(vw, p);

  const unsigned per_page = static_cast<unsigned>(p.PageLength - 12);
  const PString* codes = p.PrinterCodeTable;
  const PrinterStyleCodes style_codes = {
      codes[kBoldOn].view(),      codes[kBoldOff].view(),      codes[kItalicOn].view(),
      codes[kItalicOff].view(),   codes[kUnderlineOn].view(), codes[kUnderlineOff].view()};
  for (uint64_t l = out.range.RangeFirst; l <= out.range.RangeLast && l != 0; ++l) {
    if (console::KeyWaiting(vw.services)) {
      // Esc ends the printing, extended or not.
      if (console::ReadKeyEvent(vw.services).code == platform::key::kEsc) {
        viewer::DrawBars(vw);
        return;
      }
    }
    if (count == per_page) {
      if (p.PrinterKind) {
        SendLineEnds(vw, p, kLineEnds);
      } else {
        SendPrinterCode(vw, p, "\x0c"sv);
      }
      ++p.PageNumber;
      if (Stopped(p)) return ReportChannelFailure(vw, p);
      if (pause) {
        if (!viewer::AskYesNo(vw, "Continue with next page"sv)) return;
        ShowPrintingMessage(vw);
      }
      PrintPageHeader(vw, p);
      count = 0;
    }

    if (vw.document != nullptr) {
      const std::string bytes =
          DocumentPrintLine(vw.document->Line(l), vw.MarginString.view(), style_codes);
      Send(vw, p, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    } else {
      store::DecodeLine(vw.store, static_cast<uint16_t>(l), store::DecodeMode::kOutput);
      PString text = vw.MarginString;
      text.Append(vw.store.line_buffer);
      PrinterBytes bytes;
      for (int i = 0; i < text.size(); ++i) Translate(p, text[i], bytes);
      Translate(p, 13, bytes);
      Send(vw, p, bytes);
    }
    ++count;
    if (Stopped(p)) return ReportChannelFailure(vw, p);
  }

  const int fill = p.PageLength - kLineEnds - static_cast<int>(count);
  if (fill > 0) SendLineEnds(vw, p, fill);
  if (Stopped(p)) return ReportChannelFailure(vw, p);
  viewer::DrawBars(vw);
}

}  // namespace quire::output
