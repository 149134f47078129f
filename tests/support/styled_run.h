// A style run of a document line, as the tests of what writes and reads
// styled lines spell it.
#pragma once

#include <cstdint>

#include "store/document.h"

namespace quire::testing {

inline store::StyleRun StyledRun(uint64_t begin, uint64_t length, uint16_t flags,
                                 store::Colour fg = {}, store::Colour bg = {}) {
  store::StyleRun r;
  r.begin = begin;
  r.length = length;
  r.flags = flags;
  r.foreground = fg;
  r.background = bg;
  return r;
}

}  // namespace quire::testing
