// Keyboard and input field: key events with the extended-key flag, the
// one-line field editor with insert and overwrite, and a-to-z upper-casing.
#include "console/keyboard.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/cp437.h"
#include "base/unicode_text.h"
#include "base/utf8.h"

#include "console/screen.h"
#include "platform/keys.h"

namespace quire::console {

namespace {

using namespace platform::key;

// The ordinary keys a field takes as text: blank to right brace, and the
// tilde in a file name (elsewhere a typed tilde would be the hidden mark).
bool InFieldTextSet(uint8_t code, bool file_name) {
  return (code >= 32 && code <= 125) || (file_name && code == '~');
}

void WriteBlanks(Services& c, int n) {
  if (n <= 0) return;
  platform::ConsoleWrite(*c.pc, FillString(' ', static_cast<uint8_t>(n > 255 ? 255 : n)).view());
}

// Cursor one column to the left or right on its row.
void StepCursor(Services& c, int delta) {
  MoveCursor(c, static_cast<uint8_t>(CursorColumn(c) + delta), CursorRow(c));
}

// Removes the character at pos (nothing when pos is past the end), rewrites
// the text from the field's column with one blank after it to wipe the freed
// cell, and leaves the cursor where it was.
void DeleteAt(Services& c, PString& text, int pos, uint8_t col) {
  const uint8_t keep = CursorColumn(c);
  text.Erase(pos - 1);
  ConsoleWriteText(c, col, CursorRow(c), (text + std::string_view(" ")).view());
  MoveCursor(c, keep, CursorRow(c));
}

// Hands the field's text to the field's watcher when it changed since it
// was last told, keeping the cursor and the console's attribute.
void TellEdit(Services& c, const PString& text, PString& told) {
  if (!c.field_edited || text.view() == told.view()) return;
  told = text;
  const uint8_t col = CursorColumn(c), row = CursorRow(c);
  const uint8_t attr = c.pc->console.text_attr;
  c.field_edited(text.view());
  c.pc->console.text_attr = attr;
  MoveCursor(c, col, row);
}

// The field of a text that may be longer than its cells: the same keys as
// the plain field, with `limit` as the text's room instead of the width,
// and a view that scrolls so that the edit position stays on one of the
// `width` cells. The whole view is drawn again after every key.
PString EditScrollingField(Services& c, uint8_t col, uint8_t row, int width, int limit,
                           const PString& initial, KeyEvent& ending, bool file_name) {
  PString text = initial;
  PString told = initial;
  bool first_key = true;
  bool typed_at_end = false;  // overwrite mode: a character stands on the last position

  MoveCursor(c, col, row);
  const uint8_t start = CursorColumn(c);
  const uint8_t line = CursorRow(c);
  int pos = text.size() + 1;
  int first = 0;  // the index of the first character in view
  const auto show = [&] {
    // No more blank cells after the text than the one for the cursor.
    first = std::min(first, std::max(0, text.size() + 1 - width));
    if (pos - 1 < first) first = pos - 1;
    if (pos - 1 >= first + width) first = pos - width;
    const std::string_view visible = text.view().substr(static_cast<size_t>(first));
    const std::string_view cut = visible.substr(0, static_cast<size_t>(width));
    ConsoleWriteText(c, start, line, cut);
    WriteBlanks(c, width - static_cast<int>(cut.size()));
    MoveCursor(c, static_cast<uint8_t>(start + pos - 1 - first), line);
  };
  show();
  NormalCursor(c);

  for (;;) {
    const KeyEvent event = ReadKeyEvent(c);
    const uint8_t key = event.code;
    const bool extended = event.ExtendedKey;
    const bool typed = !extended && InFieldTextSet(key, file_name);
    if (first_key && typed) {
      text.clear();
      pos = 1;
    }
    first_key = false;

    if (typed) {
      if (pos > limit) {
        c.FieldOverflow = true;
      } else if (c.InsertMode) {
        if (text.size() < limit) {
          text.Insert(pos - 1, key);
          if (pos < limit) ++pos;
        } else {
          c.FieldOverflow = true;
        }
      } else {
        if (pos == limit && typed_at_end) c.FieldOverflow = true;
        if (pos == text.size() + 1)
          text.push_back(key);
        else
          text[pos - 1] = key;
        if (pos < limit) ++pos;
      }
    }
    typed_at_end = typed && !c.InsertMode && pos == limit && text.size() == limit;

    if (!extended) {
      if (key == kBackspace && pos > 1) {
        --pos;
        text.Erase(pos - 1);
        c.FieldOverflow = false;
      } else if (key == kEsc) {
        text = initial;
        pos = text.size() + 1;
        c.FieldOverflow = false;
      }
    } else {
      const int length = text.size();
      switch (key) {
        case kDel:
          if (pos <= length) {
            text.Erase(pos - 1);
            c.FieldOverflow = false;
          }
          break;
        case kIns:
          c.InsertMode = !c.InsertMode;
          break;
        case kLeft:
          if (pos != 1) --pos;
          break;
        case kRight:
          if (pos < limit && pos < length + 1) ++pos;
          break;
        case kHome:
          pos = 1;
          break;
        case kEnd:
          pos = length < limit ? length + 1 : length;
          break;
        default:
          break;
      }
    }
    show();

    if ((!extended && (key == kEnter || key == kEsc)) || (extended && (key == kUp || key == kDown))) {
      ending = event;
      return text;
    }
    TellEdit(c, text, told);
  }
}

}  // namespace

KeyEvent ReadKeyEvent(Services& c) {
  do {
    platform::Int28(*c.pc);
  } while (!platform::ConsoleKeyPressed(*c.pc));
  const uint8_t code = platform::ConsoleReadKey(*c.pc);
  if (code != 0) return {code, false};
  return {platform::ConsoleReadKey(*c.pc), true};
}

// A pending Ctrl+Break counts as a waiting key, so that a long operation
// that polls between lines reads it and the console library ends the
// program at once instead of after the operation.
bool KeyWaiting(Services& c) {
  const platform::ConsoleState& con = c.pc->console;
  if (con.break_handling && con.break_pending) return true;
  return platform::BiosKeyWaiting(*c.pc);
}

PString UpperText(std::string_view s) {
  PString out(s);
  for (int i = 0; i < out.size(); ++i)
    if (out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<uint8_t>(out[i] - 32);
  return out;
}

KeyEvent InputField(Services& c, uint8_t col, uint8_t row, uint8_t width, std::string_view prompt,
                    PString& text, uint8_t attr, bool file_name, int limit) {
  platform::ConsoleState& con = c.pc->console;
  MoveCursor(c, col, row);
  // The field writes through the console library, in its current attribute;
  // the caller's is put back at the end.
  const uint8_t callers = con.text_attr;
  const uint8_t kept = attr;

  // The prompt in white on the caller's background while the reader edits.
  con.text_attr = static_cast<uint8_t>((kept & 0x70) | 0x0F);
  const PString shown_prompt(prompt);
  platform::ConsoleWrite(*c.pc, shown_prompt.view());

  con.text_attr = c.MonoVideo ? 0x70 : 0x1F;
  WriteBlanks(c, width);

  KeyEvent ending;
  text = EditField(c, static_cast<uint8_t>(col + shown_prompt.size()), row, width, text, ending,
                   file_name, limit);

  // Prompt and answer stay on the row in the caller's attribute; of an
  // answer longer than the field, what fits in it.
  con.text_attr = kept;
  PString shown = text;
  shown.Cut(width);
  ConsoleWriteText(c, col, row, (shown_prompt + shown).view());
  WriteBlanks(c, width - shown.size());
  con.text_attr = callers;
  return ending;
}

PString EditField(Services& c, uint8_t col, uint8_t row, int16_t width, const PString& initial,
                  KeyEvent& ending, bool file_name, int limit) {
  c.FieldOverflow = false;
  if (limit > width) {
    return EditScrollingField(c, col, row, width, std::min(limit, 255), initial, ending,
                              file_name);
  }
  PString text = initial;
  PString told = initial;
  bool first_key = true;
  bool typed_at_end = false;  // overwrite mode: a character stands on the last cell

  MoveCursor(c, col, row);
  const uint8_t start = CursorColumn(c);
  ConsoleWriteText(c, start, CursorRow(c), text.view());
  NormalCursor(c);
  int pos = text.size() + 1;

  for (;;) {
    const KeyEvent event = ReadKeyEvent(c);
    const uint8_t key = event.code;
    const bool extended = event.ExtendedKey;
    const bool typed = !extended && InFieldTextSet(key, file_name);

    // The first typed character replaces the default; an editing key
    // pressed first keeps it.
    if (first_key && typed) {
      text.clear();
      pos = 1;
      MoveCursor(c, start, CursorRow(c));
      WriteBlanks(c, width);
      MoveCursor(c, start, CursorRow(c));
    }
    first_key = false;

    // A character that finds no room leaves the text other than typed.
    if (typed && (pos > width || (c.InsertMode && text.size() >= width) ||
                  (!c.InsertMode && pos == width && typed_at_end))) {
      c.FieldOverflow = true;
    }
    typed_at_end = typed && !c.InsertMode && pos == width;

    if (pos <= width && typed) {
      if (c.InsertMode) {
        if (text.size() < width) {
          const uint8_t keep = CursorColumn(c);
          text.Insert(pos - 1, key);
          ConsoleWriteText(c, start, CursorRow(c), text.view());
          if (pos == width) {
            MoveCursor(c, keep, CursorRow(c));
          } else {
            ++pos;
            MoveCursor(c, static_cast<uint8_t>(keep + 1), CursorRow(c));
          }
        }
      } else {
        if (pos == text.size() + 1)
          text.push_back(key);
        else
          text[pos - 1] = key;
        platform::ConsoleWrite(*c.pc, std::string_view(reinterpret_cast<const char*>(&key), 1));
        if (pos == width)
          StepCursor(c, -1);
        else
          ++pos;
      }
    }

    if (!extended) {
      if (key == kBackspace) {
        if (pos > 1) {
          --pos;
          DeleteAt(c, text, pos, col);
          StepCursor(c, -1);
          c.FieldOverflow = false;
        }
      } else if (key == kEsc) {
        c.FieldOverflow = false;
        text = initial;
        ConsoleWriteText(c, col, CursorRow(c), text.view());
        WriteBlanks(c, width - text.size());
      }
    } else {
      switch (key) {
        case kDel:
          if (pos <= text.size()) c.FieldOverflow = false;
          DeleteAt(c, text, pos, col);
          break;
        case kIns:
          c.InsertMode = !c.InsertMode;
          break;
        case kLeft:
          if (pos != 1) {
            StepCursor(c, -1);
            --pos;
          }
          break;
        case kRight:
          if (pos < width && pos < text.size() + 1) {
            StepCursor(c, +1);
            ++pos;
          }
          break;
        case kHome:
          MoveCursor(c, start, CursorRow(c));
          pos = 1;
          break;
        case kEnd: {
          const int length = text.size();
          if (length < width) {
            MoveCursor(c, static_cast<uint8_t>(start + length), CursorRow(c));
            pos = length + 1;
          } else {
            MoveCursor(c, static_cast<uint8_t>(start + length - 1), CursorRow(c));
            pos = length;
          }
          break;
        }
        default:
          break;
      }
    }

    if ((!extended && (key == kEnter || key == kEsc)) || (extended && (key == kUp || key == kDown))) {
      ending = event;
      return text;
    }
    TellEdit(c, text, told);
  }
}

void ConsoleWriteText(Services& c, uint8_t col, uint8_t row, std::string_view s) {
  platform::ConsoleGotoXY(*c.pc, col, row);
  platform::ConsoleWrite(*c.pc, s);
}

void NormalCursor(Services& c) {
  platform::BiosSetCursorShape(*c.pc, platform::UnderlineCursor(c.MonoVideo));
}

void KeyboardSetup(Services& c) {
  const uint8_t mode = VideoMode(c);
  c.MonoVideo = mode == 7;
  // The console output waits for retraces by the same rule as the direct
  // screen writes: on a colour screen without EGA or VGA only.
  c.pc->console.snow_check = mode != 7 && !HasEgaVga(c);
}

}  // namespace quire::console

namespace quire::console {
namespace {

// The text of the field of documents: UTF-8, edited cluster by cluster.
struct TextFieldText {
  std::string utf8;
  std::vector<Cluster> clusters;

  void Measure() {
    clusters.clear();
    ClusterWalker walker(utf8);
    Cluster c;
    while (walker.Next(c)) clusters.push_back(c);
  }
  size_t Begin(size_t k) const { return k < clusters.size() ? clusters[k].begin : utf8.size(); }
  // The clusters wholly before byte b: the edit position just before the
  // cluster that holds it.
  size_t IndexAt(size_t b) const {
    size_t k = 0;
    while (k < clusters.size() && clusters[k].end <= b) ++k;
    return k;
  }
  size_t CodePoints() const {
    size_t n = 0;
    for (const char b : utf8) n += (static_cast<uint8_t>(b) & 0xC0) != 0x80;
    return n;
  }
};

// The cells cluster c takes in the field: a text cluster 1 or 2 (a
// combining mark with its base), a visible form as many as its characters.
int FieldColumns(const Cluster& c) { return c.kind == ClusterKind::kTab ? 1 : c.width; }

// The field of any text from cluster `first` on, in `attr`, blanks after it
// to the field's end: a wide character in two cells, one the field's edge
// would cut as a blank.
void ShowTextField(Services& c, int col, int row, int width, const TextFieldText& text,
                   size_t first, uint8_t attr) {
  DocumentCell blank;
  blank.attr = attr;
  std::vector<DocumentCell> cells;
  cells.reserve(static_cast<size_t>(width));
  std::string shown;
  for (size_t k = first; k < text.clusters.size(); ++k) {
    const Cluster& cl = text.clusters[k];
    const int w = FieldColumns(cl);
    if (static_cast<int>(cells.size()) + w > width) break;
    shown.clear();
    AppendShown(shown, text.utf8, cl);
    if (cl.kind == ClusterKind::kText || cl.kind == ClusterKind::kLoneMark) {
      char32_t first_point = 0;
      DecodeUtf8(shown, 0, first_point);
      DocumentCell cell = blank;
      cell.ch = LookAlikeByte(first_point);
      if (shown.size() > 1 || first_point >= 0x80)
        cell.text.glyph = platform::InternCluster(*c.pc, shown);
      if (w == 2) {
        cell.text.style |= platform::kStyleWideLeft;
        cells.push_back(cell);
        DocumentCell right = blank;
        right.text.style |= platform::kStyleWideRight;
        cells.push_back(right);
      } else {
        cells.push_back(cell);
      }
    } else {
      for (int i = 0; i < w; ++i) {
        DocumentCell cell = blank;
        if (static_cast<size_t>(i) < shown.size()) cell.ch = static_cast<uint8_t>(shown[i]);
        cells.push_back(cell);
      }
    }
  }
  cells.resize(static_cast<size_t>(width), blank);
  PutCells(c, col, row, cells);
}

}  // namespace

KeyEvent InputTextField(Services& c, uint8_t col, uint8_t row, uint8_t width,
                        std::string_view prompt, std::string& utf8, uint8_t attr) {
  platform::ConsoleState& con = c.pc->console;
  const uint8_t callers = con.text_attr;
  MoveCursor(c, col, row);
  con.text_attr = static_cast<uint8_t>((attr & 0x70) | 0x0F);
  const PString shown_prompt(prompt);
  platform::ConsoleWrite(*c.pc, shown_prompt.view());
  const int start = col + shown_prompt.size();
  const uint8_t field_attr = c.MonoVideo ? 0x70 : 0x1F;
  c.FieldOverflow = false;

  // The default, with bytes that are not UTF-8 left out.
  std::string initial;
  for (size_t at = 0; at < utf8.size();) {
    char32_t ch = 0;
    if (NextCodePoint(utf8, &at, &ch)) AppendUtf8(initial, ch);
  }
  TextFieldText text;
  text.utf8 = initial;
  text.Measure();
  std::string told = text.utf8;
  size_t pos = text.clusters.size();  // the edit position: the clusters before it
  size_t first = 0;                   // the first cluster in view
  bool first_key = true;
  const auto columns = [&](size_t from, size_t to) {
    int n = 0;
    for (size_t k = from; k < to; ++k) n += FieldColumns(text.clusters[k]);
    return n;
  };
  const auto show = [&] {
    // The cursor's cell (the whole character under it) in view, and no more
    // blank cells after the text than the one for the cursor.
    const size_t n = text.clusters.size();
    first = std::min(first, pos);
    const int under = pos < n ? std::max(FieldColumns(text.clusters[pos]), 1) : 1;
    while (first < pos && columns(first, pos) + under > width) ++first;
    while (first > 0 && columns(first - 1, n) + 1 <= width) --first;
    ShowTextField(c, start, row, width, text, first, field_attr);
    MoveCursor(c, static_cast<uint8_t>(start + columns(first, pos)), row);
  };
  // Puts code point ch into the text at the edit position, over the
  // character there in overwrite mode; a mark that joins the character
  // before it is always added to it. The edit position goes after the
  // cluster that holds ch.
  const auto put = [&](char32_t ch) {
    std::string piece;
    AppendUtf8(piece, ch);
    const size_t at = text.Begin(pos);
    bool joins = false;
    if (pos > 0) {
      const Cluster& before = text.clusters[pos - 1];
      const std::string joined =
          text.utf8.substr(before.begin, before.end - before.begin) + piece;
      Cluster c1;
      ClusterWalker walker(joined);
      joins = walker.Next(c1) && c1.end == joined.size();
    }
    const bool replace = !c.InsertMode && !joins && pos < text.clusters.size();
    const size_t removed = replace ? text.clusters[pos].end - at : 0;
    const size_t points_removed =
        replace ? TextFieldText{text.utf8.substr(at, removed), {}}.CodePoints() : 0;
    if (text.CodePoints() - points_removed >= kTextFieldLimit) {
      c.FieldOverflow = true;
      return;
    }
    text.utf8.replace(at, removed, piece);
    text.Measure();
    pos = text.IndexAt(at + piece.size() - 1) + 1;
  };
  const auto erase = [&](size_t k) {
    const size_t at = text.clusters[k].begin;
    text.utf8.erase(at, text.clusters[k].end - at);
    text.Measure();
    pos = text.IndexAt(at);
    c.FieldOverflow = false;
  };
  show();
  NormalCursor(c);
  KeyEvent ending;
  for (;;) {
    const KeyEvent event = ReadKeyEvent(c);
    const uint8_t key = event.code;
    char32_t typed = 0;
    if (!event.ExtendedKey && key >= 32 && key != 127) {
      typed = key < 128 ? key : Cp437ToUnicode(key);
    } else if (event.ExtendedKey && key == kText) {
      typed = con.typed_text;
    }
    if (typed != 0) {
      if (first_key) {
        text.utf8.clear();
        text.Measure();
        pos = 0;
      }
      put(typed);
    }
    first_key = false;
    if (!event.ExtendedKey) {
      if (key == kBackspace && pos > 0) {
        erase(pos - 1);
      } else if (key == kEsc) {
        text.utf8 = initial;
        text.Measure();
        pos = text.clusters.size();
        c.FieldOverflow = false;
      }
    } else {
      switch (key) {
        case kDel:
          if (pos < text.clusters.size()) erase(pos);
          break;
        case kIns:
          c.InsertMode = !c.InsertMode;
          break;
        case kLeft:
          if (pos > 0) --pos;
          break;
        case kRight:
          if (pos < text.clusters.size()) ++pos;
          break;
        case kHome:
          pos = 0;
          break;
        case kEnd:
          pos = text.clusters.size();
          break;
        default:
          break;
      }
    }
    show();
    if ((!event.ExtendedKey && (key == kEnter || key == kEsc)) ||
        (event.ExtendedKey && (key == kUp || key == kDown))) {
      ending = event;
      break;
    }
    if (c.field_edited && text.utf8 != told) {
      told = text.utf8;
      const uint8_t cur_col = CursorColumn(c), cur_row = CursorRow(c);
      const uint8_t kept = con.text_attr;
      c.field_edited(told);
      con.text_attr = kept;
      MoveCursor(c, cur_col, cur_row);
    }
  }
  utf8 = text.utf8;
  // Prompt and answer stay on the row in the caller's attribute.
  con.text_attr = attr;
  ConsoleWriteText(c, col, row, shown_prompt.view());
  ShowTextField(c, start, row, width, text, first, attr);
  con.text_attr = callers;
  return ending;
}

}  // namespace quire::console
