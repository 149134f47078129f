// Plain text output: a small manuscript (styles, hidden marks, a fragment,
// a literal line of box drawing, a tab, a margin) written byte for byte,
// into a pipe and into a file, and a failing write told.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include "output/pipe_output.h"
#include "support/reader_fixture.h"

namespace quire::testing {
namespace {

bind::ImageDescription SmallManuscript() {
  bind::ImageDescription d;
  d.title = "Plain";
  d.left_margin = 3;
  d.compression_flag = 1;
  d.fragments[0] = "the ";  // code 127
  d.lines = {
      "\x06" "Bold\x05 and \x10it\x11 and \x03u\x04",  // styles
      "",                                            // an empty line: no margin either
      "Hid\x7E" "den",                               // a hidden mark
      "\x01\xDA\xC4\xBF",                            // a literal line of box drawing
      "\x7F" "end",                                  // a fragment
      "a\tb   ",                                     // a tab; trailing blanks
      "\x15 \xFF",                                   // section sign, no-break space
  };
  return d;
}

const std::string kExpected =
    "   Bold and it and u\n"
    "\n"
    "   Hidden\n"
    "   \u250C\u2500\u2510\n"
    "   the end\n"
    "   a        b\n"
    "   \u00A7 \u00A0\n";

struct Opened {
  std::vector<uint8_t> image = BuildImage(SmallManuscript());
  store::ManuscriptStore store;
  Opened() {
    std::string error;
    EXPECT_TRUE(store::OpenManuscript(store, image, &error)) << error;
  }
};

TEST(PlainText, IntoAFile) {
  Opened m;
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(output::WritePlainText(m.store, f));
  std::rewind(f);
  std::string got;
  char buf[256];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) got.append(buf, n);
  std::fclose(f);
  EXPECT_EQ(got, kExpected);
}

TEST(PlainText, IntoAPipe) {
  Opened m;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string got;
  std::thread drain([&] {
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
  });
  std::FILE* f = fdopen(fds[1], "w");
  ASSERT_NE(f, nullptr);
  const bool ok = output::WritePlainText(m.store, f);
  std::fclose(f);
  drain.join();
  close(fds[0]);
  EXPECT_TRUE(ok);
  EXPECT_EQ(got, kExpected);
}

TEST(PlainText, FullDeviceIsAFailure) {
  Opened m;
  std::FILE* f = std::fopen("/dev/full", "w");
  if (f == nullptr) GTEST_SKIP() << "no /dev/full";
  EXPECT_FALSE(output::WritePlainText(m.store, f));
  std::fclose(f);
}

TEST(PlainText, WideMarginAndLongLineAreNotCut) {
  // The screen shows a 255-character line behind an 80-blank margin by
  // scrolling; the text keeps all of it.
  bind::ImageDescription d;
  d.left_margin = 80;
  d.lines = {std::string(255, 'x')};
  const std::vector<uint8_t> image = BuildImage(d);
  store::ManuscriptStore s;
  std::string error;
  ASSERT_TRUE(store::OpenManuscript(s, image, &error)) << error;
  EXPECT_EQ(output::PlainTextLine(s, 1), std::string(80, ' ') + std::string(255, 'x') + "\n");
}

// A document into a pipe: every byte as the document holds it, the text of a
// hidden run left out, a 70,000-character line whole.
TEST(PlainText, DocumentIntoAPipeExactly) {
  store::Document d;
  d.lines = {{"# Привет мир", {}},
             {"cd ~/src && make\t\xFF", {}},
             {"", {}},
             {std::string(70000, 'w') + "!", {}},
             {"seen hidden", {}}};
  store::StyleRun hidden;
  hidden.begin = 4;
  hidden.length = 7;
  hidden.flags = store::kHidden;
  d.lines[4].runs = {hidden};
  store::MemoryDocument doc(d);
  const std::string expected = "# Привет мир\ncd ~/src && make\t\xFF\n\n" +
                               std::string(70000, 'w') + "!\nseen\n";
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string got;
  std::thread drain([&] {
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
  });
  std::FILE* f = fdopen(fds[1], "w");
  ASSERT_NE(f, nullptr);
  const int code = output::WriteDocumentAsText(doc, f, "quire");
  std::fclose(f);
  drain.join();
  close(fds[0]);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(got, expected);

  std::FILE* full = std::fopen("/dev/full", "w");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  EXPECT_EQ(output::WriteDocumentAsText(doc, full, "quire"), 1);
  std::fclose(full);
}

}  // namespace
}  // namespace quire::testing
