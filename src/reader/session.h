// The record of one reading session: the viewer's record and the records of
// the commands above it, each defined and reset by its owner.
#pragma once

#include <cstdint>
#include <span>

#include "output/output_state.h"
#include "platform/pc.h"
#include "search/search.h"
#include "viewer/viewer.h"

namespace quire::reader {

struct Session {
  Session(platform::Pc& pc, std::span<const uint8_t> image_bytes) : viewer(pc, image_bytes) {}

  viewer::Viewer viewer;
  search::SearchState search;
  output::OutputState output;
};

}  // namespace quire::reader
