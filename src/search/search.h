// Find and repeat search.
#pragma once

#include <cstdint>

#include "viewer/reader.h"

namespace quire::search {

void RunSearch(viewer::Reader& r);
void ReportSearchFailure(viewer::Reader& r);
// The progress figure shown when the scan reaches line l of the range: the
// share of the range before l in whole per cent, halves rounded up; lines
// below the range count as none of it.
unsigned ProgressPercent(unsigned l, const viewer::OutputRange& range);

}  // namespace quire::search
