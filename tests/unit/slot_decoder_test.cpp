/*
 * Checks how the slot's bytes become a timestamp, a size and up to four values, and how a decoded
 * slot is told to be a call for the bridge or the bridge's reply. Each test writes a call into a
 * buffer, sometimes alters or shortens it, and decodes it through one helper. The body starts at
 * 16, and each value starts where the one before it ends, so a value that does not fit also hides
 * those after it.
 */
#include "channel/slot_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/segment_image.h"

namespace vantrel::testing {
namespace {

// The view covers the caller's own buffer, whose length is therefore the bound for decoding. The
// buffer has to stay in place while the slot's bytes are looked at.
DecodedSlot decode(std::vector<std::uint8_t>& image) {
  return decodeSlot(ChannelView(image.data(), image.size()));
}

TEST(DecodeSlot, GivesTheFieldsAndEachValuesPlaceAndBytes) {
  std::vector<std::uint8_t> image(128, 0);
  putCall(image, "localhost:toExe", "localhost", "swfSays", "hello", 1000);  // size 48
  const DecodedSlot slot = decode(image);
  ASSERT_EQ(slot.body, SlotBody::Complete);
  EXPECT_EQ(slot.timestamp, 1000u);
  EXPECT_EQ(slot.size, 48u);
  ASSERT_EQ(slot.valueCount, 4);
  // Each value takes 3 header bytes and its text: 16 + 3 + 15 = 34, then 34 + 3 + 9 = 46, then 46
  // + 3 + 7 = 56, and the argument ends at 56 + 3 + 5 = 64.
  EXPECT_EQ(slot.addressee().offset, 16);
  EXPECT_EQ(slot.addressee().bytes(), "localhost:toExe");
  EXPECT_EQ(slot.domain().offset, 34);
  EXPECT_EQ(slot.domain().bytes(), "localhost");
  EXPECT_EQ(slot.method().offset, 46);
  EXPECT_EQ(slot.method().bytes(), "swfSays");
  EXPECT_EQ(slot.argument().offset, 56);
  EXPECT_EQ(slot.argument().textOffset(), 59);
  EXPECT_EQ(slot.argument().bytes(), "hello");
  EXPECT_EQ(slot.argument().next(), 16 + 48);
  EXPECT_TRUE(isCallForBridge(slot));
  EXPECT_FALSE(isBridgeReply(slot));
}

TEST(DecodeSlot, TellsACallForTheBridgeFromItsReplyAndFromOtherCalls) {
  struct Case {
    const char* what;
    std::string addressee, domain, method;
    bool forBridge, reply;
  };
  // Texts with a zero byte inside need the explicit length, or the string would stop at that zero.
  const Case cases[] = {
      {"a call for the bridge", "localhost:toExe", "localhost", "swfSays", true, false},
      {"the bridge's reply", "localhost:fromExe", "localhost", "exeSays", false, true},
      {"another method", "localhost:toExe", "localhost", "exeSays", false, false},
      {"another addressee", "localhost:toExd", "localhost", "swfSays", false, false},
      {"another domain", "localhost:toExe", "localhosts", "swfSays", false, false},
      // Addressee and method read as zero-terminated copies; the domain and the reply's values
      // byte for byte.
      {"a zero byte ends the addressee", std::string("localhost:toExe\0abcd", 20), "localhost",
       "swfSays", true, false},
      {"a zero byte ends the method", "localhost:toExe", "localhost", std::string("swfSays\0x", 9),
       true, false},
      {"a zero byte inside the domain", "localhost:toExe", std::string("localhost\0", 10),
       "swfSays", false, false},
      {"a reply's addressee with a zero byte after it", std::string("localhost:fromExe\0", 18),
       "localhost", "exeSays", false, false},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> image(128, 0);
    putCall(image, c.addressee, c.domain, c.method, "x", 7);
    const DecodedSlot slot = decode(image);
    ASSERT_EQ(slot.body, SlotBody::Complete) << c.what;
    // The decoded bytes keep an embedded zero and what follows it; the shortening at the zero
    // belongs to the comparison in isCallForBridge.
    EXPECT_EQ(slot.addressee().bytes(), c.addressee) << c.what;
    EXPECT_EQ(slot.method().bytes(), c.method) << c.what;
    EXPECT_EQ(isCallForBridge(slot), c.forBridge) << c.what;
    EXPECT_EQ(isBridgeReply(slot), c.reply) << c.what;
  }
}

TEST(DecodeSlot, ReportsWhereTheBodyRunsPastTheViewAndReadsNothingBeyond) {
  // The standard call is 48 bytes from 16: it ends exactly at 64, its argument at 59..63.
  struct Case {
    const char* what;
    std::size_t viewLength;
    // Counts the values that fit whole. cutOffAt is the start of the first one that does not, and
    // cutOffLength is its length byte if the view still holds it: at 58 bytes the argument's
    // length byte, at offset 58, is just outside.
    int valueCount;
    std::int32_t cutOffAt;
    std::optional<std::uint8_t> cutOffLength;
  };
  const Case cases[] = {
      {"the view ends exactly after the argument", 64, 4, 0, std::nullopt},
      {"the argument's last byte is past the end", 63, 3, 56, 5},
      {"the argument's length byte is past the end", 58, 3, 56, std::nullopt},
      {"the method's text runs past the end", 50, 2, 46, 7},
      {"the addressee's text runs past the end", 20, 0, 16, 15},
      {"the addressee's header is cut off", 18, 0, 16, std::nullopt},
      {"the view ends before the body", 16, 0, 16, std::nullopt},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> full(128, 0);
    putCall(full, "localhost:toExe", "localhost", "swfSays", "hello", 1000);
    // A heap block of exactly the view's length: the sanitizer sees any read beyond it.
    std::vector<std::uint8_t> image(full.begin(),
                                    full.begin() + static_cast<std::ptrdiff_t>(c.viewLength));
    const DecodedSlot slot = decode(image);
    EXPECT_EQ(slot.valueCount, c.valueCount) << c.what;
    // A complete body has no cut-off place to compare, so the row's 0 there is only a filler.
    if (c.valueCount == 4) {
      EXPECT_EQ(slot.body, SlotBody::Complete) << c.what;
      continue;
    }
    EXPECT_EQ(slot.body, SlotBody::RunsPastView) << c.what;
    EXPECT_EQ(slot.cutOffAt, c.cutOffAt) << c.what;
    EXPECT_EQ(slot.cutOffLength, c.cutOffLength) << c.what;
    EXPECT_FALSE(isCallForBridge(slot)) << c.what;
    // The shortest view here is 16 bytes, so the timestamp before the body can still be read.
    EXPECT_EQ(slot.timestamp, 1000u) << c.what;
  }
}

TEST(DecodeSlot, AZeroFirstByteIsNoMessageWhateverFollows) {
  std::vector<std::uint8_t> image(128, 0);
  putCall(image, "localhost:toExe", "localhost", "swfSays", "hello", 1000);
  // This is the addressee's marker. Zero is the one value that matters there: the four values
  // behind it are intact but are not decoded, while the size field before it still is.
  image[16] = 0;
  const DecodedSlot slot = decode(image);
  EXPECT_EQ(slot.body, SlotBody::NoMessage);
  EXPECT_EQ(slot.valueCount, 0);
  EXPECT_EQ(slot.size, 48u);
  EXPECT_FALSE(isCallForBridge(slot));
}

TEST(DecodeSlot, ReadsLengthsFromTheLowByteAloneAndNeverLooksAtMarkers) {
  std::vector<std::uint8_t> image(600, 0);
  std::size_t at = 16;
  // Marker 7 and a high length byte of 1 on the addressee; a 300-byte argument reads as 44.
  putBytes(image, at, shortStringBytes("localhost:toExe", 1));
  // A marker other than zero does not stop decoding, even when it is not the usual 2.
  image[at] = 7;
  at += 3 + 15;
  for (std::string_view text : {"localhost", "swfSays"}) {
    putBytes(image, at, shortStringBytes(text));
    at += 3 + text.size();
  }
  // 300 is 0x012C, so the low byte gives 44. Were the high byte counted, the addressee's length
  // would be 0x010F = 271 instead of 15, and the values after it would be looked for in the wrong
  // places.
  putBytes(image, at, shortStringBytes(std::string(300, 'a'), 1));
  const DecodedSlot slot = decode(image);
  ASSERT_EQ(slot.body, SlotBody::Complete);
  EXPECT_EQ(slot.argument().length, 44);
  EXPECT_EQ(slot.argument().bytes(), std::string(44, 'a'));
  EXPECT_TRUE(isCallForBridge(slot));
}

TEST(DecodeSlot, TheFieldsAreNoneWhereTheViewEndsBeforeThem) {
  // The timestamp's last byte is at 11 and the size's at 15, so a view must be 12 or 16 bytes long
  // to hold them. Even at 16 the body's first byte is missing, which counts as running past the
  // view, not as no message.
  const std::pair<std::size_t, std::pair<bool, bool>> cases[] = {{0, {false, false}},
                                                                 {11, {false, false}},
                                                                 {12, {true, false}},
                                                                 {15, {true, false}},
                                                                 {16, {true, true}}};
  for (const auto& [length, fields] : cases) {
    std::vector<std::uint8_t> image(length, 0);
    const DecodedSlot slot = decode(image);
    EXPECT_EQ(slot.timestamp.has_value(), fields.first) << length;
    EXPECT_EQ(slot.size.has_value(), fields.second) << length;
    EXPECT_EQ(slot.body, SlotBody::RunsPastView) << length;
  }
}

}  // namespace
}  // namespace vantrel::testing
