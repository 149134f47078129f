// Find and repeat search.
#pragma once

#include <cstdint>

#include "base/pstring.h"
#include "viewer/reader.h"

namespace quire::search {

void RunSearch(viewer::Reader& r);
void ReportSearchFailure(viewer::Reader& r);
// The progress figure shown when the scan reaches line l of the range: the
// share of the range before l in whole per cent, halves rounded up; lines
// below the range count as none of it.
unsigned ProgressPercent(unsigned l, const viewer::OutputRange& range);
// The decimal digits of value, right-aligned with blanks in width columns;
// never cut.
PString NumberText(uint16_t value, int width);

}  // namespace quire::search
