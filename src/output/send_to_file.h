// Send to file: a range of the manuscript as a plain text file.
#pragma once

#include "output/output_state.h"
#include "viewer/viewer.h"

namespace quire::output {

void SendToFile(viewer::Viewer& vw, OutputState& out);

}  // namespace quire::output
