// The key summary: every key of the command loop in a framed pop-up over
// the pane, closed by any key with the screen put back.
#pragma once

#include "viewer/viewer.h"

namespace quire::viewer {

void KeySummary(Viewer& vw);

}  // namespace quire::viewer
