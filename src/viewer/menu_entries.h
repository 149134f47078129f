// The entries of the section menu, for both kinds of document: a described
// manuscript's menu titles and section table, or a document's sections that
// have a title, with their levels.
#pragma once

#include <cstdint>
#include <string_view>

#include "viewer/viewer.h"

namespace quire::viewer {

// A document's titled sections, in vw.menu_entries (called at start-up).
void CollectMenuEntries(Viewer& vw);

int MenuEntryCount(const Viewer& vw);
// Entry k, from 1: its title (code page 437 for a manuscript, UTF-8 for a
// document), its first line (0 when a damaged image gives none) and its
// level (1 the outermost; always 1 for a manuscript).
std::string_view MenuEntryTitle(const Viewer& vw, int k);
uint64_t MenuEntryLine(const Viewer& vw, int k);
int MenuEntryLevel(const Viewer& vw, int k);

// The entry of the section that holds the current line: the last entry
// whose successor starts after it, the last entry when none does.
int CurrentMenuEntry(const Viewer& vw);

}  // namespace quire::viewer
