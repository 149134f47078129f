// Send to file: a range of the manuscript as a plain text file.
#pragma once

#include "viewer/reader.h"

namespace quire::output {

void SendToFile(viewer::Reader& r);

}  // namespace quire::output
