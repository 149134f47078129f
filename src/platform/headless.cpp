// The headless back end for tests: a key script, a virtual clock, a printer
// sink, and the screen read back cell by cell.
#include "platform/headless.h"

#include <algorithm>

#include "base/cp437.h"
#include "base/utf8.h"
#include "platform/keys.h"

namespace quire::platform {

// Plays a scripted user for the emulated PC and reads its screen back. The builder methods queue
// entries in script_; a blocking ReadInput, or a printer write that finds the sink full, has
// DeliverNext move them into pc.keys, and an empty script throws ProgramEnd there. Time passes
// only as Pause adds to clock_ms or a test sets it. The free functions at the end read bytes and
// attributes from video memory and glyphs from the text cells.
HeadlessBackend::HeadlessBackend(MachineConfig config) : config_(config) {}

HeadlessBackend& HeadlessBackend::Key(uint8_t ch, bool ahead) {
  script_.push_back(Entry{KeyStroke{ch, 0}, false, ahead, 0, 0, {}});
  return *this;
}

HeadlessBackend& HeadlessBackend::Extended(uint8_t scan, bool ahead) {
  script_.push_back(Entry{KeyStroke{0, scan}, false, ahead, 0, 0, {}});
  return *this;
}

HeadlessBackend& HeadlessBackend::Type(std::string_view text) {
  for (const char c : text) Key(static_cast<uint8_t>(c));
  return *this;
}

HeadlessBackend& HeadlessBackend::TypeUtf8(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    char32_t c = 0;
    // The loop has no step of its own: it counts on NextCodePoint to move pos past malformed bytes
    // too.
    if (!NextCodePoint(text, &pos, &c)) continue;
    // Bytes below 32 would read as control keys (13 is Enter), so characters that map there go as
    // kText with their code point.
    if (const auto b = UnicodeToCp437(c); b && *b >= 32) {
      Key(*b);
    } else {
      Entry e;
      e.key = KeyStroke{0, key::kText, c};
      script_.push_back(e);
    }
  }
  return *this;
}

HeadlessBackend& HeadlessBackend::Break(bool ahead) {
  script_.push_back(Entry{KeyStroke{}, true, ahead, 0, 0, {}});
  return *this;
}

HeadlessBackend& HeadlessBackend::Resize(int columns, int rows) {
  Entry e;
  e.resize_columns = columns;
  e.resize_rows = rows;
  script_.push_back(e);
  return *this;
}

HeadlessBackend& HeadlessBackend::Do(std::function<void()> step) {
  Entry e;
  e.step = std::move(step);
  script_.push_back(std::move(e));
  return *this;
}

void HeadlessBackend::Present(const Pc&) { ++presents; }

// A wait with an empty buffer delivers the next entry and every entry typed
// ahead behind it; a poll delivers nothing, since typed-ahead keys already
// came with the entry before them. A wait with nothing left ends the run.
void HeadlessBackend::ReadInput(Pc& pc, bool block) {
  if (!block || !pc.keys.empty()) return;
  DeliverNext(pc);
}

void HeadlessBackend::DeliverNext(Pc& pc) {
  if (script_.empty()) throw ProgramEnd{-1, true};
  bool first = true;
  while (!script_.empty() && (first || script_.front().ahead)) {
    const Entry e = script_.front();
    script_.pop_front();
    if (e.step) {
      e.step();
      // Since first stays true, Key('a'), Do(s), Key('b') gives a in one wait, then s and b in the
      // next. A step that ends the script delivers nothing; the next wait throws.
      continue;  // the entry after it comes in the same wait
    }
    if (e.resize_columns != 0) {
      // Config() reports the new size from here on, even where ResizeScreen leaves a described
      // screen alone.
      config_.columns = e.resize_columns;
      config_.rows = e.resize_rows;
      ResizeScreen(pc, e.resize_columns, e.resize_rows);
    } else if (e.is_break) {
      // No key is queued: the break only sets a flag, which ConsoleReadKey checks before it waits
      // again.
      SignalBreak(pc);
    } else {
      pc.keys.push_back(e.key);
    }
    first = false;
  }
}

void HeadlessBackend::Pause(Pc&, int milliseconds) {
  pauses.push_back(milliseconds);
  // A negative pause is recorded but must not reach the cast, which would wrap to a huge step.
  if (milliseconds > 0) clock_ms += static_cast<uint64_t>(milliseconds);
}

PrinterWriteResult HeadlessBackend::PrinterWrite(Pc& pc, std::span<const uint8_t> bytes,
                                                size_t* written) {
  if (printer_write_fails) return PrinterWriteResult::kFailed;
  // The min keeps the unsigned subtraction from wrapping if a test sets the capacity below what is
  // already held. With capacity 10, 8 bytes held and 5 offered, room is 2 and the result is
  // kPaused.
  const size_t room = printer_capacity - std::min(printer_capacity, printer_bytes.size());
  const size_t taken = std::min(room, bytes.size());
  printer_bytes.append(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken));
  *written += taken;
  if (taken == bytes.size()) return PrinterWriteResult::kDone;
  // The sink takes nothing more: the wait ends with the next key.
  ++printer_waits;
  if (pc.keys.empty()) DeliverNext(pc);
  return PrinterWriteResult::kPaused;
}

namespace {

const uint8_t* ConstCell(const Pc& pc, int col, int row) {
  // CellPtr counts cells linearly, so column 81 of an 80-column screen would give column 1 of the
  // next row; only the row can be left to it.
  if (col < 1 || col > pc.columns) return nullptr;
  return CellPtr(const_cast<Pc&>(pc), col, row);
}

}  // namespace

uint8_t CharAt(const Pc& pc, int col, int row) {
  const uint8_t* cell = ConstCell(pc, col, row);
  return cell ? cell[0] : 0;
}

uint8_t AttrAt(const Pc& pc, int col, int row) {
  const uint8_t* cell = ConstCell(pc, col, row);
  return cell ? cell[1] : 0;
}

CellText TextAt(const Pc& pc, int col, int row) {
  if (col < 1 || col > pc.columns) return CellText{};
  const CellText* text = TextPtr(pc, col, row);
  return text ? *text : CellText{};
}

std::string RowText(const Pc& pc, int row, int from, int to) {
  std::string text;
  if (row < 1 || row > pc.rows) return text;
  from = std::max(from, 1);
  to = to < 0 ? pc.columns : std::min(to, pc.columns);
  for (int col = from; col <= to; ++col) text.push_back(static_cast<char>(CharAt(pc, col, row)));
  return text;
}

std::string RowUtf8(const Pc& pc, int row, int from, int to) {
  std::string text;
  if (row < 1 || row > pc.rows) return text;
  from = std::max(from, 1);
  to = to < 0 ? pc.columns : std::min(to, pc.columns);
  for (int col = from; col <= to; ++col) {
    const CellText cell = TextAt(pc, col, row);
    if (cell.style & kStyleWideRight) {
      const bool has_left = col > 1 && (TextAt(pc, col - 1, row).style & kStyleWideLeft);
      // The left half's glyph already fills both columns. A blank stands in when that half is
      // absent or lies before the range, as when from is the right half's column.
      if (!has_left || col == from) text.push_back(' ');
      continue;
    }
    if (cell.glyph != 0) {
      AppendGlyph(pc, cell.glyph, text);
    } else {
      AppendUtf8(text, Cp437ToUnicode(CharAt(pc, col, row)));
    }
  }
  return text;
}

}  // namespace quire::platform
