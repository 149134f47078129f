// The binder's messages quote input through the one escaping function of
// base/, which the reader's messages use as well.
#pragma once

#include "base/visible_text.h"

namespace quire::bind {

using quire::VisibleText;

}  // namespace quire::bind
