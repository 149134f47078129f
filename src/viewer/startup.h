// Start-up, colour schemes and shutdown.
#pragma once

#include <cstdint>

#include "store/manuscript.h"
#include "viewer/viewer.h"

namespace quire::viewer {

inline constexpr int kSchemeCount = store::kSchemeCount;
// A document's own scheme after the described ones: its text in the
// terminal's default colours.
inline constexpr uint8_t kDocumentScheme = kSchemeCount;

void StartViewer(Viewer& vw);
void ReadSchemeParameter(Viewer& vw);
// Scheme n: one of the described ones, or kDocumentScheme for a document.
void ApplyColourScheme(Viewer& vw, uint8_t n);
// The schemes Alt+C steps through: the described ones, and for a document
// its own scheme too.
int SchemeCount(const Viewer& vw);
void SetPromptAttr(Viewer& vw);
void ShutDownViewer(Viewer& vw);

}  // namespace quire::viewer
