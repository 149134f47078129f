// A whole reader of a document (a store::MemoryDocument fixture) on a
// headless PC with a document's screen, whose back end records the bottom row
// at every poll, key wait and pause, as RecordingRun does for manuscripts.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/headless.h"
#include "platform/pc.h"
#include "reader/program.h"
#include "reader/session.h"
#include "search/recording_run.h"
#include "store/document.h"

namespace quire::testing {

// A document's screen of `columns` x `rows` in a UTF-8 terminal that shows
// every style.
inline platform::MachineConfig DocumentScreen(int columns = 80, int rows = 25) {
  platform::MachineConfig config;
  config.document = true;
  config.columns = columns;
  config.rows = rows;
  config.unicode = true;
  config.styles = 0xFF;
  return config;
}

// Lines of plain text, each without runs.
inline store::Document PlainDocument(const std::vector<std::string>& lines) {
  store::Document d;
  d.title = "Document";
  for (const std::string& line : lines) d.lines.push_back({line, {}});
  return d;
}

inline store::StyleRun Styled(uint64_t begin, uint64_t length, uint16_t flags) {
  store::StyleRun r;
  r.begin = begin;
  r.length = length;
  r.flags = flags;
  return r;
}

class DocumentRun {
 public:
  explicit DocumentRun(store::Document d, platform::MachineConfig config = DocumentScreen())
      : backend(config) {
    pc = std::make_unique<platform::Pc>(backend);
    reader = std::make_unique<reader::Session>(
        *pc, std::make_unique<store::MemoryDocument>(std::move(d)));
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

  // R for a UTF-8 text the prompt cannot take (it types code page 437).
  void RepeatFor(const std::string& utf8) {
    reader::Session& r = *reader;
    Continue([&] {
      r.search.SearchText = PString("?");
      r.search.document_text = utf8;
      r.search.range = {1, r.viewer.view.TotalLines};
      r.search.RepeatSearch = true;
      search::RunSearch(r.viewer, r.search);
      r.search.RepeatSearch = false;
    });
  }

  std::string Row(int row, int from = 1, int to = -1) const {
    return platform::RowUtf8(*pc, row, from, to);
  }
  uint8_t Attr(int col, int row) const { return platform::AttrAt(*pc, col, row); }
  // Attributes of columns from..to as letters: 'M' match, '.' anything else.
  std::string Marks(int row, int from, int to) const {
    std::string out;
    for (int col = from; col <= to; ++col)
      out.push_back(Attr(col, row) == reader->viewer.palette.MatchAttr ? 'M' : '.');
    return out;
  }

  RecordingBackend backend;
  std::unique_ptr<platform::Pc> pc;
  std::unique_ptr<reader::Session> reader;
};

}  // namespace quire::testing
