// Find and repeat search.
#pragma once

#include <cstdint>

#include "base/pstring.h"
#include "viewer/reader.h"

namespace quire::search {

void RunSearch(viewer::Reader& r);
void ReportSearchFailure(viewer::Reader& r);
// The decimal digits of value, right-aligned with blanks in width columns;
// never cut.
PString NumberText(uint16_t value, int width);

}  // namespace quire::search
