// Whole-reader runs on the headless back end with a small fixture image.
#include "support/reader_fixture.h"

#include <gtest/gtest.h>

#include <fstream>

#include "import/document_import.h"
#include "reader/open_document.h"
#include "reader/program.h"

namespace quire::testing {

std::vector<uint8_t> BuildImage(const bind::ImageDescription& d) {
  std::string error;
  std::vector<uint8_t> image = bind::WriteImage(d, &error);
  // EXPECT is used because a fatal ASSERT cannot stand in a function that returns a value. After a
  // failure the empty image is still returned and the caller goes on with it.
  EXPECT_FALSE(image.empty()) << error;
  return image;
}

bind::ImageDescription NumberedLines(int n) {
  bind::ImageDescription d;
  d.title = "Fixture";
  for (int i = 1; i <= n; ++i) d.lines.push_back("Line " + std::to_string(i));
  return d;
}

ReaderHarness::ReaderHarness(const bind::ImageDescription& d, platform::MachineConfig config)
    : ReaderHarness(BuildImage(d), config) {}

// The bytes are moved into the harness before the session is built on them. Members are destroyed
// in reverse order of declaration, so the session goes first, then the image, the PC and the back
// end; keep that order in the class.
ReaderHarness::ReaderHarness(std::vector<uint8_t> bytes, platform::MachineConfig config)
    : backend(config), image(std::move(bytes)) {
  pc = std::make_unique<platform::Pc>(backend);
  reader = std::make_unique<reader::Session>(*pc, image);
}

ReaderHarness::ReaderHarness(std::unique_ptr<store::DocumentStore> document,
                             platform::MachineConfig config)
    : backend([&] {
        // The flag has to be set before the back end is built from the configuration, so it is
        // done inside the initializer. Whatever the caller put there is overwritten; the other
        // settings pass through, and `image` stays empty.
        config.document = true;
        return config;
      }()) {
  pc = std::make_unique<platform::Pc>(backend);
  reader = std::make_unique<reader::Session>(*pc, std::move(document));
}

platform::MachineConfig DocumentScreenConfig(int columns, int rows) {
  platform::MachineConfig config;
  config.document = true;
  config.columns = columns;
  config.rows = rows;
  config.styles = platform::kStylesShown;
  config.unicode = true;
  return config;
}

std::unique_ptr<ReaderHarness> OpenImported(std::string_view text, import::Format format,
                                            int columns, int rows) {
  import::DocumentImportOptions options;
  options.format = format;
  import::DocumentImport imported = import::ImportDocument(
      "doc", std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), options);
  // Just the document is moved out of the import result; its source lines and Markdown blocks are
  // still read below.
  auto h = std::make_unique<ReaderHarness>(std::move(imported.document),
                                           DocumentScreenConfig(columns, rows));
  h->reader->viewer.source_lines = imported.source_lines;
  h->reader->markdown = imported.markdown;
  // Without Markdown blocks the width is 0; with them it is 78, whatever number of columns the
  // screen has.
  h->reader->markdown_width = imported.markdown != nullptr ? 78 : 0;
  return h;
}

std::unique_ptr<ReaderHarness> OpenOnTerminal(std::string_view text, std::string_view stem,
                                              int columns, int rows, std::string_view extension) {
  // The name comes from the running test, so this must be called from inside one: outside a test
  // there is no current test info to read. Two calls in one test with the same stem and extension
  // write to the same file.
  const std::string path = ::testing::TempDir() + "/" + std::string(stem) + "_" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                           std::string(extension);
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the file is opened for reading.
  std::ofstream(path, std::ios::binary) << text;
  reader::OpenedDocument opened;
  std::string error;
  EXPECT_TRUE(reader::OpenDocument(path, &opened, &error, 80, std::nullopt, true)) << error;
  auto h = std::make_unique<ReaderHarness>(std::move(opened.document),
                                           DocumentScreenConfig(columns, rows));
  reader::Session& s = *h->reader;
  s.viewer.source_lines = opened.source_lines;
  s.markdown = opened.markdown;
  s.markdown_width = 78;
  s.import_whole = opened.import_whole;
  // The key is the session's own document, so this has to wait until the harness has taken the
  // document over. The null test keeps an entry without content out of the map.
  if (opened.styled_whole != nullptr) s.styled_wholes[s.document] = opened.styled_whole;
  s.first_document = s.document.get();
  return h;
}

int ReaderHarness::Run(std::vector<std::string> args) {
  // The arguments are replaced for each run, so a later Run() without arguments does not inherit
  // those of the one before.
  reader->viewer.args = std::move(args);
  return reader::RunProgram(*reader);
}

std::string ReaderHarness::Row(int row, int from, int to) const {
  return platform::RowText(*pc, row, from, to);
}
std::string ReaderHarness::Utf8Row(int row, int from, int to) const {
  return platform::RowUtf8(*pc, row, from, to);
}
platform::CellText ReaderHarness::Text(int col, int row) const {
  return platform::TextAt(*pc, col, row);
}
uint8_t ReaderHarness::Attr(int col, int row) const { return platform::AttrAt(*pc, col, row); }
uint8_t ReaderHarness::Char(int col, int row) const { return platform::CharAt(*pc, col, row); }

std::string ReaderHarness::AttrLetters(int row, int from, int to,
                                       const std::map<uint8_t, char>& legend) const {
  std::string out;
  // Both ends are included: columns 3 to 5 give three letters, and a `from` beyond `to` gives an
  // empty string.
  for (int col = from; col <= to; ++col) {
    const auto it = legend.find(Attr(col, row));
    out.push_back(it == legend.end() ? '?' : it->second);
  }
  return out;
}

std::optional<int> ReaderHarness::Continue(const std::function<void()>& f) {
  try {
    f();
  } catch (const platform::ProgramEnd& end) {
    // A script that ran out is tested first, so its result is -1 whatever exit code came with it.
    // Other exceptions are not caught here and reach the test.
    return end.script_ended ? -1 : end.exit_code;
  }
  // An empty result means that f returned, which keeps it apart from a program that ended with
  // exit code 0.
  return std::nullopt;
}

}  // namespace quire::testing
