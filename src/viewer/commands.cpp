// The command table, and the conditions it names.
#include "viewer/commands.h"


#include <iterator>

#include "console/screen.h"
#include "platform/keys.h"
#include "store/manuscript.h"
#include "viewer/menu_entries.h"

namespace quire::viewer {
namespace {

namespace key = platform::key;

constexpr Key Ext(uint8_t code) { return {code, true}; }
constexpr Key Ord(uint8_t code) { return {code, false}; }

constexpr uint8_t Ctrl(char upper) { return key::CtrlLetter(upper); }
// Alt+V: the scan code of V's key.
constexpr uint8_t kAltV = 47;

constexpr DocumentKinds kM = kForManuscripts;
constexpr DocumentKinds kD = kForDocuments;

// In the order of the key summary; the bars take their parts in this order
// too. A described manuscript's rows keep its described keys, with the
// pager keys (k, j, Enter, b, <, >, /, n, h, ?) on codes that had no
// command. A document's rows take the keys as typed: the capitals of the
// described commands keep them, the lower-case letters of pagers do what
// they do there, and the other lower-case letters what their capital does.
// A row of either kind that holds for both is marked kForAll.
const CommandRow kTable[] = {
    {CommandId::kLineUp, {Ext(key::kUp), Ord('K')}, Condition::kAlways, "Up, k", "one line back",
     BarPlace::kKeyBar, "\x18/", Condition::kAlways, false, kM},
    {CommandId::kLineUp, {Ext(key::kUp), Ord('k'), Ord('y'), Ord('K'), Ord('Y')},
     Condition::kAlways, "Up, k, y; Down, j, e", "a line back; on (Enter too)", BarPlace::kKeyBar,
     "\x18/",
     Condition::kAlways, false, kD},
    // Enter follows a selected link in a document; it comes before the line
    // down it otherwise is, so that the loop finds it first.
    {CommandId::kFollowLink, {Ord(key::kEnter)}, Condition::kAlways, "Enter",
     "follow the link Tab chose", BarPlace::kNone, "",
     Condition::kAlways, false, kForDocuments},
    {CommandId::kLineDown, {Ext(key::kDown), Ord(key::kSpace), Ord('J'), Ord(key::kEnter)},
     Condition::kAlways, "Down, Space, j, Enter", "one line forward", BarPlace::kKeyBar, "\x19, ",
     Condition::kAlways, false, kM},
    {CommandId::kLineDown, {Ext(key::kDown), Ord('j'), Ord('e'), Ord(key::kEnter), Ord('J'),
                            Ord('E')},
     Condition::kAlways, "", "", BarPlace::kKeyBar, "\x19, ",
     Condition::kAlways, false, kD},
    {CommandId::kPageUp, {Ext(key::kPgUp), Ord('B')}, Condition::kAlways, "PgUp, b",
     "one page back", BarPlace::kKeyBar, "PgUp/", Condition::kAlways, false, kM},
    {CommandId::kPageUp, {Ext(key::kPgUp), Ord('b'), Ord(Ctrl('B')), Ext(kAltV), Ord('B')},
     Condition::kAlways, "PgUp, b, ^B, Alt+V", "one page back", BarPlace::kKeyBar, "PgUp/",
     Condition::kAlways, false, kD},
    {CommandId::kPageDown, {Ext(key::kPgDn)}, Condition::kAlways, "PgDn", "one page forward",
     BarPlace::kKeyBar, "Dn,", Condition::kAlways, false, kM},
    {CommandId::kPageDown, {Ext(key::kPgDn), Ord(key::kSpace), Ord('f'), Ord(Ctrl('F')),
                            Ord(Ctrl('V'))},
     Condition::kAlways, "PgDn, Space, f, ^F, ^V", "one page forward", BarPlace::kKeyBar, "Dn,",
     Condition::kAlways, false, kD},
    {CommandId::kHalfPageUp, {Ord('u'), Ord('U'), Ord(Ctrl('U'))}, Condition::kAlways, "u, d",
     "half a page back, forward", BarPlace::kNone, "", Condition::kAlways, false, kD},
    {CommandId::kHalfPageDown, {Ord('d'), Ord('D'), Ord(Ctrl('D'))}, Condition::kAlways, "", "",
     BarPlace::kNone, "", Condition::kAlways, false, kD},
    {CommandId::kTop, {Ext(key::kHome), Ext(key::kCtrlPgUp), Ord('<')}, Condition::kAlways,
     "Home, <", "the first line", BarPlace::kKeyBar, "Hm,", Condition::kAlways, false, kM},
    {CommandId::kTop, {Ext(key::kHome), Ext(key::kCtrlPgUp), Ord('<'), Ord('g')},
     Condition::kAlways, "Home, g, <; End, G, >", "the first line; the last", BarPlace::kKeyBar,
     "Hm,", Condition::kAlways, false, kD},
    // Ctrl+PgDn (118) reads as "v" and is upper-cased.
    {CommandId::kEnd, {Ext(key::kEnd), Ext(key::UpperCode(key::kCtrlPgDn)), Ord('>')},
     Condition::kAlways, "End, >", "the last line", BarPlace::kKeyBar, "End, ", Condition::kAlways,
     false, kM},
    {CommandId::kEnd, {Ext(key::kEnd), Ext(key::UpperCode(key::kCtrlPgDn)), Ord('>'), Ord('G')},
     Condition::kAlways, "", "", BarPlace::kKeyBar, "End, ", Condition::kAlways, false, kD},
    {CommandId::kLeft, {Ext(key::kLeft)}, Condition::kAlways, "Left, Right",
     "one column sideways", BarPlace::kNone, ""},
    {CommandId::kRight, {Ext(key::kRight)}, Condition::kAlways, "", "", BarPlace::kNone, ""},
    {CommandId::kTabRight, {Ord(key::kTab)}, Condition::kAlways, "Tab, Shift+Tab",
     "eight columns sideways", BarPlace::kNone, ""},
    {CommandId::kTabLeft, {Ext(key::kShiftTab)}, Condition::kAlways, "", "", BarPlace::kNone, ""},
    // Documents: sideways by half a screen, to the end of the longest line
    // on the screen and back, long lines chopped or wrapped. Ctrl+arrows
    // and Ctrl+Home/End reach the loop upper-cased, as Ctrl+PgDn does.
    {CommandId::kHalfLeft, {Ext(key::UpperCode(key::kCtrlLeft))}, Condition::kAlways,
     "Ctrl+Left, Ctrl+Right", "half a screen sideways", BarPlace::kNone, "", Condition::kAlways,
     false, kForDocuments},
    {CommandId::kHalfRight, {Ext(key::UpperCode(key::kCtrlRight))}, Condition::kAlways, "", "",
     BarPlace::kNone, "", Condition::kAlways, false, kForDocuments},
    {CommandId::kLinesEnd, {Ext(key::UpperCode(key::kCtrlEnd))}, Condition::kAlways,
     "Ctrl+End, Ctrl+Home", "to the lines' end, back", BarPlace::kNone, "", Condition::kAlways,
     false, kForDocuments},
    {CommandId::kLinesStart, {Ext(key::UpperCode(key::kCtrlHome))}, Condition::kAlways, "", "",
     BarPlace::kNone, "", Condition::kAlways, false, kForDocuments},
    {CommandId::kChopLines, {Ext(key::kAltS)}, Condition::kAlways, "Alt+S",
     "chop or wrap long lines", BarPlace::kNone, "", Condition::kAlways, false, kForDocuments},
    {CommandId::kSearchForward, {Ord('/')}, Condition::kAlways, "/, ?; n, N",
     "search on, back; next, other", BarPlace::kNone, "", Condition::kAlways, false, kD},
    {CommandId::kSearchBackward, {Ord('?')}, Condition::kAlways, "", "", BarPlace::kNone, "",
     Condition::kAlways, false, kD},
    {CommandId::kNextHit, {Ord('n')}, Condition::kAfterFind, "", "", BarPlace::kNone, "", Condition::kAlways, false, kD},
    {CommandId::kOtherHit, {Ord('N')}, Condition::kAfterFind, "", "", BarPlace::kNone, "",
     Condition::kAlways, false, kD},
    // Documents: follow the end of a growing input, as tail -f does.
    {CommandId::kFollow, {Ext(key::kAltF)}, Condition::kAlways, "Alt+F",
     "follow the end as it grows", BarPlace::kNone, "", Condition::kAlways, false, kForDocuments},
    {CommandId::kFind, {Ord('F'), Ord('/')}, Condition::kAlways, "F, /", "find a text",
     BarPlace::kKeyBar, "<F>ind, ", Condition::kAlways, false, kM},
    {CommandId::kFind, {Ord('F')}, Condition::kAlways, "F; R, r", "find a text; again",
     BarPlace::kKeyBar, "<F>ind, ", Condition::kAlways, false, kD},
    {CommandId::kRepeatFind, {Ord('R'), Ord('N')}, Condition::kAfterFind, "R, n", "find it again",
     BarPlace::kKeyBar, "<R>epeat, ", Condition::kAlways, false, kM},
    {CommandId::kRepeatFind, {Ord('R'), Ord('r')}, Condition::kAfterFind, "", "",
     BarPlace::kKeyBar, "<R>epeat, ", Condition::kAlways, false, kD},
    {CommandId::kSetMark, {Ord('m')}, Condition::kAlways, "m, ' and a letter",
     "set a mark; go to it", BarPlace::kNone, "", Condition::kAlways, false, kD},
    {CommandId::kGoToMark, {Ord('\'')}, Condition::kAlways, "", "", BarPlace::kNone, "",
     Condition::kAlways, false, kD},
    // A described manuscript's title bar offers the menu from one title on.
    {CommandId::kMenu, {Ord('M')}, Condition::kMenu, "M", "the section menu", BarPlace::kTitleBar,
     "<M>enu", Condition::kAnyMenuTitle, true},
    {CommandId::kInfo, {Ord('I')}, Condition::kAlways, "I", "the info window", BarPlace::kTitleBar,
     "<I>nfo", Condition::kAlways, false, kM},
    {CommandId::kInfo, {Ord('I'), Ord('i')}, Condition::kAlways, "I, i", "the info window",
     BarPlace::kTitleBar, "<I>nfo", Condition::kAlways, false, kD},
    {CommandId::kPrint, {Ord('P')}, Condition::kPrinting, "P", "print", BarPlace::kKeyBarOutput,
     "<P>rint, ", Condition::kAlways, false, kM},
    {CommandId::kPrint, {Ord('P'), Ord('p')}, Condition::kPrinting, "P, p; T, t",
     "print; send to a file", BarPlace::kKeyBarOutput, "<P>rint, ", Condition::kAlways, false,
     kD},
    {CommandId::kToFile, {Ord('T')}, Condition::kFileOutput, "T", "send to a file",
     BarPlace::kKeyBarOutput, "<T>o file,", Condition::kAlways, false, kM},
    {CommandId::kToFile, {Ord('T'), Ord('t')}, Condition::kFileOutput, "", "",
     BarPlace::kKeyBarOutput, "<T>o file,", Condition::kAlways, false, kD},
    {CommandId::kNextScheme, {Ext(key::kAltC)}, Condition::kColourScreen, "Alt+C",
     "the next colour scheme", BarPlace::kNone, ""},
    {CommandId::kKeySummary, {Ord('H'), Ord('?')}, Condition::kAlways, "h, ?", "this summary",
     BarPlace::kNone, "", Condition::kAlways, false, kM},
    {CommandId::kKeySummary, {Ord('h'), Ord('H')}, Condition::kAlways, "h; Esc; Q, q",
     "these keys; quit asking; at once",
     BarPlace::kNone, "", Condition::kAlways, false, kD},
    {CommandId::kQuitPrompt, {Ord(key::kEsc)}, Condition::kAlways, "Esc",
     "quit, after a question", BarPlace::kNone, "", Condition::kAlways, false, kM},
    {CommandId::kQuitPrompt, {Ord(key::kEsc)}, Condition::kAlways, "", "", BarPlace::kNone, "", Condition::kAlways, false, kD},
    {CommandId::kBack, {Ord(key::kBackspace)}, Condition::kAlways, "Backspace",
     "back from a link followed", BarPlace::kNone, "", Condition::kAlways, false,
     kForDocuments},
    {CommandId::kDocumentCommand, {Ord(':')}, Condition::kAlways, ":n, :p",
     "the next, the previous file", BarPlace::kNone, "", Condition::kAlways, false,
     kForDocuments},
    {CommandId::kQuit, {Ord('Q')}, Condition::kAlways, "Q", "quit", BarPlace::kKeyBarEnd,
     " <Q>uit ", Condition::kAlways, false, kM},
    {CommandId::kQuit, {Ord('Q'), Ord('q')}, Condition::kAlways, "", "",
     BarPlace::kKeyBarEnd, " <Q>uit ", Condition::kAlways, false, kD},
};

DocumentKinds KindOf(const Viewer& vw) {
  return vw.opened_document ? kForDocuments : kForManuscripts;
}

}  // namespace

std::span<const CommandRow> CommandTable() { return kTable; }

const CommandRow& CommandOf(CommandId id) {
  for (const CommandRow& row : kTable) {
    if (row.id == id) return row;
  }
  return kTable[std::size(kTable) - 1];  // every id has a row; see the table
}

bool Holds(const Viewer& vw, Condition c) {
  // A document may be printed and sent to a file.
  const uint8_t permission = vw.document != nullptr ? 3 : store::OutputPermission(vw.store);
  switch (c) {
    case Condition::kAlways:
    case Condition::kAfterFind:
      return true;
    case Condition::kPrinting:
      return permission == 1 || permission == 3;
    case Condition::kFileOutput:
      return permission == 2 || permission == 3;
    case Condition::kMenu:
      return MenuEntryCount(vw) >= 2;
    case Condition::kAnyMenuTitle:
      return MenuEntryCount(vw) >= 1;
    case Condition::kColourScreen:
      return console::IsColourScreen(vw.services);
  }
  return false;
}

bool Offered(const Viewer& vw, const CommandRow& row) {
  return (row.kinds & KindOf(vw)) != 0 && Holds(vw, row.when);
}

bool ShownOnBar(const Viewer& vw, const CommandRow& row) {
  if ((row.kinds & KindOf(vw)) == 0) return false;
  if (row.own_bar_rule && !vw.opened_document) return Holds(vw, row.bar_when_manuscript);
  return Holds(vw, row.when);
}

const CommandRow* FindCommand(const Viewer& vw, uint8_t typed, bool extended) {
  // Extended codes are upper-cased for every document; ordinary ones on a
  // described manuscript only.
  const uint8_t code = extended || !vw.opened_document ? key::UpperCode(typed) : typed;
  for (const CommandRow& row : kTable) {
    if ((row.kinds & KindOf(vw)) == 0) continue;
    for (const Key& k : row.keys) {
      if (k.code == code && k.extended == extended) return &row;
    }
  }
  return nullptr;
}

}  // namespace quire::viewer
