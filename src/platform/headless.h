// The headless back end, for tests: the adapter, mode and rows chosen by the
// test, a key script, a virtual clock, a printer sink with a settable status
// byte, a record of port writes and BIOS calls. When the script has run out
// and the program waits for a key, the run ends (ProgramEnd with
// script_ended) and everything stays here to inspect.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend.h"
#include "platform/keys.h"  // the key names of the scripts

namespace quire::platform {

class HeadlessBackend : public Backend {
 public:
  explicit HeadlessBackend(MachineConfig config = {});

  // The key script. Each entry reaches the BIOS buffer when the program
  // waits (INT 28h) and the buffer is empty; entries added with ahead = true
  // arrive together with the entry before them, so that a key is already
  // waiting while a long operation polls the keyboard.
  HeadlessBackend& Key(uint8_t ch, bool ahead = false);
  HeadlessBackend& Extended(uint8_t scan, bool ahead = false);
  HeadlessBackend& Type(std::string_view text);  // ordinary keys, one entry each
  // UTF-8 text as a UTF-8 terminal sends it: a character of code page 437
  // as its byte, any other as key::kText with its code point.
  HeadlessBackend& TypeUtf8(std::string_view text);
  HeadlessBackend& Break(bool ahead = false);    // Ctrl+Break
  // The terminal takes a new size: a document's screen follows it
  // (ResizeScreen), a described one keeps its own.
  HeadlessBackend& Resize(int columns, int rows);
  // Runs `step` (test code: letting held work go on, say) where the script
  // reaches it, then delivers the entry after it in the same wait.
  HeadlessBackend& Do(std::function<void()> step);
  bool ScriptDone() const { return script_.empty(); }
  // The program's work beside the keys is finished before each key (true),
  // or left to run on its threads, for a test that steps it itself.
  bool finish_work_before_keys = true;

  // Printer sink.
  uint8_t printer_status = 0x90;
  bool printer_write_fails = false;
  // Bytes the sink takes in all; past them it takes no more, as a spooler
  // that stopped reading: a write then waits for the next script entry (the
  // keyboard), and ends the run when the script is done.
  size_t printer_capacity = SIZE_MAX;
  int printer_waits = 0;  // writes that found the sink taking nothing
  std::string printer_bytes;
  bool printer_opened = false;

  // Virtual clock and what happened.
  uint64_t clock_ms = 0;
  std::vector<int> pauses;
  int presents = 0;
  int bells = 0;
  // The Pc's record of port writes and BIOS calls, in order.
  std::vector<std::string> log;

  // Backend.
  MachineConfig Config() override { return config_; }
  void Present(const Pc& pc) override;
  void ReadInput(Pc& pc, bool block) override;
  void Pause(Pc& pc, int milliseconds) override;
  uint64_t NowMs() override { return clock_ms; }
  bool FinishesWorkBeforeKeys() override { return finish_work_before_keys; }
  void Bell() override { ++bells; }
  std::vector<std::string>* EventLog() override { return &log; }
  void PrinterOpen() override { printer_opened = true; }
  uint8_t PrinterStatus() override { return printer_status; }
  PrinterWriteResult PrinterWrite(Pc& pc, std::span<const uint8_t> bytes,
                                  size_t* written) override;

 private:
  struct Entry {
    KeyStroke key;
    bool is_break = false;
    bool ahead = false;
    int resize_columns = 0;  // a resize when not 0
    int resize_rows = 0;
    std::function<void()> step;  // run, not delivered, when set
  };
  // Moves the next script entry, and the entries typed ahead behind it, into
  // the BIOS buffer; ends the run when the script is done.
  void DeliverNext(Pc& pc);

  MachineConfig config_;
  std::deque<Entry> script_;
};

// Reading the screen back in tests, cells counted from 1.
uint8_t CharAt(const Pc& pc, int col, int row);
uint8_t AttrAt(const Pc& pc, int col, int row);
// The text cell (a blank one outside the screen).
CellText TextAt(const Pc& pc, int col, int row);
// Row text as code page 437 bytes, columns from..to (to -1: the last).
std::string RowText(const Pc& pc, int row, int from = 1, int to = -1);
// Row text as UTF-8, as a UTF-8 terminal shows it: a cell's glyph where it
// has one, else the code page 437 glyph of its byte; the second cell of a
// wide character adds nothing (a lone one, a blank).
std::string RowUtf8(const Pc& pc, int row, int from = 1, int to = -1);

}  // namespace quire::platform
