// The command loop: the first screen, then one key at a time.
#pragma once

#include "reader/session.h"

namespace quire::reader {

void CommandLoop(Session& s);
void LineDown(Session& s);
void QuitPrompt(Session& s);

}  // namespace quire::reader
