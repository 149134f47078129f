// Manual page references: which words of a line name a page, and running
// man for one (a fake man on PATH that records what it was given, and the
// real one when it is installed).
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "reader/manual_page.h"

namespace quire::testing {
namespace {

using reader::ManualPageStatus;
using reader::ManualReference;
using ::testing::HasSubstr;

// "name(section)" of every reference found, in order.
std::vector<std::string> Found(std::string_view line) {
  std::vector<std::string> names;
  for (const ManualReference& r : reader::FindManualReferences(line)) {
    EXPECT_EQ(line.substr(r.begin, r.end - r.begin), r.name + "(" + r.section + ")");
    names.push_back(r.name + "(" + r.section + ")");
  }
  return names;
}

// Lines as `man -P cat` prints the SEE ALSO sections of ls, bash and git,
// and the heading line of a page.
TEST(ManualReferences, RealSeeAlsoLines) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Found("       dircolors(1)"), V{"dircolors(1)"});
  EXPECT_EQ(Found("       Full documentation <https://www.gnu.org/software/coreutils/ls>"), V{});
  EXPECT_EQ(Found("       or available locally via: info '(coreutils) ls invocation'"), V{});
  EXPECT_EQ(Found("       Portable Operating System Interface (POSIX) Part 2:  Shell  and  Utili‐"),
            V{});
  EXPECT_EQ(Found("              http://pubs.opengroup.org/onlinepubs/9699919799/"), V{});
  EXPECT_EQ(Found("       sh(1), ksh(1), csh(1)"), (V{"sh(1)", "ksh(1)", "csh(1)"}));
  EXPECT_EQ(Found("       readline(3)"), V{"readline(3)"});
  EXPECT_EQ(Found("       gittutorial(7), gittutorial-2(7), giteveryday(7), gitcvs-migration(7),"),
            (V{"gittutorial(7)", "gittutorial-2(7)", "giteveryday(7)", "gitcvs-migration(7)"}));
  EXPECT_EQ(Found("       gitglossary(7), gitcore-tutorial(7), gitcli(7), The Git User’s"),
            (V{"gitglossary(7)", "gitcore-tutorial(7)", "gitcli(7)"}));
  EXPECT_EQ(Found("       Manual[1], gitworkflows(7)"), V{"gitworkflows(7)"});
  EXPECT_EQ(Found("LS(1)                  User Commands                 LS(1)"),
            (V{"LS(1)", "LS(1)"}));
}

TEST(ManualReferences, WhatCountsAsOne) {
  using V = std::vector<std::string>;
  const std::vector<std::pair<std::string, V>> cases = {
      {"openssl(1ssl) printf(3p) Algorithm::Diff(3pm) curs_addch(3X)",
       {"openssl(1ssl)", "printf(3p)", "Algorithm::Diff(3pm)", "curs_addch(3X)"}},
      {"systemd.unit(5) g++(1) perl5.36(1) 2to3(1) _exit(2)",
       {"systemd.unit(5)", "g++(1)", "perl5.36(1)", "2to3(1)", "_exit(2)"}},
      {"(see ls(1))", {"ls(1)"}},
      {"see ls(1).", {"ls(1)"}},
      // Leading punctuation is not part of the name; other bytes end it.
      {"--foo(1) -Hx(1) .x(1)", {"foo(1)", "Hx(1)", "x(1)"}},
      {"a;b(1) $(rm)(1) `id`(1) x/y(1) \"q\"(1)", {"b(1)", "y(1)"}},
      // No section, a section out of range or malformed, or no letter.
      {"f(x) g() h(0) a(10) a(12) b(1 ) c( 1) d(1-2) e(3.1) 10(2) 1.2(3)", {}},
      {"ls (1) ls(1 ls1) [(1)", {}},
      {"x(1abcdefghij) y(1abcdefghijk)", {"x(1abcdefghij)"}},
      {"", {}},
      {"(((((", {}},
  };
  for (const auto& [line, want] : cases) EXPECT_EQ(Found(line), want) << line;
}

TEST(ManualReferences, NamesAndSections) {
  for (const char* name : {"ls", "git-log", "Date::Parse", "g++", "_exit", "2to3", "X11"}) {
    EXPECT_TRUE(reader::IsManualName(name)) << name;
  }
  for (const char* name : {"", "-Hx", "--help", "$(rm)", "a;b", "a b", "/etc/passwd", "../x",
                           "x/y", "ls\n", "123", ".", "'ls'", "ls\x1b"}) {
    EXPECT_FALSE(reader::IsManualName(name)) << name;
  }
  EXPECT_FALSE(reader::IsManualName(std::string(201, 'a')));
  EXPECT_TRUE(reader::IsManualName(std::string(200, 'a')));
  for (const char* s : {"1", "9", "3p", "3pm", "1ssl", "3X", "8postfix"}) {
    EXPECT_TRUE(reader::IsManualSection(s)) << s;
  }
  for (const char* s : {"", "0", "10", "n", "-1", "1 ", "1;", "3-p", "1abcdefghijk"}) {
    EXPECT_FALSE(reader::IsManualSection(s)) << s;
  }
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A folder with a fake man in bin/, first on PATH for the test.
class FakeMan : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quire_man_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_EQ(mkdir((dir_ + "/bin").c_str(), 0700), 0);
    const char* path = std::getenv("PATH");
    old_path_ = path ? path : "/usr/bin:/bin";
    setenv("PATH", (dir_ + "/bin:" + old_path_).c_str(), 1);
    setenv("FAKE_MAN_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", old_path_.c_str(), 1);
    unsetenv("FAKE_MAN_DIR");
    const std::string command = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
  // Writes the fake man: a shell script with `body`.
  void Man(const std::string& body) {
    const std::string path = dir_ + "/bin/man";
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
  }
  static reader::ManualPage Run(const std::string& name, const std::string& section,
                                int width = 80) {
    reader::ManualPageRequest request;
    request.name = name;
    request.section = section;
    request.width = width;
    return reader::RunManualPage(request);
  }
  std::string dir_;
  std::string old_path_;
};

// What man is given: its arguments, one each, the section before the name
// and both after "--"; its width and formatting; standard input from
// /dev/null; no other file of ours; SIGPIPE as it normally is.
TEST_F(FakeMan, GetsOneArgumentEachAfterTheEndOfOptions) {
  Man(R"(d=$FAKE_MAN_DIR
for a in "$@"; do printf '[%s]\n' "$a"; done >"$d/argv"
printf '%s %s\n' "$MANWIDTH" "$MAN_KEEP_FORMATTING" >"$d/env"
readlink /proc/$$/fd/0 >"$d/stdin"
if [ -e /proc/$$/fd/$FAKE_MAN_LEAK ]; then echo open; else echo closed; fi >"$d/leak"
grep '^SigIgn' /proc/$$/status >"$d/ignored"
printf 'L\bLS\bS(1)\n\nNAME\n       ls - list\n'
echo 'troff: a warning' >&2)");
  const int leaked = open("/dev/null", O_RDONLY);  // no O_CLOEXEC
  ASSERT_GE(leaked, 3);
  setenv("FAKE_MAN_LEAK", std::to_string(leaked).c_str(), 1);
  struct sigaction ignore {};
  struct sigaction old {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old);
  const reader::ManualPage page = Run("ls", "1", 72);
  sigaction(SIGPIPE, &old, nullptr);
  close(leaked);
  EXPECT_EQ(page.status, ManualPageStatus::kShown) << page.message;
  EXPECT_EQ(page.text, "L\bLS\bS(1)\n\nNAME\n       ls - list\n");
  EXPECT_EQ(page.errors, "troff: a warning\n");
  EXPECT_EQ(page.exit_status, 0);
  EXPECT_EQ(ReadAll(dir_ + "/argv"), "[-P]\n[cat]\n[--]\n[1]\n[ls]\n");
  EXPECT_EQ(ReadAll(dir_ + "/env"), "72 1\n");
  EXPECT_EQ(ReadAll(dir_ + "/stdin"), "/dev/null\n");
  EXPECT_EQ(ReadAll(dir_ + "/leak"), "closed\n");
  const std::string ignored = ReadAll(dir_ + "/ignored");
  ASSERT_EQ(ignored.rfind("SigIgn:\t", 0), 0u) << ignored;
  const unsigned long long mask = std::stoull(ignored.substr(8), nullptr, 16);
  EXPECT_EQ(mask & (1ull << (SIGPIPE - 1)), 0u) << ignored;
}

// The width is the pane's, kept where man can lay a page out.
TEST_F(FakeMan, WidthKeptInRange) {
  Man(R"(printf '%s\n' "$MANWIDTH")");
  for (const auto& [width, want] : std::vector<std::pair<int, std::string>>{
           {80, "80\n"}, {20, "20\n"}, {5, "20\n"}, {-3, "20\n"}, {500, "500\n"}, {100000, "500\n"}}) {
    EXPECT_EQ(Run("ls", "1", width).text, want) << width;
  }
}

// A name or section that is none is refused before man is run: nothing can
// be read as an option, a path or a shell word.
TEST_F(FakeMan, RefusesWhatIsNoName) {
  Man(R"(echo ran >"$FAKE_MAN_DIR/ran"; echo page)");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"-Hx", "1"}, {"$(rm)", "1"}, {"a;b", "1"}, {"/etc/passwd", "1"}, {"", "1"},
      {"ls\n", "1"}, {"ls", "-1"}, {"ls", "1;id"}, {"ls", ""}, {"ls", "--"}};
  for (const auto& [name, section] : cases) {
    const reader::ManualPage page = Run(name, section);
    EXPECT_EQ(page.status, ManualPageStatus::kRefused) << name << "(" << section << ")";
    EXPECT_THAT(page.message, HasSubstr("is not a manual page name"));
  }
  EXPECT_EQ(Run("-Hx\x1b", "1").message, "'-Hx\\x1b(1)' is not a manual page name");
  EXPECT_EQ(access((dir_ + "/ran").c_str(), F_OK), -1);
}

// How man ended, told as a message.
TEST_F(FakeMan, EndsToldAsMessages) {
  struct Case {
    const char* body;
    ManualPageStatus status;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"echo 'No manual entry for zz in section 1' >&2; exit 16", ManualPageStatus::kNoEntry,
       "No manual entry for zz in section 1"},
      {"exit 16", ManualPageStatus::kNoEntry, "No manual entry for zz(1)"},
      {"exit 0", ManualPageStatus::kNoEntry, "No manual entry for zz(1)"},
      {"echo 'man: boom' >&2; echo page; exit 3", ManualPageStatus::kFailed,
       "man ended with status 3: man: boom"},
      {"exit 2", ManualPageStatus::kFailed, "man ended with status 2"},
      {"kill -TERM $$", ManualPageStatus::kFailed, "man was ended by signal 15"},
      {R"(printf '\n\033]0;evil\007 x\n' >&2; exit 16)", ManualPageStatus::kNoEntry,
       "\\x1b]0;evil\\x07 x"},
  };
  for (const Case& c : cases) {
    Man(c.body);
    const reader::ManualPage page = Run("zz", "1");
    EXPECT_EQ(page.status, c.status) << c.body;
    EXPECT_EQ(page.message, c.message) << c.body;
    EXPECT_EQ(page.text, "") << c.body;
  }
}

// Much on both streams at once is read in full: neither pipe fills and
// holds man up.
TEST_F(FakeMan, ReadsBothStreamsInFull) {
  Man(R"(head -c 1000000 /dev/zero | tr '\0' e >&2
head -c 3000000 /dev/zero | tr '\0' o)");
  const reader::ManualPage page = Run("big", "1");
  EXPECT_EQ(page.status, ManualPageStatus::kShown) << page.message;
  EXPECT_EQ(page.text, std::string(3000000, 'o'));
  EXPECT_EQ(page.errors, std::string(1000000, 'e'));
}

TEST_F(FakeMan, TooLargeIsRefused) {
  Man(R"(head -c 3000000 /dev/zero | tr '\0' o)");
  reader::ManualPageRequest request;
  request.name = "big";
  request.section = "1";
  request.max_bytes = size_t{1} << 20;
  const reader::ManualPage page = reader::RunManualPage(request);
  EXPECT_EQ(page.status, ManualPageStatus::kFailed);
  EXPECT_EQ(page.message, "the manual page is larger than 1 MiB");
  EXPECT_EQ(page.text, "");
}

// Whether a process is gone (or only a zombie no one has reaped yet).
bool Gone(const std::string& pid) {
  const std::string stat = ReadAll("/proc/" + pid + "/stat");
  if (stat.empty()) return true;
  const size_t paren = stat.rfind(')');
  return paren != std::string::npos && stat.substr(paren + 2, 1) == "Z";
}

// A man that takes too long is ended, with what it started.
TEST_F(FakeMan, TimeoutEndsManAndWhatItStarted) {
  Man(R"(echo partial
sleep 30 &
echo $! >"$FAKE_MAN_DIR/child"
wait)");
  reader::ManualPageRequest request;
  request.name = "slow";
  request.section = "1";
  request.timeout_ms = 300;
  const reader::ManualPage page = reader::RunManualPage(request);
  EXPECT_EQ(page.status, ManualPageStatus::kFailed);
  EXPECT_EQ(page.message, "man took longer than 1 second");
  EXPECT_EQ(page.text, "");
  std::string child = ReadAll(dir_ + "/child");
  ASSERT_FALSE(child.empty());
  child.pop_back();
  for (int i = 0; i < 100 && !Gone(child); ++i) usleep(10000);
  EXPECT_TRUE(Gone(child)) << "the sleep man started is still running";
}

TEST_F(FakeMan, CancelledByTheWaitQuestion) {
  Man("sleep 30");
  reader::ManualPageRequest request;
  request.name = "slow";
  request.section = "1";
  int asked = 0;
  request.keep_waiting = [&asked] { return ++asked < 3; };
  const reader::ManualPage page = reader::RunManualPage(request);
  EXPECT_EQ(page.status, ManualPageStatus::kFailed);
  EXPECT_EQ(page.message, "man was cancelled");
  EXPECT_EQ(asked, 3);
}

TEST_F(FakeMan, NoManOnPath) {
  setenv("PATH", (dir_ + "/bin").c_str(), 1);  // the folder holds no man yet
  const reader::ManualPage page = Run("ls", "1");
  EXPECT_EQ(page.status, ManualPageStatus::kFailed);
  EXPECT_EQ(page.message, "cannot run man: No such file or directory");
}

bool RealManHasLs() {
  return std::system("command -v man >/dev/null 2>&1 && man -w 1 ls >/dev/null 2>&1") == 0;
}

// The real man, when it is installed with the page of ls.
TEST(RealMan, FormatsForTheWidth) {
  if (!RealManHasLs()) GTEST_SKIP() << "man, or the page ls(1), is not installed";
  reader::ManualPageRequest request;
  request.name = "ls";
  request.section = "1";
  request.width = 60;
  const reader::ManualPage page = reader::RunManualPage(request);
  ASSERT_EQ(page.status, ManualPageStatus::kShown) << page.message;
  EXPECT_THAT(page.text, HasSubstr("N\bNA\bAM\bME\bE"));  // formatting kept
  std::istringstream lines(page.text);
  std::string line;
  size_t widest = 0;
  while (std::getline(lines, line)) {
    std::string plain;  // overstrikes undone, UTF-8 counted by its lead bytes
    for (const char ch : line) {
      if (ch == '\b') {
        if (!plain.empty()) plain.pop_back();
      } else {
        plain.push_back(ch);
      }
    }
    size_t cells = 0;
    for (const char ch : plain) cells += (static_cast<unsigned char>(ch) & 0xc0) != 0x80;
    widest = std::max(widest, cells);
  }
  EXPECT_LE(widest, 60u);
  EXPECT_GE(widest, 50u);

  request.name = "no-such-page-at-all";
  const reader::ManualPage none = reader::RunManualPage(request);
  EXPECT_EQ(none.status, ManualPageStatus::kNoEntry);
  EXPECT_EQ(none.message, "No manual entry for no-such-page-at-all in section 1");
}

}  // namespace
}  // namespace quire::testing
