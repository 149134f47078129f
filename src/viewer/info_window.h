// The info window: the manuscript's info lines in a framed pop-up.
#pragma once

#include "viewer/reader.h"

namespace quire::viewer {

void InfoWindow(Reader& r);

}  // namespace quire::viewer
