// The command loop: the first screen, then one key at a time.
#pragma once

#include "viewer/reader.h"

namespace quire::reader {

void CommandLoop(viewer::Reader& r);
void LineDown(viewer::Reader& r);
void QuitPrompt(viewer::Reader& r);

}  // namespace quire::reader
