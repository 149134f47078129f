// Output range selection: the whole manuscript, the section or the screen.
#pragma once

#include "viewer/reader.h"

namespace quire::output {

void SelectOutputRange(viewer::Reader& r);

}  // namespace quire::output
