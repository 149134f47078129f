// The record of one reading session: the viewer's record and the records of
// the commands above it, each defined and reset by its owner, and the
// document the viewer reads when it reads no described manuscript.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>

#include "output/output_state.h"
#include "platform/pc.h"
#include "reader/command_line.h"
#include "search/search.h"
#include "store/document.h"
#include "viewer/viewer.h"

namespace quire::reader {

struct Session {
  // A described manuscript: the image's bytes, read through the viewer's
  // manuscript store.
  Session(platform::Pc& pc, std::span<const uint8_t> image_bytes) : viewer(pc, image_bytes) {}
  // A document, owned here and read through its reading interface.
  Session(platform::Pc& pc, std::unique_ptr<store::DocumentStore> doc)
      : viewer(pc, {}), document(std::move(doc)) {
    viewer.document = document.get();
    viewer.opened_document = true;
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  viewer::Viewer viewer;
  search::SearchState search;
  output::OutputState output;
  std::unique_ptr<store::DocumentStore> document;

  // Where a document opens (+N, +G, +/PATTERN, or a remembered line), and
  // its marks (m and a letter: the line on the pane's first row).
  StartPlace start;
  std::map<char, uint64_t> marks;
};

}  // namespace quire::reader
