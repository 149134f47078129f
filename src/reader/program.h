// The program entry: the services in their fixed order, the viewer, the
// command loop, the shutdown; every end goes through the exit chain.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "reader/session.h"

namespace quire::reader {

// Runs the reader: the session's viewer holds the emulated PC, the image
// bytes (exactly store::kImageSize) and the command-line parameters (program
// name excluded). Returns the exit code: 0 for every ordinary end, 255 after
// Ctrl+Break. A headless run whose key script ran out returns -1.
int RunProgram(Session& s);

}  // namespace quire::reader
