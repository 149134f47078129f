// The commands of the command loop in one table: their keys, when they are
// offered, and their texts on the key bar, the title bar and in the key
// summary. The loop finds a key's command here, the bars and the summary are
// made from it; the command's action belongs to the layer that runs it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <span>
#include <string_view>

#include "viewer/viewer.h"

namespace quire::viewer {

enum class CommandId : uint8_t {
  kLineUp,
  kFollowLink,
  kLineDown,
  kPageUp,
  kPageDown,
  kTop,
  kEnd,
  kLeft,
  kRight,
  kTabRight,
  kTabLeft,
  kHalfPageDown,
  kHalfPageUp,
  kHalfLeft,
  kHalfRight,
  kLinesEnd,
  kLinesStart,
  kChopLines,
  kFollow,
  kFind,
  kRepeatFind,
  kSearchForward,
  kSearchBackward,
  kNextHit,
  kOtherHit,
  kSetMark,
  kGoToMark,
  kMenu,
  kInfo,
  kPrint,
  kToFile,
  kNextScheme,
  kKeySummary,
  kQuitPrompt,
  kBack,
  kDocumentCommand,
  kQuit,
};
inline constexpr int kCommandCount = static_cast<int>(CommandId::kQuit) + 1;

// When a command acts. Movements that reach an end are no condition here:
// they are the command's own business.
enum class Condition : uint8_t {
  kAlways,
  kPrinting,       // OutputPermission 1 or 3
  kFileOutput,     // OutputPermission 2 or 3
  kMenu,           // two or more menu titles
  kAnyMenuTitle,   // one or more menu titles
  kColourScreen,   // a colour adapter
  kAfterFind,      // a search text to repeat (the search's own record tells)
};

// Which kinds of document a row holds for.
enum DocumentKinds : uint8_t {
  kForManuscripts = 1,  // described manuscripts: the built-in guide, books, sources
  kForDocuments = 2,    // documents opened from a file or standard input
  kForAll = kForManuscripts | kForDocuments,
};

// Where a command's text stands on the bars. The key bar holds its fixed
// part, then the output commands padded to 19 columns, then its end; the
// title bar's right part lists its commands between blanks, ", " apart.
enum class BarPlace : uint8_t { kNone, kKeyBar, kKeyBarOutput, kKeyBarEnd, kTitleBar };

// A key as a row names it. On a described manuscript an ordinary key's code
// is compared after the a-to-z upper-casing (so a row names capitals); on a
// document ordinary keys are taken as typed (a row names the very letter).
// Extended codes are upper-cased for both.
struct Key {
  uint8_t code = 0;
  bool extended = false;
};

// The keys of one command, at most six.
struct KeyList {
  constexpr KeyList(std::initializer_list<Key> list) {
    for (const Key& k : list) {
      if (count < static_cast<int>(std::size(keys))) keys[count++] = k;
    }
  }
  const Key* begin() const { return keys; }
  const Key* end() const { return keys + count; }
  Key keys[6] = {};
  int count = 0;
};

struct CommandRow {
  CommandId id;
  KeyList keys;
  Condition when;
  std::string_view summary_keys;  // empty: the row shares the line above's
  std::string_view summary;
  BarPlace bar_place = BarPlace::kNone;
  std::string_view bar;
  // On a described manuscript the bar may offer a command on its own rule.
  Condition bar_when_manuscript = Condition::kAlways;
  bool own_bar_rule = false;
  DocumentKinds kinds = kForAll;
};

std::span<const CommandRow> CommandTable();
// The row of a command.
const CommandRow& CommandOf(CommandId id);

// Whether the condition holds for this viewer. kAfterFind holds here (R is
// offered on the bars); the loop adds the search's own test.
bool Holds(const Viewer& vw, Condition c);
// Whether the row's command is offered for this viewer's document.
bool Offered(const Viewer& vw, const CommandRow& row);
// Whether the bars show the row's text.
bool ShownOnBar(const Viewer& vw, const CommandRow& row);
// The row whose keys include the key as read (the code before any
// upper-casing: the lookup applies the document kind's rule), or null.
const CommandRow* FindCommand(const Viewer& vw, uint8_t code, bool extended);

}  // namespace quire::viewer
