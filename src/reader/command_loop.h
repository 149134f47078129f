// The command loop: the first screen, then one key at a time.
#pragma once

#include "reader/session.h"

namespace quire::reader {

void CommandLoop(Session& s);
void LineDown(Session& s);
void QuitPrompt(Session& s);
// Starts counting the shown document's lines beside the reader when it
// opened with only its start indexed, or takes up the count already
// running for it.
void CountLinesBeside(Session& s);

}  // namespace quire::reader
