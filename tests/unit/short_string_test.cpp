#include "channel/short_string.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channel/current_view.h"
#include "tests/support/host_double.h"
#include "tests/support/segment_image.h"

namespace vantrel::testing {
namespace {

class ShortStringTest : public ::testing::Test {
 protected:
  // The order of these members matters: the scope is built from the host and must be destroyed
  // before it.
  HostDouble host{128};
  ChannelScope scope{host.view(), host};
  std::vector<std::uint8_t>& image = host.segment;

  std::vector<std::uint8_t> bytesAt(std::size_t offset, std::size_t count) {
    return {image.begin() + static_cast<std::ptrdiff_t>(offset),
            image.begin() + static_cast<std::ptrdiff_t>(offset + count)};
  }
};

TEST_F(ShortStringTest, WritesMarkerLengthTextAndATrailingZero) {
  std::fill(image.begin(), image.end(), 0xEE);
  // The result is the offset of the trailing zero, 36 + 3 + 9 = 48, not the one after it. The next
  // value starts there.
  EXPECT_EQ(writeShortString("localhost", 36), 48);
  const std::vector<std::uint8_t> expected{2, 0, 9, 'l', 'o', 'c', 'a', 'l', 'h', 'o', 's', 't', 0};
  EXPECT_EQ(bytesAt(36, 13), expected);
  EXPECT_EQ(image[35], 0xEE);
  EXPECT_EQ(image[49], 0xEE);
}

TEST_F(ShortStringTest, EmptyTextIsThreeBytesAndItsZero) {
  std::fill(image.begin(), image.end(), 0xEE);
  EXPECT_EQ(writeShortString("", 20), 23);
  EXPECT_EQ(bytesAt(20, 4), (std::vector<std::uint8_t>{2, 0, 0, 0}));
}

TEST_F(ShortStringTest, TheNextValuesMarkerReplacesTheTrailingZero) {
  const std::int32_t next = writeShortString("ab", 16);
  EXPECT_EQ(writeShortString("c", next), 25);
  EXPECT_EQ(bytesAt(16, 10), (std::vector<std::uint8_t>{2, 0, 2, 'a', 'b', 2, 0, 1, 'c', 0}));
}

TEST_F(ShortStringTest, AValueThatWouldLeaveTheViewIsRefusedUnwritten) {
  std::fill(image.begin(), image.end(), 0xEE);
  // 3 + 4 bytes of value and the zero need 8 bytes; only 7 are left.
  EXPECT_THROW(writeShortString("abcd", 121), ViewBoundsError);
  // A partial write would show here, so the size check has to come before the first byte.
  EXPECT_EQ(bytesAt(121, 7), std::vector<std::uint8_t>(7, 0xEE));
}

TEST_F(ShortStringTest, ReadingTakesTheLengthFromTheLowByteAlone) {
  // A 300-byte text written with a full 16-bit length: 300 = 0x012C.
  HostDouble big{400};
  // Opened inside the fixture's scope, this one takes over as current, so the read below sees the
  // 400-byte segment.
  ChannelScope bigScope{big.view(), big};
  putBytes(big.segment, 10, {2, 0x01, 0x2C});
  const auto value = readShortString(10);
  ASSERT_TRUE(value);
  // 0x2C alone is 44, and the next value is then at 13 + 44 = 57.
  EXPECT_EQ(value->length, 44);
  EXPECT_EQ(value->textOffset, 13);
  EXPECT_EQ(value->next(), 57);
}

TEST_F(ShortStringTest, ReadingMarkerAndHighByteAreNotExamined) {
  putBytes(image, 0, {0x7F, 0xFF, 3, 'x', 'y', 'z'});
  const auto value = readShortString(0);
  ASSERT_TRUE(value);
  EXPECT_EQ(value->length, 3);
}

TEST_F(ShortStringTest, ReadingAValueThatLeavesTheViewGivesNone) {
  putBytes(image, 120, {2, 0, 5});
  EXPECT_TRUE(readShortString(120));  // 3 + 5 bytes end exactly at 128
  putBytes(image, 121, {2, 0, 5});
  EXPECT_FALSE(readShortString(121));  // one byte too many
  EXPECT_FALSE(readShortString(126));  // the header itself is cut off
  EXPECT_FALSE(readShortString(-3));
}

}  // namespace
}  // namespace vantrel::testing
