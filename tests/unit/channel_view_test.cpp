/*
 * Pins down how ChannelView reads and writes bytes held by a vector: which ranges count as inside,
 * the byte order of 32-bit fields, the exception for access outside, and text that ends at a zero.
 * Tests change the vector or the view and look at the other, so both must share the same bytes.
 */
#include "channel/channel_view.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace vantrel::testing {
namespace {

TEST(ChannelView, ContainsIsExactAtBothEndsAndNeverOverflows) {
  std::vector<std::uint8_t> image(100);
  const ChannelView view(image);
  struct Case {
    std::int64_t offset, count;
    bool inside;
  };
  // The end is exclusive: 96 + 4 = 100 fits, 97 + 4 = 101 does not, and an empty range may start
  // at 100. With the largest int64 value, adding offset and count would overflow.
  const Case cases[] = {
      {0, 100, true},
      {99, 1, true},
      {100, 0, true},
      {100, 1, false},
      {96, 4, true},
      {97, 4, false},
      {-1, 1, false},
      {0, -1, false},
      {0, 101, false},
      {1, std::numeric_limits<std::int64_t>::max(), false},
      {std::numeric_limits<std::int64_t>::max(), 1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(view.contains(c.offset, c.count), c.inside) << c.offset << "+" << c.count;
  }
}

TEST(ChannelView, FieldsAreLittleEndianWhateverTheHost) {
  std::vector<std::uint8_t> image(16);
  ChannelView view(image);
  view.setU32(8, 0x11223344);
  EXPECT_EQ(image[8], 0x44);
  EXPECT_EQ(image[11], 0x11);
  image[12] = 0xFE;
  image[13] = 0xFF;
  image[14] = 0xFF;
  image[15] = 0xFF;
  EXPECT_EQ(view.u32At(12), 0xFFFFFFFEu);
}

TEST(ChannelView, EveryAccessorRefusesARangeOutsideTheView) {
  std::vector<std::uint8_t> image(16, 0xAA);
  ChannelView view(image);
  EXPECT_THROW(view.byteAt(16), ViewBoundsError);
  EXPECT_THROW(view.byteAt(-1), ViewBoundsError);
  EXPECT_THROW(view.setByte(16, 0), ViewBoundsError);
  // Four bytes from 13 would end at 17, one past the 16 there are.
  EXPECT_THROW(view.u32At(13), ViewBoundsError);
  EXPECT_THROW(view.setU32(13, 0), ViewBoundsError);
  EXPECT_THROW(view.bytes(10, 7), ViewBoundsError);
  EXPECT_THROW(view.writableBytes(-2, 1), ViewBoundsError);
  EXPECT_THROW(view.terminatedTextAt(16), ViewBoundsError);
  EXPECT_THROW(ChannelView().byteAt(0), ViewBoundsError);
  // A refused write leaves the image as it was.
  EXPECT_EQ(std::vector<std::uint8_t>(16, 0xAA), image);
}

TEST(ChannelView, TerminatedTextEndsAtItsZeroOrIsNoneAtTheViewsEnd) {
  std::vector<std::uint8_t> image{'a', 'b', 0, 'c', 'd'};
  const ChannelView view(image);
  EXPECT_EQ(view.terminatedTextAt(0), "ab");
  EXPECT_EQ(view.terminatedTextAt(2), "");
  // No zero follows c and d, so the result is nullopt, distinct from the empty text at offset 2.
  EXPECT_EQ(view.terminatedTextAt(3), std::nullopt);
}

}  // namespace
}  // namespace vantrel::testing
