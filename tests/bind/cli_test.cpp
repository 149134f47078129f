// quire-bind end to end: the built program run on files in a temporary
// directory, its output, messages and exit codes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "store/bound_image.h"
#include "store/manuscript.h"

namespace {

namespace fs = std::filesystem;

// Holds the result of one run. The status stays -1 unless the shell exits normally, and no test
// expects that value.
struct Outcome {
  int status = -1;
  std::string out, err;
};

// Gives each test a fresh directory that is deleted afterwards. Bind changes into it before
// running the program, so tests pass bare file names and can compare messages word for word
// without knowing the random part of the path.
class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/bind_cli_XXXXXX";
    // mkdtemp overwrites the X's in place, so the template has to be a writable array and not a
    // pointer to a literal. A fatal failure here makes gtest skip the test body, so no command
    // runs without a directory.
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  void Write(const std::string& name, const std::string& text) const {
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before a following Bind can read it. Existing contents are replaced, and binary mode
    // keeps the bytes as given.
    std::ofstream(Path(name), std::ios::binary) << text;
  }
  // A file that cannot be opened reads as an empty string, not as a failure. Where a test cares
  // whether a file exists, it asks fs::exists or Entries instead.
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Lists one level of the directory, dot files included, so a leftover temporary file shows up.
  // Iteration order is unspecified, hence the sort; expected lists must be in byte order too.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Runs quire-bind in the temporary directory with the given arguments.
  Outcome Bind(const std::string& args) const {
    // The arguments go to the shell unquoted, so it splits them at blanks; a test with an odd file
    // name or path puts its own quotes around it. QUIRE_BIND_PATH must be a string literal, as it
    // is joined to its neighbours at compile time.
    const std::string command = "cd '" + dir_.string() + "' && '" QUIRE_BIND_PATH "' " + args +
                                " >.out 2>.err";
    Outcome r;
    const int raw = std::system(command.c_str());
    // system() returns a wait status, not an exit code. When the shell reports a program killed by
    // a signal, it exits with 128 plus the signal number, for example 139 for signal 11, so a
    // crash does not pass for 0, 1 or 2.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = Read(".out");
    r.err = Read(".err");
    // The capture files lie in the test's own directory, so they must go before a test compares
    // Entries() with an exact list.
    fs::remove(dir_ / ".out");
    fs::remove(dir_ / ".err");
    return r;
  }

  fs::path dir_;
};

TEST_F(CliTest, HelpVersionAndUsageErrors) {
  Outcome r = Bind("--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("quire-bind build DOCUMENT -o IMAGE"), std::string::npos);
  r = Bind("--version");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "quire-bind " QUIRE_VERSION "\n");
  r = Bind("-h");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("quire-bind build DOCUMENT -o IMAGE"), std::string::npos);
  r = Bind("-V");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "quire-bind " QUIRE_VERSION "\n");
  // Usage errors exit with 2 and print nothing on standard output; commands that are well formed
  // but fail exit with 1.
  r = Bind("--frobnicate");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("unknown option --frobnicate"), std::string::npos) << r.err;
  // The cases cover no command, an unknown one, missing or surplus operands, and an option of
  // another command (--reader with build). None of the named files exist, so status 2 instead of 1
  // also shows that the arguments are judged before a file is opened.
  const char* usage_errors[] = {"", "frobnicate x", "build guide.qsrc", "build -o x",
                                "dump", "check a b", "build a -o b --reader c", "dump --fast x",
                                "-x", "--versions"};
  for (const char* args : usage_errors) {
    r = Bind(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_TRUE(r.err.starts_with("quire-bind: ")) << args << ": " << r.err;
  }
}

TEST_F(CliTest, BuildWritesTheImageAndPrintsItsFigures) {
  Write("guide.qsrc", "@title Guide\n@section Start\nThe {b}first{/b} line.\n\tIndented.\n");
  const Outcome r = Bind("build guide.qsrc -o guide.img");
  EXPECT_EQ(r.status, 0) << r.err;
  // The 29 plain bytes come out when a style mark and a line end count one byte each: 15
  // characters, 2 marks and 1 end, then a tab, 9 characters and 1 end. The section directive is
  // not a line. The stored size is left open, and the saving may be negative because so short a
  // text can grow.
  EXPECT_TRUE(std::regex_match(
      r.out, std::regex("2 lines, 29 plain bytes, [0-9]+ stored bytes, saving -?[0-9]+\\.[0-9]%\n")))
      << r.out;
  // An image of this format has one fixed size, however short the text is.
  EXPECT_EQ(Read("guide.img").size(), quire::store::kImageSize);
  EXPECT_EQ(Bind("check guide.img").status, 0);
}

// Code that recursed once per nesting level could run out of stack at 30,000 levels. Both
// documents shrink to a single line of text, which also exercises the singular "1 line" in the
// figures.
TEST_F(CliTest, DeeplyNestedDocumentsBuild) {
  Write("quotes.md", std::string(30000, '>') + " x\n");
  std::string list;
  for (int i = 0; i < 30000; ++i) list += "- ";
  Write("list.md", list + "x\n");
  for (const char* name : {"quotes", "list"}) {
    const Outcome r = Bind(std::string("build ") + name + ".md -o " + name + ".img");
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_TRUE(r.out.starts_with("1 line, ")) << name << ": " << r.out;
    EXPECT_EQ(Bind(std::string("check ") + name + ".img").status, 0) << name;
  }
}

TEST_F(CliTest, BuildErrorsNameTheLineAndLeaveNoFile) {
  Write("guide.qsrc", "line one\n@margin 2\nfine\nsome ~ here\n@bogus\n");
  Write("old.img", "previous contents");
  Outcome r = Bind("build guide.qsrc -o old.img");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "guide.qsrc:4: column 6: \"~\" is the hidden mark; write {~}\n"
            "guide.qsrc:5: unknown directive \"@bogus\"\n");
  EXPECT_EQ(r.out, "");
  // A failed build must leave an earlier output as it was, so the target cannot be truncated
  // before the document has been accepted.
  EXPECT_EQ(Read("old.img"), "previous contents");
  r = Bind("build guide.qsrc -o new.img");
  EXPECT_EQ(r.status, 1);
  // The exact listing rules out a partial image and also a forgotten temporary file.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"guide.qsrc", "old.img"}));
  r = Bind("build missing.qsrc -o new.img");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot read missing.qsrc"), std::string::npos) << r.err;
}

TEST_F(CliTest, DumpOfABuildBuildsTheSameImage) {
  // The source is already in the form that dump prints, with its order of directives and its
  // escapes {~}, {{ and @@, so the dump can be compared byte for byte. A change to what dump
  // prints needs the same change here.
  const std::string source =
      "@title T\n@margin 0\n@scheme 0\n@menu-colours 1\n@output both\n@compress on\n"
      "@section One\n{i}styled{/i} {~}mark {{brace}\n@@at\n\t\xE2\x95\x90\xE2\x95\x90\n";
  Write("a.qsrc", source);
  ASSERT_EQ(Bind("build a.qsrc -o a.img").status, 0);
  const Outcome r = Bind("dump a.img");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, source);
  Write("b.qsrc", r.out);
  ASSERT_EQ(Bind("build b.qsrc -o b.img").status, 0);
  // Equal images also require the build to be deterministic, and nothing in the image may depend
  // on the name of the source, which differs here.
  EXPECT_EQ(Read("a.img"), Read("b.img"));
}

TEST_F(CliTest, BindWritesAnExecutableReaderAndRebindingReplacesTheImage) {
  Write("reader", "#!/bin/sh\necho reader\nexit 0\n");
  Write("one.qsrc", "one\n");
  Write("two.qsrc", "two\n");
  Outcome r = Bind("bind one.qsrc --reader reader -o book");
  ASSERT_EQ(r.status, 0) << r.err;
  struct stat st {};
  ASSERT_EQ(::stat(Path("book").c_str(), &st), 0);
  // The reader was written as an ordinary file without execute permission, so the mode must be set
  // by bind and not copied from its input.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  const std::string book = Read("book");
  EXPECT_TRUE(book.starts_with(Read("reader")));
  // A bound reader is the reader's bytes, then the image, then a trailer. The checks below and in
  // later tests count on this order.
  EXPECT_EQ(book.size(), Read("reader").size() + quire::store::kImageSize + quire::store::kTrailerSize);

  // dump and check see the image inside the bound reader.
  r = Bind("dump book");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.ends_with("\none\n")) << r.out;
  EXPECT_EQ(Bind("check book").status, 0);

  // The bound reader as the reader: its image is replaced, not stacked.
  ASSERT_EQ(Bind("build two.qsrc -o two.img").status, 0);
  // The output may be the reader file itself, though not the document, so the reader has to be
  // read in full before the output is replaced. Both images have the same fixed size, so the
  // length must not change.
  r = Bind("bind two.img --reader book -o book");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Read("book").size(), book.size());
  EXPECT_TRUE(Bind("dump book").out.ends_with("\ntwo\n"));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"book", "one.qsrc", "reader", "two.img", "two.qsrc"}));
}

TEST_F(CliTest, DefaultReaderIsBesideTheBinderAndABoundReaderCanBeTheImage) {
  fs::create_directory(dir_ / "bin");
  // The default reader is looked for beside the running binder. A private copy lets the test
  // decide which readers stand there, without touching the build directory.
  fs::copy_file(QUIRE_BIND_PATH, dir_ / "bin" / "quire-bind");
  Write("bin/quire", "#!/bin/sh\necho guide reader\n");
  Write("one.qsrc", "one\n");
  const std::string own = "cd '" + dir_.string() + "' && bin/quire-bind ";
  ASSERT_EQ(std::system((own + "bind one.qsrc -o book >/dev/null 2>&1").c_str()), 0);
  EXPECT_TRUE(Read("book").starts_with("#!/bin/sh\necho guide reader\n"));
  // quire-reader, when there, comes before quire.
  Write("bin/quire-reader", "#!/bin/sh\necho plain reader\n");
  ASSERT_EQ(std::system((own + "bind book -o book2 >/dev/null 2>&1").c_str()), 0);
  const std::string book2 = Read("book2");
  EXPECT_TRUE(book2.starts_with("#!/bin/sh\necho plain reader\n"));
  // book's image went into book2 unchanged.
  const std::string book = Read("book");
  // The image is found by counting back from the end over trailer and image, which works whatever
  // the length of the reader in front.
  EXPECT_EQ(book.substr(book.size() - quire::store::kImageSize - quire::store::kTrailerSize,
                        quire::store::kImageSize),
            book2.substr(book2.size() - quire::store::kImageSize - quire::store::kTrailerSize,
                         quire::store::kImageSize));
  fs::remove(dir_ / "bin" / "quire");
  fs::remove(dir_ / "bin" / "quire-reader");
  // With neither default reader left, bind must fail, point to --reader, and write no book.
  const int raw = std::system((own + "bind one.qsrc -o book3 >/dev/null 2>.err").c_str());
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  EXPECT_NE(Read(".err").find("--reader"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "book3"));
}

TEST_F(CliTest, DamagedImagesAreClearErrors) {
  Write("reader", "#!/bin/sh\n");
  Write("one.qsrc", "one\n");
  ASSERT_EQ(Bind("bind one.qsrc --reader reader -o book").status, 0);
  std::string book = Read("book");
  // The script is 10 bytes long, so byte 3020 of the book is byte 3010 of the image. Flipping one
  // bit is sure to change the byte, whatever it held.
  book[20 + 3000] ^= 1;  // inside the image: the checksum fails
  Write("book", book);
  for (const char* command : {"dump book", "check book", "bind one.qsrc --reader book -o book2"}) {
    const Outcome r = Bind(command);
    EXPECT_EQ(r.status, 1) << command;
    EXPECT_NE(r.err.find("damaged"), std::string::npos) << command << ": " << r.err;
    // Said once, not once per layer that passed the reason on.
    EXPECT_EQ(r.err.find("damaged"), r.err.rfind("damaged")) << command << ": " << r.err;
  }
  EXPECT_FALSE(fs::exists(dir_ / "book2"));

  // A file that is neither an image nor a bound reader.
  const Outcome r = Bind("check one.qsrc");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("neither a manuscript image"), std::string::npos) << r.err;
}

TEST_F(CliTest, CheckNamesViolations) {
  Write("a.qsrc", "one\ntwo\n");
  ASSERT_EQ(Bind("build a.qsrc -o a.img").status, 0);
  std::string image = Read("a.img");
  // A bare image with a value out of range is reported by field name, unlike the changed book
  // above, which is reported as damaged. For check this finding is its result, so it goes to
  // standard output, yet the status is 1.
  image[quire::store::offset::kLeftMargin] = 99;
  Write("a.img", image);
  const Outcome r = Bind("check a.img");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "a.img: LeftMargin is 99; it must be 0 to 80\n");
}

// Runs quire-bind with its standard output going to the given file.
int StatusWithOutputTo(const std::string& dir, const std::string& args, const char* out) {
  // The target is placed in the command as it is, so it may be a device outside the directory.
  // Messages are dropped because the caller looks at the status alone.
  const std::string command =
      "cd '" + dir + "' && '" QUIRE_BIND_PATH "' " + args + " >" + out + " 2>/dev/null";
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST_F(CliTest, FailedWritesToStandardOutputAreErrors) {
  Write("a.qsrc", "one\n");
  ASSERT_EQ(Bind("build a.qsrc -o a.img").status, 0);
  for (const char* args : {"--help", "-V", "check a.img", "build a.qsrc -o b.img", "dump a.img"}) {
    // Writes to /dev/full fail for lack of space. Output this short may sit in a buffer until the
    // end, so the program has to notice a failed flush as well. The /dev/null run shows that the
    // same command succeeds otherwise.
    EXPECT_EQ(StatusWithOutputTo(dir_.string(), args, "/dev/full"), 1) << args;
    EXPECT_EQ(StatusWithOutputTo(dir_.string(), args, "/dev/null"), 0) << args;
  }
}

TEST_F(CliTest, OutputMustBeARegularFileOrANewName) {
  Write("a.qsrc", "one\n");
  Write("reader", "#!/bin/sh\n");
  // Opening a pipe for writing normally blocks until somebody reads it, so the program must look
  // at the kind of file first; otherwise this test would hang.
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0644), 0);
  fs::create_directory(dir_ / "folder");
  fs::create_symlink("/dev/null", dir_ / "null");
  for (const char* command : {"build a.qsrc -o ", "bind a.qsrc --reader reader -o "}) {
    for (const char* name : {"fifo", "folder", "null"}) {
      const Outcome r = Bind(command + std::string(name));
      EXPECT_EQ(r.status, 1) << command << name;
      EXPECT_NE(r.err.find("cannot write " + std::string(name)), std::string::npos) << r.err;
    }
  }
  EXPECT_TRUE(fs::is_fifo(dir_ / "fifo"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "null"));
  // The link must neither be replaced by a file nor followed so that the device behind it is
  // replaced, which could succeed when the tests run as root.
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"a.qsrc", "fifo", "folder", "null", "reader"}));
}

TEST_F(CliTest, FiguresArePrintedOnlyForAnOutputThatWasWritten) {
  Write("a.qsrc", "one\n");
  Write("a.md", "# One\n");
  Write("reader", "#!/bin/sh\n");
  for (const char* command : {"build a.qsrc -o ", "build a.md -o ", "bind a.md --reader reader -o "}) {
    // One output is a device and the other lies in a directory that does not exist. In both cases
    // the figures must wait until the write has succeeded, since printing them earlier would
    // report an image that is not there.
    for (const char* output : {"/dev/full", "missing/a.img"}) {
      const Outcome r = Bind(command + std::string(output));
      EXPECT_EQ(r.status, 1) << command << output;
      EXPECT_EQ(r.out, "") << command << output;
      EXPECT_NE(r.err.find(std::string("cannot write ") + output), std::string::npos) << r.err;
    }
    const Outcome r = Bind(command + std::string("out"));
    EXPECT_EQ(r.status, 0) << command << r.err;
    EXPECT_NE(r.out.find(" plain bytes, "), std::string::npos) << command << r.out;
  }
}

// A bind killed while writing leaves its temporary file; the next write to
// the same output removes it, and only it: not the temporary file of a
// process that still runs, nor names of another pattern or output.
TEST_F(CliTest, TheNextWriteRemovesTheTemporaryFilesOfAKilledOne) {
  const pid_t gone = ::fork();
  // The child serves to obtain the number of a process that has ended. It leaves through _exit so
  // that it neither runs the exit handlers nor flushes output buffers copied from the test.
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  // Until it is waited for, an ended child still holds its process number and would look alive.
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::string dead = std::to_string(gone), alive = std::to_string(::getpid());
  Write("a.qsrc", "one\n");
  // A temporary name is a dot, the output's name, ".part-", the writer's process number, a dash
  // and six characters. Each entry departs from a removable name in one respect; the second, for
  // instance, ends in five characters.
  const std::vector<std::string> kept = {
      ".a.img.part-" + alive + "-Ab12Cd",  // its writer still runs
      ".a.img.part-" + dead + "-Ab12C",    // not of our pattern
      ".a.img.Ab12Cd",                     // another program's pattern
      ".b.img.part-" + dead + "-Ab12Cd",   // another output's
  };
  for (const std::string& name : kept) Write(name, "x");
  Write(".a.img.part-" + dead + "-Ab12Cd", "partial image");
  // A directory stays even though its name fits the pattern and its process is gone.
  fs::create_directory(dir_ / (".a.img.part-" + dead + "-Zz99Zz"));
  ASSERT_EQ(Bind("build a.qsrc -o a.img").status, 0);
  std::vector<std::string> expected = kept;
  expected.insert(expected.end(), {".a.img.part-" + dead + "-Zz99Zz", "a.img", "a.qsrc"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Entries(), expected);
}

TEST_F(CliTest, OutputThatIsAnInputIsRefusedBeforeWriting) {
  const std::string source = "one\ntwo\n";
  Write("a.qsrc", source);
  Write("reader", "#!/bin/sh\n");
  // A hard link shares no part of its name with the input, so comparing paths would miss it; the
  // files themselves must be compared. The message still names the input as it was given.
  ASSERT_EQ(::link(Path("a.qsrc").c_str(), Path("same.qsrc").c_str()), 0);
  struct Case {
    const char* args;
    const char* input;
  };
  const Case cases[] = {
      {"build a.qsrc -o a.qsrc", "a.qsrc"},
      {"build a.qsrc -o ./same.qsrc", "a.qsrc"},  // another name of the same file
      {"bind a.qsrc --reader reader -o same.qsrc", "a.qsrc"},
  };
  for (const Case& c : cases) {
    const Outcome r = Bind(c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(r.out, "") << c.args;  // refused before the build
    EXPECT_NE(r.err.find(std::string("it is the input ") + c.input), std::string::npos) << r.err;
  }
  EXPECT_EQ(Read("a.qsrc"), source);
  EXPECT_EQ(Read("reader"), "#!/bin/sh\n");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"a.qsrc", "reader", "same.qsrc"}));
}

TEST_F(CliTest, MessagesShowControlBytesAsEscapes) {
  // An OSC sequence that would retitle the terminal, in a directive, in
  // markup and in the file name; a C1 control in UTF-8 form.
  const std::string osc = "\x1b]0;owned\x07";
  // The literal is split before "2J" because a hex escape takes in as many hex digits as follow
  // it, and the 2 would become part of \x9b.
  Write("a.qsrc", "@bogus" + osc + "\nx{" + osc + "}\n@bogus\xc2\x9b" "2J\n@nothing\n");
  Write("b\x1b[2J.qsrc", "@bogus\n");
  // The commands reach four sources of messages: errors in the document, a document with an odd
  // name, a file that is not an image, and a file that does not exist.
  for (const char* args : {"build a.qsrc -o a.img", "build 'b\x1b[2J.qsrc' -o b.img",
                           "check 'b\x1b[2J.qsrc'", "build 'missing\x1b[2J' -o c.img"}) {
    const Outcome r = Bind(args);
    EXPECT_EQ(r.status, 1) << args;
    for (const char ch : r.err) {
      const auto b = static_cast<uint8_t>(ch);
      // 0xC2 is the first byte of the C1 controls in UTF-8, so its absence shows that they were
      // escaped. Other bytes from 0x80 up are let through by this check.
      EXPECT_TRUE(b == '\n' || (b >= 0x20 && b != 0x7F && b != 0xC2)) << int{b} << " in " << r.err;
    }
    EXPECT_NE(r.err.find("\\x1b"), std::string::npos) << r.err;
  }
  const Outcome r = Bind("build a.qsrc -o a.img");
  EXPECT_NE(r.err.find("a.qsrc:1: unknown directive \"@bogus\\x1b]0;owned\\x07\""),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("\\xc2\\x9b"), std::string::npos) << r.err;
}

TEST_F(CliTest, EndlessAndHugeInputsAreRefusedWithTheLimit) {
  // A sparse file just past the limit, and an endless device.
  {
    std::ofstream big(Path("big.img"), std::ios::binary);
    // Seeking to 64 MiB and writing one byte gives a file one byte over the limit; the hole before
    // it takes almost no disk space. The enclosing block closes the stream before the first
    // command runs.
    big.seekp((64 << 20), std::ios::beg);
    big.put('\n');
  }
  // Images and readers: refused with the limit stated.
  for (const char* args : {"check /dev/zero", "dump /dev/zero", "check big.img", "dump big.img"}) {
    const Outcome r = Bind(args);
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_NE(r.err.find("larger than 64 MiB"), std::string::npos) << args << ": " << r.err;
  }
  // Documents are read as far as any image can hold, and the rest refused.
  for (const char* args : {"build /dev/zero -o a.img", "bind /dev/zero -o book"}) {
    const Outcome r = Bind(args);
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_NE(r.err.find("only its first 8 MB were read"), std::string::npos) << args << ": "
                                                                             << r.err;
  }
  EXPECT_EQ(Entries(), (std::vector<std::string>{"big.img"}));
}

TEST_F(CliTest, BindRefusesAnImageThatCheckRejects) {
  Write("reader", "#!/bin/sh\n");
  Write("a.qsrc", "one\ntwo\n");
  ASSERT_EQ(Bind("build a.qsrc -o a.img").status, 0);
  std::string image = Read("a.img");
  image[quire::store::offset::kLeftMargin] = 99;
  Write("a.img", image);
  const Outcome r = Bind("bind a.img --reader reader -o book");
  EXPECT_EQ(r.status, 1);
  // bind states the violation in the same words as check, but on standard error, because here it
  // is the reason for a failure and not the result asked for.
  EXPECT_NE(r.err.find("a.img: LeftMargin is 99; it must be 0 to 80"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("not bound"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "book"));
}

// Which image a build writes: format 1 (the manuscript image) unless the
// document holds what it cannot carry exactly; --format forces either, and
// format 1 of a document that needs 2 keeps today's look-alikes and cuts
// with their warnings.
TEST_F(CliTest, TheFormatIsChosenByTheDocumentOrForced) {
  std::string lines;
  // 17,000 lines are 200 more than a format 1 book holds, which makes this document need format 2
  // by its length alone.
  for (int i = 1; i <= 17000; ++i) lines += "line " + std::to_string(i) + "\n";
  Write("ascii.md", "# Title\n\nPlain *ASCII* text, no tilde.\n");
  Write("tilde.md", "Build with `cd ~/src && make`.\n");
  Write("cyrillic.md", "# \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\n");
  Write("wide.txt", std::string(300, 'w') + "\n");
  Write("many.txt", lines);
  Write("guide.qsrc", "@title Guide\n@scheme 3\n@section Start\n{b}bold{/b} text\n");
  // An empty message demands that standard error be empty, not merely that nothing is checked. So
  // --cut must shorten the long document without a warning, and choosing format 2 by itself must
  // be silent too.
  const struct {
    const char* args;
    int format;           // 1 or 2; 0: refused
    const char* message;  // on standard error, or empty for none
  } cases[] = {
      {"ascii.md", 1, ""},
      {"tilde.md", 2, ""},
      {"cyrillic.md", 2, ""},
      {"wide.txt", 2, ""},
      {"many.txt", 2, ""},
      {"guide.qsrc", 1, ""},
      {"ascii.md --format 2", 2, ""},
      {"tilde.md --format 1", 1, "warning: \"~\" (U+007E) replaced by \"\xE2\x89\x88\""},
      {"cyrillic.md --format 1", 1, "replaced by \"?\""},
      {"wide.txt --format 1", 1, "warning: 1 lines cut at 255 characters"},
      {"many.txt --format 1", 0, "the document does not fit: a book holds at most 16,800 lines"},
      {"many.txt --format 1 --cut", 1, ""},
      {"guide.qsrc --format 2", 2,
       "guide.qsrc: warning: @scheme has no place in a document image (format 2)"},
      {"guide.qsrc --format 1", 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    // Without this, the image of the case before could satisfy the checks of a build that wrote
    // nothing.
    fs::remove(dir_ / "out.img");
    const Outcome r = Bind(std::string("build ") + c.args + " -o out.img");
    if (c.format == 0) {
      EXPECT_EQ(r.status, 1);
      EXPECT_FALSE(fs::exists(dir_ / "out.img"));
    } else {
      ASSERT_EQ(r.status, 0) << r.err;
      const std::string image = Read("out.img");
      // Comparing two truth values tests both directions: a format 2 image must begin with this
      // mark, and a format 1 image must not.
      EXPECT_EQ(image.starts_with("QUIREDOC"), c.format == 2);
      if (c.format == 1) {
        EXPECT_EQ(image.size(), quire::store::kImageSize);
      }
      EXPECT_EQ(r.out.ends_with("% (format 2)\n"), c.format == 2) << r.out;
      EXPECT_EQ(Bind("check out.img").status, 0);
    }
    if (*c.message == 0) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
  }
  // The bad option comes last on the command line, so that the bare --format has no following word
  // to take as its value.
  for (const char* bad : {"--format 3", "--format", "--format one"}) {
    const Outcome r = Bind(std::string("build ascii.md -o out.img ") + bad);
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_NE(r.err.find("--format needs 1"), std::string::npos) << r.err;
  }
}

// A document image read back through dump shows every character as it
// stands; a source given format 2 keeps its styles, marks, sections and
// title; check names a damaged block.
TEST_F(CliTest, CheckAndDumpTakeADocumentImage) {
  Write("doc.txt", "cd ~/src\n\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\n");
  ASSERT_EQ(Bind("build doc.txt -o doc.img").status, 0);
  Outcome r = Bind("dump doc.img");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\n1: cd ~/src\n2: \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\n"),
            std::string::npos)
      << r.out;
  r = Bind("check doc.img");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "doc.img: well-formed\n");

  Write("s.qsrc", "@title Src\n@margin 2\n@section One\n{b}bold{/b} {~}mark\n\tx\n");
  r = Bind("build s.qsrc --format 2 -o s.img");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");  // the margin is carried as blanks, nothing is left out
  r = Bind("dump s.img");
  EXPECT_NE(r.out.find("title: Src\n"), std::string::npos) << r.out;
  // Ranges are half open and count from 0, margin included. Two blanks fill 0 and 1, "bold" fills
  // 2 to 5, a space is at 6 and "mark" starts at 7. The hidden mark takes no room, so its range
  // [7, 7) is empty.
  EXPECT_NE(r.out.find("\n1:   bold mark\n  [2, 6) bold\n  [7, 7) hidden\n"), std::string::npos)
      << r.out;
  // The ten blanks are the margin of 2 and 8 for the tab, which is stored as blanks in this
  // format.
  EXPECT_TRUE(r.out.ends_with("\n2: " + std::string(2 + 8, ' ') + "x\n")) << r.out;

  // A flipped byte in the last block: check names it, bind refuses it.
  std::string image = Read("doc.img");
  image[image.size() - 3] ^= 0x55;
  Write("bad.img", image);
  r = Bind("check bad.img");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("bad.img: "), std::string::npos);
  EXPECT_EQ(r.out.find("well-formed"), std::string::npos) << r.out;
  Write("reader", "#!/bin/sh\n");
  r = Bind("bind bad.img --reader reader -o book");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("not bound"), std::string::npos) << r.err;
  // An image is bound as it is: --format does not convert it.
  r = Bind("bind doc.img --format 1 --reader reader -o book");
  // The status is 1 and not 2: the option itself is valid, and the conflict appears once the input
  // turns out to be an image.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("--format does not convert an image"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "book"));
}

// A book of a one-line text is the reader and little more; it needs no
// shared library but the C library; dump and check see its image; a
// rebinding replaces an image of either format.
TEST_F(CliTest, AFormatTwoBookIsTheReaderAndItsSmallImage) {
  const fs::path reader = fs::path(QUIRE_BIND_PATH).parent_path() / "quire-reader";
  ASSERT_TRUE(fs::exists(reader));
  Write("one.txt", "one line with a ~\n");
  Outcome r = Bind("bind one.txt -o book --reader '" + reader.string() + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string book = Read("book");
  EXPECT_LE(book.size(), fs::file_size(reader) + 4096);
  EXPECT_TRUE(Bind("dump book").out.ends_with("\n1: one line with a ~\n"));
  EXPECT_EQ(Bind("check book").out, "book: well-formed\n");

  // A sanitizer build's reader needs the sanitizers' run-time libraries.
#if !defined(__SANITIZE_ADDRESS__)
  const std::string command = "ldd '" + Path("book") + "' >'" + Path("ldd.out") + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::istringstream ldd(Read("ldd.out"));
  fs::remove(dir_ / "ldd.out");
  // Every line that ldd prints must name the kernel's vdso, the C library or the loader; one
  // further library fails the test and is shown in the message.
  for (std::string line; std::getline(ldd, line);) {
    const bool allowed = line.find("linux-vdso") != std::string::npos ||
                         line.find("libc.so") != std::string::npos ||
                         line.find("ld-linux") != std::string::npos;
    EXPECT_TRUE(allowed) << line;
  }
#endif

  // Format 1 into the format-2 book and back: the image is replaced, not stacked.
  Write("one.qsrc", "one\n");
  ASSERT_EQ(Bind("bind one.qsrc --reader book -o book").status, 0);
  // The expected size is worked out from the original reader, not from the book, so remains of the
  // format 2 image would show as extra bytes.
  EXPECT_EQ(Read("book").size(), fs::file_size(reader) + quire::store::kImageSize +
                                     quire::store::kTrailerSize);
  ASSERT_EQ(Bind("bind one.txt --reader book -o book").status, 0);
  // After a change of format and back, the book must equal the first one byte for byte, so neither
  // replacement may alter the reader part.
  EXPECT_EQ(Read("book"), book);
}

}  // namespace
