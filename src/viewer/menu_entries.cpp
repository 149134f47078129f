// The section menu's entries for a described manuscript or a document.
#include "viewer/menu_entries.h"

#include "store/manuscript.h"

namespace quire::viewer {

// Keeps the zero-based indices of a document's titled sections in vw.menu_entries, through which
// the lookups below turn an entry number k, counted from 1, into a section. Without a document the
// list stays empty and they ask the store instead. Counts and titles are stale until this has run.
void CollectMenuEntries(Viewer& vw) {
  vw.menu_entries.clear();
  if (vw.document == nullptr) return;
  const uint64_t count = vw.document->SectionCount();
  for (uint64_t k = 0; k < count; ++k) {
    if (!vw.document->SectionAt(k).title.empty()) vw.menu_entries.push_back(k);
  }
}

int MenuEntryCount(const Viewer& vw) {
  if (vw.document == nullptr) return store::MenuTitleCount(vw.store);
  return static_cast<int>(vw.menu_entries.size());
}

std::string_view MenuEntryTitle(const Viewer& vw, int k) {
  if (vw.document == nullptr) return store::MenuTitle(vw.store, k);
  if (k < 1 || k > MenuEntryCount(vw)) return {};
  return vw.document->SectionAt(vw.menu_entries[static_cast<size_t>(k - 1)]).title;
}

uint64_t MenuEntryLine(const Viewer& vw, int k) {
  if (vw.document == nullptr) return store::SectionTable(vw.store, k);
  // Also catches every k while the list is empty, so k - 1 never indexes outside it.
  if (k < 1 || k > MenuEntryCount(vw)) return 0;
  return vw.document->SectionAt(vw.menu_entries[static_cast<size_t>(k - 1)]).first_line;
}

int MenuEntryLevel(const Viewer& vw, int k) {
  if (vw.document == nullptr || k < 1 || k > MenuEntryCount(vw)) return 1;
  return vw.document->SectionAt(vw.menu_entries[static_cast<size_t>(k - 1)]).level;
}

int CurrentMenuEntry(const Viewer& vw) {
  const int t = MenuEntryCount(vw);
  for (int j = 1; j <= t - 1; ++j) {
    if (vw.view.CurrentLine < MenuEntryLine(vw, j + 1)) return j;
  }
  // Gives 0 when there are no entries.
  return t;
}

}  // namespace quire::viewer
