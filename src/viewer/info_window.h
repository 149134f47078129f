// The info window: the manuscript's info lines in a framed pop-up.
#pragma once

#include "viewer/viewer.h"

namespace quire::viewer {

void InfoWindow(Viewer& vw);

}  // namespace quire::viewer
