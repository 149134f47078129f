// Whole-reader runs on the headless back end with a small fixture image.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bind/image_writer.h"
#include "import/document.h"
#include "platform/headless.h"
#include "platform/pc.h"
#include "reader/session.h"
#include "store/document.h"

namespace quire::testing {

// The bytes of an image written from d; fails the current test on error.
std::vector<uint8_t> BuildImage(const bind::ImageDescription& d);

// A description with n lines "Line 1" .. "Line n" and nothing else set.
bind::ImageDescription NumberedLines(int n);

// A document's screen of the given size, in a UTF-8 terminal that shows
// every style.
platform::MachineConfig DocumentScreenConfig(int columns = 80, int rows = 25);

// One reader on one headless PC. Add keys to `backend`, then Run(); the run
// ends when the program ends or the key script runs out (Run returns -1).
// Afterwards `reader` holds every record and `pc` every cell.
class ReaderHarness {
 public:
  explicit ReaderHarness(const bind::ImageDescription& d, platform::MachineConfig config = {});
  explicit ReaderHarness(std::vector<uint8_t> image, platform::MachineConfig config = {});
  // A document read through its reading interface, on a document's screen
  // of config.columns x config.rows (config.document is set here).
  explicit ReaderHarness(std::unique_ptr<store::DocumentStore> document,
                         platform::MachineConfig config = DocumentScreenConfig());

  int Run(std::vector<std::string> args = {});

  std::string Row(int row, int from = 1, int to = 80) const;  // cp437 bytes
  std::string Utf8Row(int row, int from = 1, int to = -1) const;  // as a UTF-8 terminal shows it
  platform::CellText Text(int col, int row) const;
  uint8_t Attr(int col, int row) const;
  uint8_t Char(int col, int row) const;
  // The attributes of columns from..to of a row as letters from `legend`
  // ('?' for an attribute not in it), so a test shows colour as text.
  std::string AttrLetters(int row, int from, int to,
                          const std::map<uint8_t, char>& legend) const;

  // Runs f on the reader as it was left by the last run, with the keys
  // added to `backend` since: nullopt when f returned, otherwise the exit
  // code it ended with (-1 when the key script ran out).
  std::optional<int> Continue(const std::function<void()>& f);

  platform::HeadlessBackend backend;
  std::unique_ptr<platform::Pc> pc;
  std::vector<uint8_t> image;
  std::unique_ptr<reader::Session> reader;
};

// A harness over the document imported from `text` in `format`, as quire
// FILE opens it on a screen of columns x rows: Markdown keeps its blocks and
// source lines, to be laid out again for another width.
std::unique_ptr<ReaderHarness> OpenImported(std::string_view text, import::Format format,
                                            int columns, int rows);

// A harness over `text` written to a file of the running test's own (named
// after `stem` and the test, so that tests may run side by side) and opened
// as quire opens a file on a terminal: a long Markdown document from its
// first part, the whole to be imported beside it (Session::import_whole); a
// long plain text (extension ".txt") with only its start indexed, its
// styled whole kept for its count to ask for (Session::styled_wholes).
std::unique_ptr<ReaderHarness> OpenOnTerminal(std::string_view text, std::string_view stem,
                                              int columns = 80, int rows = 25,
                                              std::string_view extension = ".md");

}  // namespace quire::testing
