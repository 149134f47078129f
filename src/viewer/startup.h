// Start-up, colour schemes and shutdown.
#pragma once

#include <cstdint>

#include "store/manuscript.h"
#include "viewer/viewer.h"

namespace quire::viewer {

inline constexpr int kSchemeCount = store::kSchemeCount;

void StartViewer(Viewer& vw);
void ReadSchemeParameter(Viewer& vw);
void ApplyColourScheme(Viewer& vw, uint8_t n);
void SetPromptAttr(Viewer& vw);
void ShutDownViewer(Viewer& vw);

}  // namespace quire::viewer
