// The printer channel on a file, a pipe to a command, a device and nothing.
#include "platform/printer_channel.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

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

TEST_F(PrinterChannelTest, AFileIsAppendedToWithEveryByteUnchanged) {
  const fs::path file = dir / "printer.out";
  std::ofstream(file, std::ios::binary) << "before\n";
  PrinterChannel channel;
  channel.Open(file.string());
  EXPECT_EQ(channel.Status(), 0x90);
  EXPECT_TRUE(channel.Write(PrinterBytes()));
  EXPECT_TRUE(channel.Write({}));
  channel.Close();
  EXPECT_EQ(Slurp(file), "before\n" + AsString(PrinterBytes()));

  PrinterChannel again;  // a second run appends too, and creates nothing new
  again.Open(file.string());
  EXPECT_TRUE(again.Write(PrinterBytes()));
  again.Close();
  EXPECT_EQ(Slurp(file), "before\n" + AsString(PrinterBytes()) + AsString(PrinterBytes()));
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::owner_write, fs::perms::owner_write);
}

TEST_F(PrinterChannelTest, AMissingFileIsCreated) {
  const fs::path file = dir / "new.prn";
  PrinterChannel channel;
  channel.Open(file.string());
  EXPECT_TRUE(channel.Write(PrinterBytes()));
  channel.Close();
  EXPECT_EQ(Slurp(file), AsString(PrinterBytes()));
}

TEST_F(PrinterChannelTest, APipeFeedsTheCommandAndCloseWaitsForIt) {
  const fs::path file = dir / "spooled";
  PrinterChannel channel;
  channel.Open("|cat > '" + file.string() + "'");
  EXPECT_EQ(channel.Status(), 0x90);
  EXPECT_TRUE(channel.Write(PrinterBytes()));
  EXPECT_TRUE(channel.Write(PrinterBytes()));
  channel.Close();  // the command has finished when Close returns
  EXPECT_EQ(Slurp(file), AsString(PrinterBytes()) + AsString(PrinterBytes()));
}

TEST_F(PrinterChannelTest, ACommandThatExitsAtOnceGivesAFailedWrite) {
  for (const char* command : {"|true", "|exit 3", "|no-such-spooler-command-here"}) {
    PrinterChannel channel;
    channel.Open(command);
    // More than a pipe holds, so the write must meet the closed reading end;
    // without SIGPIPE ignored this test program would end here.
    const std::vector<uint8_t> big(1 << 20, 'x');
    EXPECT_FALSE(channel.Write(big)) << command;
    EXPECT_FALSE(channel.Write(PrinterBytes())) << command;
    channel.Close();
  }
}

TEST_F(PrinterChannelTest, NoPrinterIsNotReadyAndTakesNothing) {
  PrinterChannel none;  // never opened
  EXPECT_NE(none.Status() & 0xB8, 0x90);
  EXPECT_FALSE(none.Write(PrinterBytes()));

  PrinterChannel unopenable;
  unopenable.Open((dir / "no-such-dir" / "file").string());
  EXPECT_NE(unopenable.Status() & 0xB8, 0x90);
  EXPECT_FALSE(unopenable.Write(PrinterBytes()));

  PrinterChannel a_directory;
  a_directory.Open(dir.string());
  EXPECT_NE(a_directory.Status() & 0xB8, 0x90);
  EXPECT_FALSE(a_directory.Write(PrinterBytes()));
}

TEST_F(PrinterChannelTest, ADeviceWithoutPrinterStatusCountsAsReady) {
  PrinterChannel channel;
  channel.Open("/dev/null");  // a character device that knows no printer status
  EXPECT_EQ(channel.Status(), 0x90);
  EXPECT_TRUE(channel.Write(PrinterBytes()));
}

TEST_F(PrinterChannelTest, ReopeningClosesTheChannelBefore) {
  const fs::path first = dir / "first";
  const fs::path second = dir / "second";
  PrinterChannel channel;
  channel.Open("|cat > '" + first.string() + "'");
  ASSERT_TRUE(channel.Write(PrinterBytes()));
  channel.Open(second.string());  // the pipe's command is finished here
  EXPECT_EQ(Slurp(first), AsString(PrinterBytes()));
  EXPECT_TRUE(channel.Write(PrinterBytes()));
  channel.Close();
  EXPECT_EQ(Slurp(second), AsString(PrinterBytes()));
}

}  // namespace
}  // namespace quire::platform
