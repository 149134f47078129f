// The printer channel on a file, a pipe to a command, a device and nothing.
#include "platform/printer_channel.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quire::platform {
namespace {

namespace fs = std::filesystem;

class PrinterChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quire-lpt-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }

  static std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir;
};

// Escape codes, a 00h and every high byte must reach the printer unchanged.
const std::vector<uint8_t>& PrinterBytes() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> b = {0x1B, 'E', 0x00, 0x1B, '(', 's', '3', 'B', '\r', '\n', 0x0C, 0x1A};
    for (int i = 0x80; i <= 0xFF; ++i) b.push_back(static_cast<uint8_t>(i));
    return b;
  }();
  return bytes;
}

std::string AsString(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// The whole write went through.
bool Put(PrinterChannel& channel, std::span<const uint8_t> bytes) {
  size_t written = 0;
  const bool done = channel.Write(bytes, &written) == PrinterWriteResult::kDone;
  EXPECT_EQ(done, written == bytes.size());
  return done;
}

uint64_t ElapsedMs(const std::chrono::steady_clock::time_point& since) {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - since)
                                   .count());
}

// A channel call that blocks would hang the suite: the alarm ends it instead.
class HangGuard {
 public:
  HangGuard() { ::alarm(10); }
  ~HangGuard() { ::alarm(0); }
};

TEST_F(PrinterChannelTest, AFileIsAppendedToWithEveryByteUnchanged) {
  const fs::path file = dir / "printer.out";
  std::ofstream(file, std::ios::binary) << "before\n";
  PrinterChannel channel;
  channel.Open(file.string());
  EXPECT_EQ(channel.Status(), 0x90);
  EXPECT_TRUE(Put(channel, PrinterBytes()));
  EXPECT_TRUE(Put(channel, std::span<const uint8_t>()));
  channel.Close();
  EXPECT_EQ(Slurp(file), "before\n" + AsString(PrinterBytes()));

  PrinterChannel again;  // a second run appends too, and creates nothing new
  again.Open(file.string());
  EXPECT_TRUE(Put(again, PrinterBytes()));
  again.Close();
  EXPECT_EQ(Slurp(file), "before\n" + AsString(PrinterBytes()) + AsString(PrinterBytes()));
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::owner_write, fs::perms::owner_write);
}

TEST_F(PrinterChannelTest, AMissingFileIsCreated) {
  const fs::path file = dir / "new.prn";
  PrinterChannel channel;
  channel.Open(file.string());
  EXPECT_TRUE(Put(channel, PrinterBytes()));
  channel.Close();
  EXPECT_EQ(Slurp(file), AsString(PrinterBytes()));
}

TEST_F(PrinterChannelTest, APipeFeedsTheCommandAndCloseLetsItEnd) {
  const fs::path file = dir / "spooled";
  PrinterChannel channel;
  channel.Open("|cat > '" + file.string() + "'");
  EXPECT_EQ(channel.Status(), 0x90);
  EXPECT_TRUE(Put(channel, PrinterBytes()));
  EXPECT_TRUE(Put(channel, PrinterBytes()));
  channel.Close();  // a command that ends at once has ended when Close returns
  EXPECT_EQ(Slurp(file), AsString(PrinterBytes()) + AsString(PrinterBytes()));
}

TEST_F(PrinterChannelTest, ACommandThatExitsAtOnceGivesAFailedWrite) {
  for (const char* command : {"|true", "|exit 3", "|no-such-spooler-command-here"}) {
    PrinterChannel channel;
    channel.Open(command);
    // More than a pipe holds, so the write must meet the closed reading end;
    // without SIGPIPE ignored this test program would end here.
    const std::vector<uint8_t> big(1 << 20, 'x');
    EXPECT_FALSE(Put(channel, big)) << command;
    EXPECT_FALSE(Put(channel, PrinterBytes())) << command;
    channel.Close();
  }
}

TEST_F(PrinterChannelTest, NoPrinterIsNotReadyAndTakesNothing) {
  PrinterChannel none;  // never opened
  EXPECT_NE(none.Status() & 0xB8, 0x90);
  EXPECT_FALSE(Put(none, PrinterBytes()));

  PrinterChannel unopenable;
  unopenable.Open((dir / "no-such-dir" / "file").string());
  EXPECT_NE(unopenable.Status() & 0xB8, 0x90);
  EXPECT_FALSE(Put(unopenable, PrinterBytes()));

  PrinterChannel a_directory;
  a_directory.Open(dir.string());
  EXPECT_NE(a_directory.Status() & 0xB8, 0x90);
  EXPECT_FALSE(Put(a_directory, PrinterBytes()));
}

TEST_F(PrinterChannelTest, ADeviceWithoutPrinterStatusCountsAsReady) {
  PrinterChannel channel;
  channel.Open("/dev/null");  // a character device that knows no printer status
  EXPECT_EQ(channel.Status(), 0x90);
  EXPECT_TRUE(Put(channel, PrinterBytes()));
}

TEST_F(PrinterChannelTest, ReopeningClosesTheChannelBefore) {
  const fs::path first = dir / "first";
  const fs::path second = dir / "second";
  PrinterChannel channel;
  channel.Open("|cat > '" + first.string() + "'");
  ASSERT_TRUE(Put(channel, PrinterBytes()));
  channel.Open(second.string());  // the pipe's command is finished here
  EXPECT_EQ(Slurp(first), AsString(PrinterBytes()));
  EXPECT_TRUE(Put(channel, PrinterBytes()));
  channel.Close();
  EXPECT_EQ(Slurp(second), AsString(PrinterBytes()));
}

TEST_F(PrinterChannelTest, AFifoOpensWithoutWaitingAndIsNotReadyUntilItHasAReader) {
  HangGuard guard;
  const fs::path fifo = dir / "lpt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  PrinterChannel channel;
  channel.Open(fifo.string());
  EXPECT_NE(channel.Status() & 0xB8, 0x90);
  EXPECT_FALSE(Put(channel, PrinterBytes()));

  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(channel.Status(), 0x90);
  EXPECT_TRUE(Put(channel, PrinterBytes()));
  std::vector<uint8_t> got(PrinterBytes().size() + 10);
  EXPECT_EQ(::read(reader, got.data(), got.size()), static_cast<ssize_t>(PrinterBytes().size()));
  got.resize(PrinterBytes().size());
  EXPECT_EQ(got, PrinterBytes());

  // The reader goes away: a failed write, not SIGPIPE (back to its default
  // here, so that only the channel's own handling keeps this test alive).
  ::signal(SIGPIPE, SIG_DFL);
  channel.Open(fifo.string());
  EXPECT_EQ(channel.Status(), 0x90);
  ::close(reader);
  EXPECT_FALSE(Put(channel, PrinterBytes()));
  channel.Close();
}

TEST_F(PrinterChannelTest, ASpoolerThatDoesNotReadNeverHoldsTheWriteOrTheClose) {
  HangGuard guard;
  int keyboard[2];
  ASSERT_EQ(::pipe(keyboard), 0);
  PrinterChannel channel;
  channel.Open("|sleep 5");
  const std::vector<uint8_t> big(1 << 20, 'x');

  // The pipe fills; then a key ends the wait, with the bytes taken so far.
  ASSERT_EQ(::write(keyboard[1], "\x1b", 1), 1);
  size_t written = 0;
  EXPECT_EQ(channel.Write(big, &written, keyboard[0]), PrinterWriteResult::kPaused);
  EXPECT_GT(written, 0u);
  EXPECT_LT(written, big.size());

  // No key: the wait ends when the time given has passed.
  char key;
  ASSERT_EQ(::read(keyboard[0], &key, 1), 1);
  const auto start = std::chrono::steady_clock::now();
  size_t more = 0;
  EXPECT_EQ(channel.Write(std::span(big).subspan(written), &more, keyboard[0], 30),
            PrinterWriteResult::kPaused);
  EXPECT_EQ(more, 0u);
  EXPECT_GE(ElapsedMs(start), 25u);

  // The close leaves the spooler to finish on its own.
  const auto closing = std::chrono::steady_clock::now();
  channel.Close();
  EXPECT_LT(ElapsedMs(closing), 2000u);
  ::close(keyboard[0]);
  ::close(keyboard[1]);
}

}  // namespace
}  // namespace quire::platform
