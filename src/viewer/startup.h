// Start-up, colour schemes and shutdown.
#pragma once

#include <cstdint>

#include "store/manuscript.h"
#include "viewer/reader.h"

namespace quire::viewer {

inline constexpr int kSchemeCount = store::kSchemeCount;

void StartViewer(Reader& r);
void ReadSchemeParameter(Reader& r);
void ApplyColourScheme(Reader& r, uint8_t n);
void SetPromptAttr(Reader& r);
void ShutDownViewer(Reader& r);

}  // namespace quire::viewer
