// Output range selection: the whole manuscript, the section or the screen.
#pragma once

#include "output/output_state.h"
#include "viewer/viewer.h"

namespace quire::output {

// Asks the range question and stores the choice in `range`. False when the
// reader pressed Esc; the range is then left as it was.
bool SelectOutputRange(viewer::Viewer& vw, OutputRange& range);

}  // namespace quire::output
