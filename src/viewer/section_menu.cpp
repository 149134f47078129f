// The section menu: the menu titles in one, two or three columns over the
// whole screen, picked with the arrow keys or by typing the start of a
// title; the choice moves the view to that section's first line.
#include "viewer/section_menu.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "console/adapter.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "platform/keys.h"
#include "viewer/document_cells.h"
#include "viewer/menu_entries.h"
#include "viewer/pane.h"
#include "viewer/prompt_line.h"

namespace quire::viewer {
namespace {

constexpr int kPrefixMax = 20;
constexpr int kThreeColumnWidth = 22;

struct MenuLayout {
  int n = 0;        // entries
  int columns = 1;  // 1, 2 or 3
  int c1 = 0;       // last entry of column 1
  int j = 0;        // last entry of column 2 (three columns)
  int x[3] = {0, 0, 0};
  int top = 0;      // B: the r-th entry of a column stands on row B + r
  // A document's menu may hold more entries than its screen: it shows them
  // a page at a time, entries first + 1 .. first + n, each cut to `width`
  // columns. A described manuscript's menu is one page of all its titles.
  int first = 0;
  int width = 255;
};

MenuLayout ComputeLayout(int n, int w) {
  MenuLayout m;
  m.n = n;
  if (n <= 15) {
    m.columns = 1;
    m.c1 = n;
    m.x[0] = 41 - w / 2;
    m.top = 13 - n / 2 - (n <= 8 ? 1 : 0);
  } else if (n <= 30) {
    m.columns = 2;
    m.c1 = (n + 1) / 2;
    m.x[0] = 21 - w / 2;
    m.x[1] = 61 - w / 2;
    m.top = 13 - m.c1 / 2;
  } else {
    m.columns = 3;
    m.c1 = (n + 2) / 3;
    m.j = m.c1 + (n - m.c1 + 1) / 2;
    m.x[0] = 17 - w / 2;
    m.x[1] = 41 - w / 2;
    m.x[2] = 65 - w / 2;
    m.top = 13 - m.c1 / 2;
  }
  return m;
}

// The entries a column of a document's menu holds on a screen of `rows`.
int ColumnCapacity(int rows) { return std::max(rows - 6, 1); }

// Entry k's indent: two blanks a level below the outermost.
int Indent(const Viewer& vw, int k) { return 2 * (std::clamp(MenuEntryLevel(vw, k), 1, 6) - 1); }

// The columns entry k takes, its indent included.
int EntryWidth(const Viewer& vw, int k) {
  return Indent(vw, k) + TextColumns(MenuEntryTitle(vw, k));
}

// A document's menu: the page of entries that holds entry k, in one, two
// or three columns as many as the page needs, spread over the screen's
// width and centred on its height as the described menu is on 80 x 25.
MenuLayout DocumentLayout(const Viewer& vw, int k) {
  const int total = MenuEntryCount(vw);
  const int columns = vw.view.ScreenColumns;
  const int rows = vw.view.ScreenRows;
  const int capacity = ColumnCapacity(rows);
  const int page = 3 * capacity;
  MenuLayout m;
  m.first = (std::max(k, 1) - 1) / page * page;
  m.n = std::min(total - m.first, page);
  m.columns = m.n <= capacity ? 1 : m.n <= 2 * capacity ? 2 : 3;
  m.width = std::max((columns - 4) / m.columns - 2, 1);
  int w = 0;
  for (int e = m.first + 1; e <= m.first + m.n; ++e) w = std::max(w, EntryWidth(vw, e));
  w = std::min(w, m.width);
  const int middle = rows / 2 + 1;
  switch (m.columns) {
    case 1:
      m.c1 = m.n;
      m.x[0] = 1 + columns / 2 - w / 2;
      m.top = middle - m.n / 2 - (m.n <= 8 ? 1 : 0);
      break;
    case 2:
      m.c1 = (m.n + 1) / 2;
      m.x[0] = 1 + columns / 4 - w / 2;
      m.x[1] = 1 + columns * 3 / 4 - w / 2;
      m.top = middle - m.c1 / 2;
      break;
    default:
      m.c1 = (m.n + 2) / 3;
      m.j = m.c1 + (m.n - m.c1 + 1) / 2;
      m.x[0] = 1 + columns / 5 - w / 2;
      m.x[1] = 1 + columns / 2 - w / 2;
      m.x[2] = 1 + columns * 4 / 5 - w / 2;
      m.top = middle - m.c1 / 2;
      break;
  }
  for (int& x : m.x) x = std::max(x, 2);
  return m;
}

// Column (0-based) and row of entry k (counted on its page).
void EntryPlace(const MenuLayout& m, int k, int* col, int* row) {
  int column = 0, first = 1;
  if (m.columns >= 2 && k > m.c1) {
    column = 1;
    first = m.c1 + 1;
  }
  if (m.columns == 3 && k > m.j) {
    column = 2;
    first = m.j + 1;
  }
  *col = m.x[column];
  *row = m.top + (k - first + 1);
}

void DrawEntry(Viewer& vw, const MenuLayout& m, int k, uint8_t attr) {
  int col = 0, row = 0;
  EntryPlace(m, k - m.first, &col, &row);
  if (vw.document == nullptr) {
    console::PutText(vw.services, static_cast<uint8_t>(col), static_cast<uint8_t>(row), attr,
                     store::MenuTitle(vw.store, k));
    return;
  }
  // A document's titles are UTF-8, cut at a cluster boundary to the column.
  const CellLook look = AttrLook(attr);
  std::vector<console::DocumentCell> cells;
  const int indent = std::min(Indent(vw, k), m.width - 1);
  cells.assign(static_cast<size_t>(indent), BlankCell(look));
  AppendTextCells(Machine(vw), MenuEntryTitle(vw, k), m.width - indent, look, cells);
  console::PutCells(vw.services, col, row, cells);
}

// Draws the entries of the page in the menu's attribute, over a blank
// inside of the frame (a document's page may replace another).
void DrawPage(Viewer& vw, const MenuLayout& m, uint8_t fg, uint8_t bg) {
  if (vw.document != nullptr) {
    console::FillArea(vw.services, 2, 2, static_cast<uint8_t>(vw.view.ScreenColumns - 1),
                      static_cast<uint8_t>(vw.view.ScreenRows - 2), fg, bg, ' ');
  }
  for (int k = m.first + 1; k <= m.first + m.n; ++k) DrawEntry(vw, m, k, console::MakeAttr(fg, bg));
}

int AtMost(int v, int n) { return v > n ? n : v; }

int MoveLeft(const MenuLayout& m, int k) {
  switch (m.columns) {
    case 2: return k > m.c1 ? k - m.c1 : AtMost(k + m.c1, m.n);
    case 3:
      if (k > m.j) return k - m.j + m.c1;
      if (k > m.c1) return k - m.c1;
      return AtMost(k + m.j, m.n);
    default: return k;
  }
}

int MoveRight(const MenuLayout& m, int k) {
  switch (m.columns) {
    case 2: return MoveLeft(m, k);
    case 3:
      if (k > m.j) return k - m.j;
      if (k > m.c1) return AtMost(k - m.c1 + m.j, m.n);
      return k + m.c1;
    default: return k;
  }
}

uint8_t Upper(uint8_t b) { return (b >= 'a' && b <= 'z') ? b - 32 : b; }

// The entry whose title shares the longest start with the prefix; on equal
// counts the lower number; 0 when no title shares even one character.
int BestMatch(Viewer& vw, const PString& prefix, int n) {
  int best = 0, best_count = 0;
  for (int t = 1; t <= n; ++t) {
    const std::string_view title = MenuEntryTitle(vw, t);
    const int limit = std::min<int>(prefix.size(), static_cast<int>(title.size()));
    int count = 0;
    while (count < limit &&
           Upper(prefix[count]) == Upper(static_cast<uint8_t>(title[count]))) {
      ++count;
    }
    if (count > best_count) {
      best = t;
      best_count = count;
    }
  }
  return best;
}

bool TakesAsPrefix(uint8_t code) {
  return (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z') ||
         (code >= '0' && code <= '9') || code == ' ';
}

}  // namespace

bool MenuDialog(Viewer& vw, uint8_t fg, uint8_t bg, uint8_t selection_attr) {
  console::Services& c = vw.services;
  const int n = MenuEntryCount(vw);
  const uint8_t menu_attr = console::MakeAttr(fg, bg);
  const bool document = vw.document != nullptr;

  MenuLayout m;
  if (document) {
    vw.MenuSelection = std::clamp(vw.MenuSelection, 1, std::max(n, 1));
    m = DocumentLayout(vw, vw.MenuSelection);
  } else {
    m = ComputeLayout(n, vw.store.widest_title);
    if (m.columns == 3 && vw.store.widest_title > kThreeColumnWidth) {
      // Three columns leave 22 characters a title; the cut titles stay for
      // the rest of the run, on the title bar too.
      for (int k = 1; k <= n; ++k) {
        if (static_cast<int>(store::MenuTitle(vw.store, k).size()) > kThreeColumnWidth) {
          store::CutMenuTitle(vw.store, k, kThreeColumnWidth);
        }
      }
      vw.store.widest_title = kThreeColumnWidth;
      m = ComputeLayout(n, kThreeColumnWidth);
    }
  }

  PString prefix;
  const uint8_t rows = vw.view.ScreenRows;
  const auto right = static_cast<uint8_t>(vw.view.ScreenColumns);
  console::DrawBox(c, 1, 1, right, rows, fg, bg, 1);
  for (int k = 1; k <= store::MenuHeadingCount(vw.store) && !document; ++k) {
    console::WriteCentred(c, 1, 80, static_cast<uint8_t>(k), 14, bg, store::MenuHeading(vw.store, k));
  }
  for (int k = m.first + 1; k <= m.first + m.n; ++k) DrawEntry(vw, m, k, menu_attr);
  console::ShowCursor(c);
  DrawEntry(vw, m, vw.MenuSelection, selection_attr);

  const int shift = std::max(vw.view.ScreenColumns - 80, 0) / 2;
  // On a document's screen narrower than 80 columns the question moves
  // left, as far as the frame, to leave room for the typed letters.
  int prompt_col = 18 + shift;
  if (document && vw.view.ScreenColumns < 80) {
    prompt_col = std::clamp(vw.view.ScreenColumns - 33 - kPrefixMax, 2, prompt_col);
  }
  console::MoveCursor(c, static_cast<uint8_t>(prompt_col), static_cast<uint8_t>(rows - 1));
  PutTextAtCursor(vw, "Use arrow keys or type letters: ", menu_attr);

  bool chosen = false;
  for (;;) {
    const console::KeyEvent key = console::ReadKeyEvent(c);
    const uint8_t code = key.code;
    const bool extended = key.ExtendedKey;
    DrawEntry(vw, m, vw.MenuSelection, menu_attr);
    int k = vw.MenuSelection;
    if (extended) {
      switch (code) {
        case platform::key::kUp: k = k == 1 ? n : k - 1; break;
        case platform::key::kDown: k = k == n ? 1 : k + 1; break;
        case platform::key::kHome: k = 1; break;
        case platform::key::kEnd: k = n; break;
        case platform::key::kLeft: k = m.first + MoveLeft(m, k - m.first); break;
        case platform::key::kRight: k = m.first + MoveRight(m, k - m.first); break;
        case platform::key::kPgUp:
          if (document) k = std::max(k - 3 * ColumnCapacity(rows), 1);
          break;
        case platform::key::kPgDn:
          if (document) k = std::min(k + 3 * ColumnCapacity(rows), n);
          break;
        default: break;
      }
    } else if (TakesAsPrefix(code)) {
      if (prefix.size() < kPrefixMax) {
        const char ch = static_cast<char>(code);
        PutTextAtCursor(vw, std::string_view(&ch, 1), menu_attr);
        prefix.push_back(code);
        const int best = BestMatch(vw, prefix, n);
        if (best > 0) k = best;
      }
    } else if (code == platform::key::kBackspace) {
      if (!prefix.empty()) {
        prefix.pop_back();
        const uint8_t col = static_cast<uint8_t>(console::CursorColumn(c) - 1);
        const uint8_t row = console::CursorRow(c);
        console::MoveCursor(c, col, row);
        PutTextAtCursor(vw, " ", menu_attr);
        console::MoveCursor(c, col, row);
      }
    }
    vw.MenuSelection = k;
    if (document && (k <= m.first || k > m.first + m.n)) {
      m = DocumentLayout(vw, k);
      DrawPage(vw, m, fg, bg);
    }
    DrawEntry(vw, m, vw.MenuSelection, selection_attr);
    if (!extended && (code == platform::key::kEnter || code == platform::key::kEsc)) {
      chosen = code == platform::key::kEnter;
      break;
    }
  }
  console::HideCursor(c);
  return chosen;
}

bool SectionMenu(Viewer& vw) {
  console::Services& c = vw.services;
  console::SetBrightBackground(c, vw.AdapterKind);

  uint8_t fg = 15, bg = 1, selection = 0x30;
  if (!console::IsColourScreen(c)) {
    fg = 15;
    bg = 0;
    selection = 0x70;
  } else {
    switch (store::MenuColourSet(vw.store)) {
      case 2: fg = 7; bg = 0; selection = 0x30; break;
      case 3: fg = 15; bg = 4; selection = 0x70; break;
      default: break;  // 1, and any value outside 1..3
    }
  }

  console::FillArea(c, 1, 1, static_cast<uint8_t>(vw.view.ScreenColumns), vw.view.ScreenRows, fg,
                    bg, ' ');
  const bool chosen = MenuDialog(vw, fg, bg, selection);

  if (chosen) {
    // A damaged image may give a section no start; line 1 stands in for it.
    uint64_t start = MenuEntryLine(vw, vw.MenuSelection);
    if (start == 0) start = 1;
    vw.view.CurrentLine = start;
    vw.view.TopLine = start - 1;
    vw.view.TopRow = 0;  // the section's first line from its first row
  }
  DrawBars(vw);
  RedrawPane(vw);
  return chosen;
}

}  // namespace quire::viewer
