// Tests of PString: the 255-byte limit on every way of growing, and the edits at its edges.
#include "base/pstring.h"

#include <gtest/gtest.h>

#include <string>

namespace quire {
namespace {

TEST(PString, EveryWayOfGrowingStopsAt255Bytes) {
  const std::string long_text(300, 'x');
  PString from_text(long_text);
  EXPECT_EQ(from_text.size(), 255);

  // 250 bytes leave room for five of the seven appended, so "gh" is dropped and the part that fits
  // is kept.
  PString appended(std::string(250, 'a'));
  appended.Append("bcdefgh");
  EXPECT_EQ(appended.view(), std::string(250, 'a') + "bcdef");

  PString repeated("ab");
  repeated.AppendRepeated(' ', 1000);
  EXPECT_EQ(repeated.size(), 255);
  EXPECT_EQ(repeated.back(), ' ');

  PString pushed(long_text);
  pushed.push_back('y');
  EXPECT_EQ(pushed.back(), 'x');

  // A full string refuses an insert even at the front; it does not push its last byte out to make
  // room.
  PString inserted(long_text);
  inserted.Insert(0, 'y');
  EXPECT_EQ(inserted[0], 'x');

  PString joined = PString(std::string(200, 'a')) + PString(std::string(100, 'b'));
  EXPECT_EQ(joined.view(), std::string(200, 'a') + std::string(55, 'b'));
}

// Insert accepts an index equal to the size, while Erase needs an existing byte: after two
// erasures the size is 3, so the second Erase(3) changes nothing.
TEST(PString, EditsAtTheEdges) {
  PString s("abc");
  s.Insert(3, 'd');  // at the end
  s.Insert(0, '>');
  EXPECT_EQ(s, ">abcd");
  s.Insert(9, '!');  // past the end: refused
  s.Insert(-1, '!');
  EXPECT_EQ(s, ">abcd");
  s.Erase(0);
  s.Erase(3);
  s.Erase(3);  // past the end: nothing
  EXPECT_EQ(s, "abc");
  s.Cut(10);
  EXPECT_EQ(s, "abc");
  s.Cut(-2);
  EXPECT_TRUE(s.empty());
  // On an empty string the length must stay 0 and not wrap round.
  s.pop_back();
  EXPECT_EQ(s.size(), 0);
}

// Cut lowers the length without clearing storage, so SetLength(4) brings "cd" back.
TEST(PString, SetLengthKeepsTheBytesBehindTheOldLength) {
  PString s("abcdef");
  s.Cut(2);
  s.SetLength(4);
  EXPECT_EQ(s, "abcd");
  s.SetLength(400);
  EXPECT_EQ(s.size(), 255);
  s.SetLength(-1);
  EXPECT_EQ(s.size(), 0);
}

TEST(PString, HoldsEveryByteValue) {
  PString s;
  // Index 0 receives 255 and each later index its own number.
  for (int b = 0; b < 255; ++b) s.push_back(static_cast<uint8_t>(b == 0 ? 255 : b));
  EXPECT_EQ(s.size(), 255);
  EXPECT_EQ(s[0], 255);
  EXPECT_EQ(s[13], 13);
  EXPECT_EQ(s.str().size(), 255u);
}

}  // namespace
}  // namespace quire
