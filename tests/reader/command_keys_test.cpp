// The command keys of the loop: which command each letter hands over to,
// and the conditions under which a letter does nothing.
#include <gtest/gtest.h>

#include <string>

#include "platform/headless.h"
#include "support/reader_fixture.h"

namespace quire::testing {
namespace {

namespace key = platform::key;

struct CommandCase {
  const char* name;
  uint8_t permission;
  uint8_t letter;
  std::string row25_start;  // what the bottom row starts with while the run waits
};

class CommandKeys : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandKeys, HandOverOrDoNothing) {
  bind::ImageDescription d = NumberedLines(40);
  d.output_permission = GetParam().permission;
  ReaderHarness h(d);
  h.backend.Key(GetParam().letter);
  EXPECT_EQ(h.Run(), -1);
  const std::string& expect = GetParam().row25_start;
  EXPECT_EQ(h.Row(25, 1, static_cast<int>(expect.size())), expect);
}

const std::string kBar = " L:   23  58% ";

INSTANTIATE_TEST_SUITE_P(
    Letters, CommandKeys,
    ::testing::Values(
        CommandCase{"FindAsks", 3, 'f', " Text to find: "},
        CommandCase{"RWithoutTextDoesNothing", 3, 'r', kBar},
        CommandCase{"PrintNotPermitted", 2, 'p', kBar},
        CommandCase{"PrintNotPermittedAtZero", 0, 'P', kBar},
        CommandCase{"FileAsksWhenPermitted", 2, 't',
                    " <W>hole manuscript, <S>ection only, or s<C>reen only ? (or Esc) S "},
        CommandCase{"FileNotPermitted", 1, 't', kBar},
        CommandCase{"FileNotPermittedAtZero", 0, 'T', kBar},
        CommandCase{"BothPermitted", 3, 'T',
                    " <W>hole manuscript, <S>ection only, or s<C>reen only ? (or Esc) S "}),
    [](const ::testing::TestParamInfo<CommandCase>& tc) { return tc.param.name; });

TEST(CommandKeys, PrintWhenPermittedLeavesTheKeyBar) {
  // With the printer ready P goes on to its own questions; not ready, it
  // says so on the bottom row.
  bind::ImageDescription d = NumberedLines(40);
  d.output_permission = 1;
  ReaderHarness h(d);
  h.backend.printer_status = 0x00;
  h.backend.Key('p');
  EXPECT_EQ(h.Run(), -1);
  EXPECT_NE(h.Row(25, 1, 14), kBar);
}

TEST(CommandKeys, RepeatSearchIsSetOnlyAroundR) {
  bind::ImageDescription d = NumberedLines(40);
  ReaderHarness h(d);
  h.backend.Key('f').Type("Line 3").Key(key::kEnter).Key(key::kEnter).Key('r');
  EXPECT_EQ(h.Run(), -1);
  EXPECT_FALSE(h.reader->search.RepeatSearch);
  EXPECT_EQ(h.reader->search.SearchText.str(), "Line 3");
  // The first find stands line 3 on row 12; R finds the next, line 30.
  EXPECT_EQ(h.reader->search.LastFoundLine, 30);
}

}  // namespace
}  // namespace quire::testing
