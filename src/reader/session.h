// The record of one reading session: the viewer's record and the records of
// the commands above it, each defined and reset by its owner, and the
// document the viewer reads when it reads no described manuscript.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>

#include "import/document_import.h"
#include "import/markdown_blocks.h"
#include "import/text_lines_document.h"
#include "import/text_source.h"
#include "reader/background_work.h"
#include "output/output_state.h"
#include "platform/pc.h"
#include "reader/command_line.h"
#include "reader/document_places.h"
#include "reader/open_document.h"
#include "search/search.h"
#include "store/document.h"
#include "viewer/display_rows.h"
#include "viewer/viewer.h"

namespace quire::reader {

struct Session {
  // A described manuscript: the image's bytes, read through the viewer's
  // manuscript store.
  Session(platform::Pc& pc, std::span<const uint8_t> image_bytes) : viewer(pc, image_bytes) {}
  // A document, owned here and read through its reading interface.
  Session(platform::Pc& pc, std::shared_ptr<store::DocumentStore> doc)
      : viewer(pc, {}), document(std::move(doc)) {
    viewer.document = document.get();
    viewer.opened_document = true;
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  viewer::Viewer viewer;
  search::SearchState search;
  output::OutputState output;
  // Shared with the places of the history and the documents named on the
  // command line, which keep the documents left for another.
  std::shared_ptr<store::DocumentStore> document;
  Places places;
  // A Markdown document's blocks, to lay it out again for the screen's
  // width, and the text width it is laid out for now.
  std::shared_ptr<const import::MarkdownBlocks> markdown;
  int markdown_width = 0;
  // The top's place after the last resize and the position in its line it
  // stood for: while the view stays there, a run of resizes keeps to that
  // position, not to the start of whatever row it fell in at each size.
  viewer::RowPlace resized_top{0, 0};
  uint64_t resized_position = 0;

  // Where a document opens (+N, +G, +/PATTERN, or a remembered line), and
  // its marks (m and a letter: the line on the pane's first row).
  StartPlace start;
  std::map<char, uint64_t> marks;
  // Plain text that is still coming (a pipe): its source, and the document
  // it grows, which `document` owns. Null once it has all come.
  std::unique_ptr<import::TextSource> input;
  import::TextLinesDocument* growing = nullptr;
  // Standard input had sent nothing when the reader started: its first
  // block is still coming (OpenedDocument::first_block_coming).
  bool first_block_coming = false;
  bool binary_asked_later = false;
  // The inputs of documents left for another while still coming (a
  // compressed text opened later, a pipe), each kept with its document and
  // read on once it is shown again: nothing of them is lost.
  struct KeptInput {
    std::unique_ptr<import::TextSource> input;
    import::TextLinesDocument* growing = nullptr;
  };
  std::map<std::weak_ptr<store::DocumentStore>, KeptInput, std::owner_less<>> inputs;
  // Why the input stopped the reader (memory ran out), told once the
  // terminal is back.
  std::string input_error;
  // The document's path ("-" for standard input), for following a file.
  std::string path;
  // Following the end of the input as it grows (+F, Alt+F); any movement
  // stops it.
  bool following = false;
  bool follow_at_start = false;

  // A document of which only a first part is shown: the import of the
  // whole, for a Markdown text width, run beside the reader, and the piece
  // of work running it (0 while none does). Null once the whole is there.
  WholeImport import_whole;
  uint64_t whole_work = 0;
  std::shared_ptr<std::atomic<bool>> whole_abandon;
  // The whole imports of the documents left for another while shown in
  // part: each goes on beside the reader, and what it brings waits in its
  // own document's entry (`done`, imported for `width`) until that
  // document is shown again. whole_hold, when set, runs on the importing
  // thread before it imports: a test holds the import there.
  struct KeptWhole {
    WholeImport import;
    uint64_t work = 0;
    std::shared_ptr<std::atomic<bool>> abandon;  // asks the running import to stop
    std::shared_ptr<import::DocumentImport> done;
    int width = 0;
  };
  std::map<std::weak_ptr<store::DocumentStore>, KeptWhole, std::owner_less<>> wholes;
  // The whole of the document just shown again, brought while it was left,
  // to be put in its part's place once its top is set.
  std::shared_ptr<import::DocumentImport> whole_done;
  int whole_done_width = 0;
  std::function<void()> whole_hold;
  // The piece of `work` counting the lines of a plain text opened with only
  // its start indexed (0: none runs). count_hold, when set, runs on the
  // counting thread before it counts: a test holds the count there while it
  // looks at the reader.
  uint64_t counting = 0;
  // The counts running, one for each document whose lines are counted
  // (a document left for another goes on being counted).
  std::map<std::weak_ptr<store::DocumentStore>, uint64_t, std::owner_less<>> counts;
  std::function<void()> count_hold;
  // The styled imports of plain texts whose rest is looked at as their
  // lines are counted (OpenedDocument::styled_whole): one whose count finds
  // a form feed, an escape or a backspace is imported whole as styled or
  // paged text, which then takes its place.
  std::map<std::weak_ptr<store::DocumentStore>, WholeImport, std::owner_less<>> styled_wholes;
  // The document the reader started on, whose place is kept when the
  // reader ends on it (it is another object once a styled whole took its
  // place).
  const store::DocumentStore* first_document = nullptr;
  // The piece measuring its widest line (0: none), and whether it is to
  // start once the lines are counted.
  uint64_t measuring = 0;
  bool measure_when_counted = false;

  // Work under way beside the reader for the documents above. Last, so that
  // it is stopped before anything it works on goes.
  BackgroundWork work;
};

}  // namespace quire::reader
