// The command loop: the first screen, then one key at a time.
#pragma once

#include "viewer/reader.h"

namespace quire::viewer {

void CommandLoop(Reader& r);
void LineDown(Reader& r);
void QuitPrompt(Reader& r);

}  // namespace quire::viewer
