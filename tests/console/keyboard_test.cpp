// Tests of the keyboard services: key events and the extended-key flag, the
// idle call before every key test, upper-casing, and the input field's
// editing keys, colours and cursor.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "console/machine.h"

namespace quire::console {
namespace {

using platform::Adapter;
using platform::AttrAt;
using platform::ProgramEnd;
using testing::Machine;
using testing::TestMachine;
namespace key = platform::key;

// Matches whole log entries, not parts of them, and returns int so that a count can be compared
// with a plain literal.
int CountLog(const platform::HeadlessBackend& backend, std::string_view entry) {
  return static_cast<int>(std::count(backend.log.begin(), backend.log.end(), entry));
}

// ---------------------------------------------------------------- key events

TEST(ReadKeyEventTest, CodesAndTheExtendedFlag) {
  TestMachine m;
  // 0xE1 goes in as an ordinary key between the others, so a reader that took high codes for
  // extended ones would fail on it.
  m.backend.Key('a').Extended(key::kUp).Extended(key::kF1).Key(0xE1).Key(key::kEsc);
  struct Expect {
    uint8_t code;
    bool extended;
  };
  // The codes stand here as numbers while the script uses the key constants, so this also pins
  // key::kUp to 72, key::kF1 to 59 and key::kEsc to 27.
  for (const Expect e : {Expect{'a', false}, Expect{72, true}, Expect{59, true},
                         Expect{0xE1, false}, Expect{27, false}}) {
    const KeyEvent event = ReadKeyEvent(m.c);
    EXPECT_EQ(event.code, e.code);
    EXPECT_EQ(event.ExtendedKey, e.extended) << int(e.code);
  }
  // Five reads give five idle calls: an extended key costs one call, not one for each of two
  // bytes.
  EXPECT_EQ(CountLog(m.backend, "int28"), 5);
}

TEST(ReadKeyEventTest, IdleCallComesBeforeTheFirstTestEvenWithAKeyWaiting) {
  TestMachine m;
  m.backend.Key('a').Key('b', /*ahead=*/true).Key('c', /*ahead=*/true);
  EXPECT_EQ(ReadKeyEvent(m.c).code, 'a');
  // If b and c were not waiting at this point, the count of idle calls below would say nothing
  // about a full buffer, hence ASSERT.
  ASSERT_TRUE(KeyWaiting(m.c));  // b and c are already in the buffer
  EXPECT_EQ(ReadKeyEvent(m.c).code, 'b');
  EXPECT_EQ(ReadKeyEvent(m.c).code, 'c');
  // One call for each of a, b and c. Skipping the idle call when a key is already there would give
  // fewer, and the poll with KeyWaiting adds none.
  EXPECT_EQ(CountLog(m.backend, "int28"), 3);
}

TEST(KeyWaitingTest, TellsWithoutTakingTheKey) {
  TestMachine m;
  // With nothing queued the poll answers false and returns; it does not end the program as a
  // blocking read on an exhausted script does.
  EXPECT_FALSE(KeyWaiting(m.c));
  m.backend.Key('x').Key('y', /*ahead=*/true);
  EXPECT_EQ(ReadKeyEvent(m.c).code, 'x');
  EXPECT_TRUE(KeyWaiting(m.c));
  // The second poll is the point here: had the first one taken y, this would be false and the read
  // below would find no key.
  EXPECT_TRUE(KeyWaiting(m.c));
  EXPECT_EQ(ReadKeyEvent(m.c).code, 'y');
  EXPECT_FALSE(KeyWaiting(m.c));
}

TEST(KeyWaitingTest, APendingCtrlBreakIsWaitingSoThatAPollEndsTheProgram) {
  TestMachine m;
  EXPECT_FALSE(KeyWaiting(m.c));
  platform::SignalBreak(m.pc);  // Ctrl+Break seen while an operation runs
  // No key was ever queued, so the answer comes from the pending break alone. A loop that reads
  // only when KeyWaiting is true therefore still reaches ReadKeyEvent, which ends the program.
  ASSERT_TRUE(KeyWaiting(m.c));
  try {
    ReadKeyEvent(m.c);
    // Reached only if the read returns. The exception is caught by hand because its exit code has
    // to be looked at.
    FAIL() << "no program end";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exit_code, 255);
  }
}

TEST(ReadKeyEventTest, CtrlBreakEndsTheProgramWith255) {
  TestMachine m;
  m.backend.Break();
  try {
    ReadKeyEvent(m.c);
    FAIL() << "no program end";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exit_code, 255);
    // ProgramEnd is also thrown when a script runs out of keys; script_ended tells the two apart,
    // so it must be false for a break.
    EXPECT_FALSE(end.script_ended);
  }
}

// ---------------------------------------------------------------- UpperText

TEST(UpperTextTest, OnlyAToZChange) {
  struct Case {
    std::string_view in, out;
  };
  // The samples sit on the edges of the range: 96 and 123 are the neighbours of a and z. The bytes
  // from 128 stay as they are, and the x after them still changes, so the scan goes on past them.
  const Case cases[] = {
      {"aZ{", "AZ{"},
      {"`az{", "`AZ{"},  // 96 and 123 stay
      {"\x81\xA4\xE1 x", "\x81\xA4\xE1 X"},
      {"", ""},
      {"Text to find: 12", "TEXT TO FIND: 12"},
  };
  for (const Case& k : cases) EXPECT_EQ(UpperText(k.in).view(), k.out) << k.in;
  // The result is a PString, which holds at most 255 characters, so 300 are cut to 255 and not
  // wrapped to a shorter length.
  EXPECT_EQ(UpperText(std::string(300, 'q')).view(), std::string(255, 'Q'));
}

// ---------------------------------------------------------------- EditField

// A key press in a script: an ordinary code, or an extended one.
struct Press {
  // The code alone is ambiguous: 72 is Up when extended and the letter H when not, 80 is Down or
  // P. The flag has to travel with it.
  uint8_t code;
  bool extended = false;
};
const Press Home{key::kHome, true}, Up{key::kUp, true}, Left{key::kLeft, true},
    Right{key::kRight, true}, End{key::kEnd, true}, Down{key::kDown, true},
    Ins{key::kIns, true}, Del{key::kDel, true}, Enter{key::kEnter}, Esc{key::kEsc},
    Backspace{key::kBackspace};
Press Ch(uint8_t c) { return Press{c}; }

// Only queues the keys, in order; nothing is read until a field runs, so this has to come before
// the call that edits.
void Script(TestMachine& m, const std::vector<Press>& keys) {
  for (const Press& p : keys) {
    if (p.extended)
      m.backend.Extended(p.code);
    else
      m.backend.Key(p.code);
  }
}

// Every case runs on a fresh machine with the field at column 1 of row 10, so the cursor's column
// equals the edit position counted from 1. After Esc it is 11, one past the ten cells rewritten
// with the default.
TEST(EditFieldTest, KeySequences) {
  struct Case {
    const char* name;
    std::string_view initial;
    int16_t width;
    bool insert;
    // The first key decides about the default: a typed character replaces it, an editing key keeps
    // it. A refused character counts as a key too, so '~' and then x on "abc" gives "abcx", not
    // "x".
    std::vector<Press> keys;
    std::string_view text;
    uint8_t last;
    bool extended;
    int cursor;             // the cursor's column when the field ends
    std::string_view row;   // columns 1..10 of the field's row ("" = not checked)
  };
  // At width 3, "ab" with End starts at 3; x fills the field and the cursor stays on 3, so y is
  // refused when inserting. When overwriting "abcde" at width 5, x and then y both land on
  // position 5, giving "abcdy". A default longer than the width starts after its end: "abcdef"
  // puts the cursor on 7, where typing is ignored, and four steps left reach position 3, where
  // overwriting works again.
  const Case cases[] = {
      {"first typed key replaces the default", "abc", 10, true, {Ch('x'), Enter}, "x", 13, false,
       2, "x         "},
      {"editing key first keeps the default", "abc", 10, true, {Left, Ch('x'), Enter}, "abxc", 13,
       false, 4, "abxc......"},
      {"backspace first, then append", "abc", 10, true, {Backspace, Ch('z'), Enter}, "abz", 13,
       false, 4, "abz......."},
      {"Esc gives back the default", "abc", 10, true, {Ch('x'), Ch('y'), Esc}, "abc", 27, false, 11,
       "abc       "},
      {"Esc after editing keys", "abc", 10, true, {Home, Del, Ch('q'), Esc}, "abc", 27, false, 11,
       "abc       "},
      {"Up ends with the text", "abc", 10, true, {Up}, "abc", 72, true, 4, "abc......."},
      {"Down ends with the edited text", "abc", 10, true, {Ch('x'), Down}, "x", 80, true, 2, ""},
      {"insert into a full field is refused", "abcde", 5, true, {Home, Ch('x'), Enter}, "abcde",
       13, false, 1, "abcde....."},
      {"insert at the last position keeps the cursor", "ab", 3, true,
       {End, Ch('x'), Ch('y'), Enter}, "abx", 13, false, 3, "abx......."},
      {"insert in the middle", "abc", 10, true, {Home, Ch('x'), Enter}, "xabc", 13, false, 2,
       "xabc......"},
      {"overwrite at the end of a full field", "abcde", 5, false, {End, Ch('x'), Ch('y'), Enter},
       "abcdy", 13, false, 5, "abcdy....."},
      {"overwrite in the middle", "abc", 10, false, {Home, Ch('x'), Enter}, "xbc", 13, false, 2,
       "xbc......."},
      {"overwrite past the end appends", "ab", 5, false, {End, Ch('x'), Enter}, "abx", 13, false,
       4, "abx......."},
      {"End with a shorter text", "ab", 5, true, {Home, End, Enter}, "ab", 13, false, 3, ""},
      {"End with a full text", "abcde", 5, true, {Home, End, Enter}, "abcde", 13, false, 5, ""},
      {"long default ignores characters past width", "abcdef", 3, true,
       {Right, Ch('x'), Enter}, "abcdef", 13, false, 7, "abcdef...."},
      {"long default, overwrite back inside the field", "abcdef", 3, false,
       {Left, Ch('x'), Left, Left, Left, Ch('y'), Enter}, "abydef", 13, false, 3, "abydef...."},
      {"long default, insert stays refused", "abcdef", 3, true,
       {Left, Left, Left, Left, Ch('y'), Enter}, "abcdef", 13, false, 3, ""},
      {"tilde is not text", "abc", 10, true, {Ch('~'), Ch('x'), Enter}, "abcx", 13, false, 5, ""},
      {"a byte from 128 is not text", "abc", 10, true, {Ch(0x80), Enter}, "abc", 13, false, 4, ""},
      {"a control character is not text", "abc", 10, true, {Ch(1), Ch(9), Ch('}'), Enter}, "abc}",
       13, false, 5, ""},
      {"Del at the position", "abc", 10, true, {Home, Del, Enter}, "bc", 13, false, 1,
       "bc ......."},
      {"Del past the end does nothing", "abc", 10, true, {Del, Enter}, "abc", 13, false, 4,
       "abc ......"},
      {"backspace at the start does nothing", "abc", 10, true, {Home, Backspace, Enter}, "abc", 13,
       false, 1, ""},
      {"Right stops after the text", "ab", 5, true, {Home, Right, Right, Right, Ch('x'), Enter},
       "abx", 13, false, 4, ""},
      {"Left stops at the start", "", 5, true, {Left, Ch('x'), Enter}, "x", 13, false, 2, ""},
      {"Ins mid-field switches to overwrite", "abc", 10, true, {Home, Ins, Ch('x'), Enter}, "xbc",
       13, false, 2, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TestMachine m;
    // The dots show which cells the field wrote. Replacing the default blanks the full width,
    // while an edit touches just the text and a vacated cell, so "bc ......." has one blank after
    // Del.
    m.Fill('.', 0x07);
    // The mode lives in the services, not in the field, so it must be set before the call.
    m.c.InsertMode = k.insert;
    Script(m, k.keys);
    KeyEvent last;
    const PString text = EditField(m.c, 1, 10, k.width, PString(k.initial), last);
    EXPECT_EQ(text.view(), k.text);
    EXPECT_EQ(last.code, k.last);
    EXPECT_EQ(last.ExtendedKey, k.extended);
    EXPECT_EQ(CursorColumn(m.c), k.cursor);
    EXPECT_EQ(CursorRow(m.c), 10);
    if (!k.row.empty()) {
      EXPECT_EQ(m.Row(10, 1, static_cast<int>(k.row.size())), k.row);
    }
    // Every queued key was used. A field that ended too early would leave keys behind even when
    // its text happened to be right.
    EXPECT_TRUE(m.backend.ScriptDone());
  }
}

TEST(EditFieldTest, InsToggleCarriesIntoTheNextField) {
  TestMachine m;
  // Ins toggles, so the outcome below depends on a new machine starting in insert mode.
  ASSERT_TRUE(m.c.InsertMode);
  // One script feeds both fields: the first takes Ins and Enter, the second the rest. As an
  // editing key, Ins also keeps the default "one".
  Script(m, {Ins, Enter, Home, Ch('x'), Enter});
  KeyEvent last;
  EXPECT_EQ(EditField(m.c, 1, 5, 10, PString("one"), last).view(), "one");
  EXPECT_FALSE(m.c.InsertMode);
  EXPECT_EQ(EditField(m.c, 1, 6, 10, PString("abc"), last).view(), "xbc");  // overwritten
}

TEST(EditFieldTest, WorksFromTheFieldColumnNotColumnOne) {
  TestMachine m;
  m.Fill('.', 0x07);
  Script(m, {Ch('h'), Ch('i'), Backspace, Ch('o'), Enter});
  KeyEvent last;
  EXPECT_EQ(EditField(m.c, 20, 3, 5, PString("abc"), last).view(), "ho");
  // Columns 20 to 24 are the field: "ho" and three blanks where the default was cleared. Columns
  // 19, 25 and 26 keep their dots.
  EXPECT_EQ(m.Row(3, 19, 26), ".ho   ..");
  // Two characters from column 20 leave the cursor on 20 + 2 = 22.
  EXPECT_EQ(CursorColumn(m.c), 22);
}

// A typed character that finds no room marks the field as overflowing, so
// that a caller can refuse a text that is not what was typed; making the
// text shorter afterwards, or Esc, clears the mark.
TEST(EditFieldTest, OverflowIsMarked) {
  struct Case {
    const char* name;
    bool insert;
    std::vector<Press> keys;
    bool overflow;
  };
  const std::vector<Press> six = {Ch('a'), Ch('b'), Ch('c'), Ch('d'), Ch('e'), Ch('f')};
  // Works on a copy, so the six shared keys stay unchanged for the next case. The fields are five
  // wide, which makes f the one without room.
  auto then = [&](std::vector<Press> tail) {
    std::vector<Press> keys = six;
    keys.insert(keys.end(), tail.begin(), tail.end());
    return keys;
  };
  // In overwrite mode a sixth character typed straight on is marked although it can land on the
  // last cell. Going Left and Right first makes the same cell a deliberate target, so z replaces e
  // without a mark.
  const Case cases[] = {
      {"five fit", true, {Ch('a'), Ch('b'), Ch('c'), Ch('d'), Ch('e'), Enter}, false},
      {"a sixth in insert mode", true, then({Enter}), true},
      {"a sixth in overwrite mode", false, then({Enter}), true},
      {"backspace after it", true, then({Backspace, Enter}), false},
      {"Del after it", true, then({Home, Del, Enter}), false},
      {"Esc", true, then({Esc}), false},
      {"overwrite the last cell once", false,
       {Ch('a'), Ch('b'), Ch('c'), Ch('d'), Ch('e'), Left, Right, Ch('z'), Enter}, false},
      {"a long default, typed past the width", true, {Right, Ch('x'), Enter}, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TestMachine m;
    m.c.InsertMode = k.insert;
    // The flag is preset to the opposite of the expected value, so a field that never wrote it
    // could not pass.
    m.c.FieldOverflow = !k.overflow;  // each field starts afresh
    Script(m, k.keys);
    KeyEvent last;
    // Only the case that begins with Right needs a default. Eight characters in a field of five
    // put the cursor past the width, and Right keeps the default, so x then finds no room.
    const std::string initial = k.keys.front().extended ? "abcdefgh" : "";
    EditField(m.c, 1, 10, 5, PString(initial), last);
    EXPECT_EQ(m.c.FieldOverflow, k.overflow);
  }
}

// With a limit above the width the text grows past the field's cells and
// the view scrolls to keep the edit position on one of them; the same keys
// edit it.
TEST(EditFieldTest, ALongFieldScrolls) {
  struct Case {
    const char* name;
    std::string_view initial;
    std::vector<Press> keys;
    std::string_view text;
    int cursor;            // the cursor's column when the field ends
    // With the edit position after the 7 characters of "abcdefg", that is on 8, five cells can
    // show positions 4 to 8: "defg" and a blank, the cursor in column 5.
    std::string_view row;  // columns 1..7: the field's five cells and two beyond
    bool overflow;
  };
  // At the limit there is no position 11: after ten digits the edit position stays on the tenth,
  // the cells show 6 to 10, and x is refused and marked. Five steps Right from Home reach position
  // 6 and scroll by one; five steps Left must scroll back to show a.
  const Case cases[] = {
      {"typing past the cells", "", {Ch('a'), Ch('b'), Ch('c'), Ch('d'), Ch('e'), Ch('f'),
                                     Ch('g'), Enter}, "abcdefg", 5, "defg ..", false},
      {"Home shows the start", "abcdefg", {Home, Enter}, "abcdefg", 1, "abcde..", false},
      {"End after Home", "abcdefg", {Home, End, Enter}, "abcdefg", 5, "defg ..", false},
      {"Left past the first cell", "abcdefg", {Home, Right, Right, Right, Right, Right, Left,
                                               Left, Left, Left, Left, Enter}, "abcdefg", 1,
       "abcde..", false},
      {"insert in the middle", "abcdefg", {Home, Right, Ch('x'), Enter}, "axbcdefg", 3,
       "axbcd..", false},
      {"backspace at the end", "abcdefg", {Backspace, Backspace, Enter}, "abcde", 5, "bcde ..",
       false},
      {"full at the limit", "", {Ch('1'), Ch('2'), Ch('3'), Ch('4'), Ch('5'), Ch('6'), Ch('7'),
                                 Ch('8'), Ch('9'), Ch('0'), Ch('x'), Enter}, "1234567890", 5,
       "67890..", true},
      {"Esc gives back the default", "abcdefg", {Ch('x'), Esc}, "abcdefg", 5, "defg ..", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TestMachine m;
    m.Fill('.', 0x07);
    Script(m, k.keys);
    KeyEvent last;
    // The last argument is the limit of ten characters, apart from the width of five cells.
    const PString text = EditField(m.c, 1, 10, 5, PString(k.initial), last, false, 10);
    EXPECT_EQ(text.view(), k.text);
    EXPECT_EQ(CursorColumn(m.c), k.cursor);
    EXPECT_EQ(m.Row(10, 1, 7), k.row);
    EXPECT_EQ(m.c.FieldOverflow, k.overflow);
  }
}

// ------------------------------------------------------ the field of any text

// Types a script into the field of any text: UTF-8 typed as it stands, and
// "{L}", "{R}", "{H}", "{E}", "{I}", "{D}" (Del) and "{B}" (Backspace) as
// their keys; Enter ends it when `enter`.
void TypeScript(TestMachine& m, std::string_view script, bool enter = true) {
  const std::map<char, Press> keys = {{'L', Left}, {'R', Right}, {'H', Home}, {'E', End},
                                      {'I', Ins},  {'D', Del},   {'B', Backspace}};
  size_t pos = 0;
  while (pos < script.size()) {
    const size_t brace = script.find('{', pos);
    // Without a further brace the length is huge, and substr cuts it at the end of the script. The
    // check below must come before the letter after the brace is read.
    m.backend.TypeUtf8(script.substr(pos, brace - pos));
    if (brace == std::string_view::npos) break;
    // An unknown letter throws from at() instead of queueing some wrong key.
    Script(m, {keys.at(script[brace + 1])});
    pos = brace + 3;
  }
  if (enter) m.backend.Key(key::kEnter);
}

// A wide character takes two cells, a combining mark joins the character
// before it, the cursor keys, Backspace and Del act on whole clusters, and
// Ins switches to overwriting as in the described field.
TEST(InputTextFieldTest, WideCharactersAndCombiningMarks) {
  struct Case {
    const char* name;
    std::string initial;
    uint8_t width;
    std::string keys;
    std::string text;
    // Counts cells, not characters or bytes: two wide characters and an a fill columns 1 to 5, so
    // the cursor stands on 6.
    int cursor;       // the cursor's column when the field ends (the field from column 1)
    std::string row;  // the field's cells as UTF-8, a wide character's right half left out
  };
  const std::string e_acute = "e\xCC\x81";  // e and U+0301
  const std::string zhong = "\xE4\xB8\xAD", wen = "\xE6\x96\x87";  // 中, 文
  // Four wide characters take 8 cells, so a field of five shows the last two and a blank for the
  // cursor. With "ab" and two wide ones, the second would need cells 5 and 6 and is left blank. In
  // "abcd" plus a wide one, End shows cells 3 to 7, and Left then puts the cursor on the wide
  // character's first cell, column 3.
  const Case cases[] = {
      {"wide characters take two cells", "", 10, zhong + wen + "a", zhong + wen + "a", 6,
       zhong + wen + "a     "},
      {"a mark joins its base", "", 10, "e\xCC\x81x", e_acute + "x", 3, e_acute + "x        "},
      {"Left over a mark and a wide character", "", 10, zhong + e_acute + "{L}{L}y",
       "y" + zhong + e_acute, 2, "y" + zhong + e_acute + "      "},
      {"Del takes the whole cluster", e_acute + "x", 10, "{H}{D}", "x", 1, "x         "},
      {"Backspace takes the whole cluster", "a" + e_acute, 10, "{B}", "a", 2, "a         "},
      {"Backspace takes a wide character", "a" + zhong, 10, "{B}", "a", 2, "a         "},
      {"insert before a wide character", zhong + wen, 10, "{L}x", zhong + "x" + wen, 4,
       zhong + "x" + wen + "     "},
      {"overwrite replaces a whole cluster", e_acute + zhong + "c", 10, "{I}{H}" + wen + "x",
       wen + "xc", 4, wen + "xc      "},
      {"overwrite at the end appends", "ab", 10, "{I}" + zhong, "ab" + zhong, 5,
       "ab" + zhong + "      "},
      {"a mark typed in overwrite joins the character before", "abc", 10, "{I}{H}{R}\xCC\x81",
       "a\xCC\x81" "bc", 2, "a\xCC\x81" "bc       "},
      {"scrolls by cells", "", 5, zhong + wen + zhong + wen, zhong + wen + zhong + wen, 5,
       zhong + wen + " "},
      {"a wide character the edge cuts is a blank", "ab" + zhong + wen, 5, "{H}",
       "ab" + zhong + wen, 1, "ab" + zhong + " "},
      {"the cursor keeps a wide character in view", "abcd" + zhong, 5, "{H}{E}{L}",
       "abcd" + zhong, 3, "cd" + zhong + " "},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TestMachine m;
    m.Fill('.', 0x07);
    TypeScript(m, k.keys);
    std::string text = k.initial;
    // The empty prompt makes the field begin at column 1. The text is edited in place, and the key
    // that ended the field is returned.
    const KeyEvent last = InputTextField(m.c, 1, 10, k.width, "", text, 0x07);
    EXPECT_EQ(last.code, key::kEnter);
    EXPECT_EQ(text, k.text);
    // The same keys without Enter: the field as it stands while editing.
    TestMachine open;
    open.Fill('.', 0x07);
    TypeScript(open, k.keys, false);
    // The run above has changed text, so it must be set back before the same keys are played
    // again.
    text = k.initial;
    // The script runs out while the field waits for a key. The exception leaves the screen and
    // cursor as they were in mid-edit, which the checks below rely on.
    EXPECT_THROW(InputTextField(open.c, 1, 10, k.width, "", text, 0x07), ProgramEnd);
    EXPECT_EQ(CursorColumn(open.c), k.cursor);
    EXPECT_EQ(platform::RowUtf8(open.pc, 10, 1, k.width), k.row);
    // Two cells past the right edge keep their dots, so no half of a wide character spilled over.
    EXPECT_EQ(open.Row(10, k.width + 1, k.width + 2), "..");
  }
  // Ins left overwrite on; the next field overwrites too.
  TestMachine m;
  // Set directly, without Ins: this field obeys the same InsertMode as EditField. The wide
  // character replaces a; inserting would have kept it.
  m.c.InsertMode = false;
  TypeScript(m, "{H}" + zhong);
  std::string text = "abc";
  InputTextField(m.c, 1, 10, 10, "", text, 0x07);
  EXPECT_EQ(text, zhong + "bc");
}

// ---------------------------------------------------------------- InputField

struct FieldRun {
  PString text;
  KeyEvent last;
  bool ended_waiting = false;  // the script ran out while the field waited
};

// The six characters of the prompt put the field at column 7, so with the default width it covers
// columns 7 to 16. If the program ends, last stays at its default, and ended_waiting is set only
// for a script that ran out, not for a break.
FieldRun RunField(TestMachine& m, std::string_view initial, uint8_t attr, uint8_t width = 10) {
  FieldRun run;
  run.text = PString(initial);
  try {
    run.last = InputField(m.c, 1, 25, width, "Find: ", run.text, attr);
  } catch (const ProgramEnd& end) {
    run.ended_waiting = end.script_ended;
  }
  return run;
}

TEST(InputFieldTest, ColoursWhileEditingPerAdapter) {
  struct Case {
    const char* name;
    platform::MachineConfig config;
    uint8_t caller_attr, prompt_attr, field_attr, cursor_start, cursor_end;
  };
  // The prompt keeps the caller's background and gets foreground 15, so 0x30 gives 0x3F. Bit 7
  // goes: 0xC4 has background 12, which becomes 4, hence 0x4F. The field has its own colours,
  // 0x1F, or reversed 0x70 on monochrome.
  const Case cases[] = {
      {"colour", Machine(Adapter::kEgaVga, 3), 0x30, 0x3F, 0x1F, 6, 7},
      {"colour, bright background bit dropped", Machine(Adapter::kColour, 3), 0xC4, 0x4F, 0x1F, 6,
       7},
      {"monochrome", Machine(Adapter::kMonochrome, 7), 0x07, 0x0F, 0x70, 12, 13},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TestMachine m(k.config);
    m.Fill('.', 0x07);
    // With the cursor hidden beforehand, the shape checked below can only come from the field
    // itself.
    HideCursor(m.c);
    m.backend.Type("x");  // then the script runs out mid-edit
    const FieldRun run = RunField(m, "abc", k.caller_attr);
    ASSERT_TRUE(run.ended_waiting);
    EXPECT_EQ(m.Row(25, 1, 17), "Find: x         .");
    const std::map<uint8_t, char> legend{{0x07, '.'}, {k.prompt_attr, 'P'}, {k.field_attr, 'F'}};
    EXPECT_EQ(m.Attrs(25, 1, 17, legend), "PPPPPPFFFFFFFFFF.");
    EXPECT_EQ(m.pc.cursor_start, k.cursor_start);
    EXPECT_EQ(m.pc.cursor_end, k.cursor_end);
    // The field starts at column 7 and holds one character.
    EXPECT_EQ(CursorColumn(m.c), 8);
  }
}

TEST(InputFieldTest, PromptAndAnswerStayInTheCallersAttribute) {
  struct Case {
    const char* name;
    std::string_view typed;  // ends with Enter or Esc
    std::string_view row;    // columns 1..17 of row 25
    std::string_view text;
    uint8_t last;
  };
  const Case cases[] = {
      {"Enter", "xy\r", "Find: xy        .", "xy", 13},
      {"Esc", "xy\x1B", "Find: abc       .", "abc", 27},
      {"Enter on the default", "\r", "Find: abc       .", "abc", 13},
      {"full field", "0123456789\r", "Find: 0123456789.", "0123456789", 13},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TestMachine m;
    m.Fill('.', 0x07);
    // A value used nowhere else in this test, so that finding it again afterwards proves it was
    // restored.
    m.pc.console.text_attr = 0x5A;  // the console library's, put back afterwards
    m.backend.Type(k.typed);
    const FieldRun run = RunField(m, "abc", 0x30);
    ASSERT_FALSE(run.ended_waiting);
    EXPECT_EQ(run.text.view(), k.text);
    EXPECT_EQ(run.last.code, k.last);
    EXPECT_FALSE(run.last.ExtendedKey);
    EXPECT_EQ(m.Row(25, 1, 17), k.row);
    // The colours of editing are gone once the field ends: prompt, answer and the blank rest of
    // the field, 16 columns in all, have the caller's attribute.
    EXPECT_EQ(m.Attrs(25, 1, 17, {{0x07, '.'}, {0x30, 'c'}}), "cccccccccccccccc.");
    EXPECT_EQ(m.pc.console.text_attr, 0x5A);
  }
}

TEST(InputFieldTest, UpAndDownEndTheFieldWithTheEditedText) {
  for (const Press p : {Up, Down}) {
    TestMachine m;
    Script(m, {Ch('n'), Ch('e'), Ch('w'), p});
    const FieldRun run = RunField(m, "old", 0x07);
    // Up and Down hand back what was typed, as Enter does; Esc is the key that returns the
    // default.
    EXPECT_EQ(run.text.view(), "new");
    EXPECT_EQ(run.last.code, p.code);
    EXPECT_TRUE(run.last.ExtendedKey);
  }
}

// ---------------------------------------------------------------- set-up

TEST(KeyboardSetupTest, MonoVideoAndTheConsoleOutputsSnowCheck) {
  struct Case {
    const char* name;
    platform::MachineConfig config;
    bool mono, snow;
  };
  const Case cases[] = {
      {"monochrome", Machine(Adapter::kMonochrome, 7), true, false},
      {"colour without EGA/VGA", Machine(Adapter::kColour, 3), false, true},
      {"EGA/VGA", Machine(Adapter::kEgaVga, 3), false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TestMachine m(k.config);
    EXPECT_EQ(m.c.MonoVideo, k.mono);
    // The console library keeps a snow check of its own, apart from the SnowCheck of the services,
    // and set-up has to give both the right value.
    EXPECT_EQ(m.pc.console.snow_check, k.snow);
    NormalCursor(m.c);
    // The cursor's scan lines follow MonoVideo: 12 to 13 on monochrome, 6 to 7 otherwise.
    EXPECT_EQ(m.pc.cursor_start, k.mono ? 12 : 6);
    EXPECT_EQ(m.pc.cursor_end, k.mono ? 13 : 7);
  }
}

}  // namespace
}  // namespace quire::console
