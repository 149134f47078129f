// A whole reader on a headless PC whose back end also records the bottom row
// whenever the program polls the keyboard, waits for a key or pauses, so a
// test can see progress figures and messages that are gone by the end.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bind/image_writer.h"
#include "platform/headless.h"
#include "platform/pc.h"
#include "support/reader_fixture.h"
#include "reader/program.h"
#include "reader/session.h"

namespace quire::testing {

class RecordingBackend : public platform::HeadlessBackend {
 public:
  using HeadlessBackend::HeadlessBackend;

  std::vector<std::string> polled;  // at a keyboard poll that does not wait
  std::vector<std::string> polled_second;  // the second row, at the same polls
  std::vector<std::string> waited;  // at a key wait
  std::vector<std::string> paused;  // at a timed pause
  std::vector<std::string> paused_attrs;  // the bottom row's attributes, hex pairs
  // The virtual clock goes on by this much at every poll, so that a long
  // scan takes time in a test.
  uint64_t ms_per_poll = 0;

  void ReadInput(platform::Pc& pc, bool block) override {
    (block ? waited : polled).push_back(platform::RowText(pc, pc.rows));
    if (!block) polled_second.push_back(platform::RowText(pc, 2));
    if (!block) clock_ms += ms_per_poll;
    HeadlessBackend::ReadInput(pc, block);
  }
  void Pause(platform::Pc& pc, int milliseconds) override {
    paused.push_back(platform::RowText(pc, pc.rows));
    std::string attrs;
    static const char* kHex = "0123456789ABCDEF";
    for (int col = 1; col <= platform::kColumns; ++col) {
      const uint8_t a = platform::AttrAt(pc, col, pc.rows);
      attrs.push_back(kHex[a >> 4]);
      attrs.push_back(kHex[a & 15]);
    }
    paused_attrs.push_back(attrs);
    HeadlessBackend::Pause(pc, milliseconds);
  }
};

class RecordingRun {
 public:
  explicit RecordingRun(const bind::ImageDescription& d, platform::MachineConfig config = {})
      : backend(config), image(BuildImage(d)) {
    pc = std::make_unique<platform::Pc>(backend);
    reader = std::make_unique<reader::Session>(*pc, image);
  }

  int Run() { return reader::RunProgram(*reader); }

  // Runs f on the reader as the last run left it, with the keys added since.
  std::optional<int> Continue(const std::function<void()>& f) {
    try {
      f();
    } catch (const platform::ProgramEnd& end) {
      return end.script_ended ? -1 : end.exit_code;
    }
    return std::nullopt;
  }

  std::string Row(int row, int from = 1, int to = 80) const {
    return platform::RowText(*pc, row, from, to);
  }
  std::string Bottom() const { return Row(pc->rows); }
  uint8_t Attr(int col, int row) const { return platform::AttrAt(*pc, col, row); }
  // Attributes of columns from..to as letters: '.' text, 'M' match, 'h'
  // highlight, '?' anything else.
  std::string Letters(int row, int from, int to) const {
    const std::map<uint8_t, char> legend = {
        {reader->viewer.palette.TextAttr, '.'},
        {reader->viewer.palette.MatchAttr, 'M'},
        {reader->viewer.palette.HighlightAttr, 'h'},
    };
    std::string out;
    for (int col = from; col <= to; ++col) {
      const auto it = legend.find(Attr(col, row));
      out.push_back(it == legend.end() ? '?' : it->second);
    }
    return out;
  }

  RecordingBackend backend;
  std::unique_ptr<platform::Pc> pc;
  std::vector<uint8_t> image;
  std::unique_ptr<reader::Session> reader;
};

// The key script of one F: the text, Enter, then the scope answer.
inline void TypeFind(platform::HeadlessBackend& b, const std::string& text,
                     uint8_t scope = platform::key::kEnter) {
  b.Type("F");
  b.Type(text);
  b.Key(platform::key::kEnter);
  b.Key(scope);
}

}  // namespace quire::testing
