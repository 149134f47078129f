// Tests of the number helpers: decimal text right-aligned and never cut, and
// typed text read as a whole number in both digit forms.
#include "base/number_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace quire {
namespace {

// The width is a minimum, not a limit: 8 in width 3 gets two blanks, while 65535 in width 3 keeps
// its five digits. 4294967295 is the largest 32-bit unsigned value, so the last row fails if the
// number passes through a signed 32-bit type.
TEST(NumberText, RightAlignedNeverCut) {
  EXPECT_EQ(NumberText(8, 3), std::string_view("  8"));
  EXPECT_EQ(NumberText(100, 3), std::string_view("100"));
  EXPECT_EQ(NumberText(66, 1), std::string_view("66"));
  EXPECT_EQ(NumberText(0, 1), std::string_view("0"));
  EXPECT_EQ(NumberText(65535, 3), std::string_view("65535"));
  EXPECT_EQ(NumberText(4294967295u, 12), std::string_view("  4294967295"));
}

// An empty value means the text must be refused, which keeps a refusal apart from a number that
// was read as 0.
struct ReadCase {
  std::string_view text;
  NumberDigits digits;
  std::optional<long> value;
};
// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of ReadCase.
void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(c.text) << (c.digits == NumberDigits::kDecimal ? " decimal" : " $hex")
      << " -> " << ::testing::PrintToString(c.value);
}

class ReadWholeNumberTest : public ::testing::TestWithParam<ReadCase> {};

// The text is quoted in the message so that the empty and the all-blank case can be told apart.
TEST_P(ReadWholeNumberTest, ReadsOrRefuses) {
  const ReadCase& c = GetParam();
  EXPECT_EQ(ReadWholeNumber(c.text, c.digits), c.value) << "\"" << c.text << "\"";
}

constexpr auto kDec = NumberDigits::kDecimal;
constexpr auto kHex = NumberDigits::kDecimalOrHex;

// Blanks and one sign may lead, but nothing may follow the digits. The sign stands before the $:
// "-$fF" is -(15 x 16 + 15) = -255. Without a $, kDecimalOrHex still reads decimal, so "12" is 12
// there.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadWholeNumberTest,
    ::testing::Values(ReadCase{"66", kDec, 66}, ReadCase{"  +7", kDec, 7},
                      ReadCase{"-12", kDec, -12}, ReadCase{"007", kDec, 7},
                      ReadCase{"", kDec, std::nullopt}, ReadCase{"   ", kDec, std::nullopt},
                      ReadCase{"-", kDec, std::nullopt}, ReadCase{"7 ", kDec, std::nullopt},
                      ReadCase{"1e3", kDec, std::nullopt}, ReadCase{"+-1", kDec, std::nullopt},
                      ReadCase{"$10", kDec, std::nullopt}, ReadCase{"$10", kHex, 16},
                      ReadCase{"-$fF", kHex, -255}, ReadCase{"$", kHex, std::nullopt},
                      ReadCase{"$g", kHex, std::nullopt}, ReadCase{"12", kHex, 12},
                      // Too many digits read as the limit, never as a wrapped value.
                      ReadCase{"99999999999999999999", kDec, kWholeNumberLimit},
                      ReadCase{"-99999999999999999999", kDec, -kWholeNumberLimit},
                      ReadCase{"$FFFFFFFFFFFFFFFFFFFF", kHex, kWholeNumberLimit}));

}  // namespace
}  // namespace quire
