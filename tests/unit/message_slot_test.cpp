/*
 * Tests how a call is matched, consumed and acknowledged in the shared segment, and how a reply is
 * written there, by checking raw bytes, printed text and recorded host calls. The functions under
 * test take no view as an argument: they work on the one that an open ChannelScope makes current,
 * so a scope has to be alive around each call. On the inbound path matchInbound yields a position,
 * which consumeInbound needs to print the argument and zero the timestamp at 8 and the size at 12.
 * On the outbound path sendReply writes a whole message, provided the size field reads 0.
 */
#include "channel/message_slot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channel/current_view.h"
#include "tests/support/host_double.h"
#include "tests/support/segment_image.h"

namespace vantrel::testing {
namespace {

class MessageSlotTest : public ::testing::Test {
 protected:
  HostDouble host;
  // An alias of the double's own bytes, so edits made here are what the next scope sees. It must
  // stay declared after host, which has to be constructed first.
  std::vector<std::uint8_t>& image = host.segment;

  std::optional<std::int32_t> match() {
    const ChannelScope scope{host.view(), host};
    return matchInbound();
  }
  // Takes a position that match() returned. The printed text is copied into a string because
  // output ends with this call.
  std::string consume(std::int32_t position) {
    CycleOutput output;
    const ChannelScope scope{host.view(), host, output};
    consumeInbound(position);
    return std::string(output.text());
  }
};

TEST_F(MessageSlotTest, ACallToUsIsPrintedAndAcknowledged) {
  // Each of the four strings costs 3 bytes ahead of its text, a marker and two length bytes: 4 * 3
  // + 15 + 9 + 7 + 5 = 48.
  EXPECT_EQ(putCall(image, "localhost:toExe", "localhost", "swfSays", "hello", 1000), 48u);
  host.clock = 123456;
  const auto position = match();
  // The position is that of the argument's low length byte: the argument starts at 16 + 18 + 12 +
  // 10 = 56, and its low length byte is 2 further on.
  ASSERT_EQ(position, 58);
  EXPECT_EQ(consume(*position),
            "Received: timestamp=1000 (current=123456), size=48\nMessage: hello\n");
  EXPECT_EQ(getU32(image, 8), 0u);
  EXPECT_EQ(getU32(image, 12), 0u);
  EXPECT_EQ(image[16], 2);  // the body stays in the slot
  EXPECT_EQ(host.calls, (std::vector<std::string>{"GetTickCount()"}));

  // It still matches, but a second consumption is silent and changes nothing.
  EXPECT_EQ(match(), 58);
  const auto before = image;
  EXPECT_EQ(consume(58), "");
  EXPECT_EQ(image, before);
}

TEST_F(MessageSlotTest, NumbersArePrintedAsSignedDecimals) {
  // 0xFFFFFFF6 is -10 as a signed 32-bit value. With no argument bytes the size is 48 - 5 = 43,
  // and the Message line is left out.
  putCall(image, "localhost:toExe", "localhost", "swfSays", "", 0xFFFFFFF6);
  host.clock = 0x80000000;
  EXPECT_EQ(consume(*match()), "Received: timestamp=-10 (current=-2147483648), size=43\n");
  EXPECT_EQ(getU32(image, 12), 0u);  // an empty argument is acknowledged all the same
}

TEST_F(MessageSlotTest, AZeroInTheArgumentEndsThePrintedText) {
  // The size still counts all five argument bytes, 43 + 5 = 48, though only two are printed.
  putCall(image, "localhost:toExe", "localhost", "swfSays", std::string("ab\0cd", 5), 1);
  EXPECT_EQ(consume(*match()), "Received: timestamp=1 (current=0), size=48\nMessage: ab\n");
}

TEST_F(MessageSlotTest, AnArgumentOf255BytesIsPrintedWhole) {
  // 255 is the largest length that the low length byte alone can express.
  const std::string text(255, 'z');
  putCall(image, "localhost:toExe", "localhost", "swfSays", text, 1);
  EXPECT_EQ(consume(*match()),
            "Received: timestamp=1 (current=0), size=298\nMessage: " + text + "\n");
}

TEST_F(MessageSlotTest, OnlyCallsOfOurMethodToUsFromLocalhostMatch) {
  struct Case {
    std::string addressee, domain, method;
    bool matches;
  };
  const Case cases[] = {
      {"localhost:toExe", "localhost", "swfSays", true},
      {"localhost:fromExe", "localhost", "swfSays", false},
      {"localhost:toexe", "localhost", "swfSays", false},
      {"localhost:toExe", "localhost", "exeSays", false},
      {"localhost:toExe", "localhost", "swfSay", false},
      // The sender's domain is checked to the byte.
      {"localhost:toExe", "example.com", "swfSays", false},
      {"localhost:toExe", "Localhost", "swfSays", false},
      {"localhost:toExe", "", "swfSays", false},
      {"localhost:toExe", std::string("localhost\0x", 11), "swfSays", false},
      // Name and method compare as zero-terminated copies: bytes after a zero do not count.
      {std::string("localhost:toExe\0abcd", 20), "localhost", "swfSays", true},
      {"localhost:toExe", "localhost", std::string("swfSays\0", 8), true},
  };
  for (const Case& c : cases) {
    // Cases differ in length, so the bytes of a longer earlier message would otherwise remain
    // behind a shorter one.
    std::fill(image.begin(), image.end(), 0);
    putCall(image, c.addressee, c.domain, c.method, "hi", 5);
    EXPECT_EQ(match().has_value(), c.matches) << c.addressee << " " << c.domain << " " << c.method;
  }
}

TEST_F(MessageSlotTest, PositionsFollowTheLowLengthBytes) {
  // Addressee 20 bytes long: L2 is read at 21 + 20 = 41.
  putCall(image, std::string("localhost:toExe\0abcd", 20), "localhost", "swfSays", "hi", 5);
  EXPECT_EQ(image[41], 9);
  // 27 is the slot's start at 16, three string headers of 3 bytes, and 2 more to reach the
  // argument's low length byte.
  EXPECT_EQ(match(), 27 + 20 + 9 + 7);

  // High length bytes and the markers after the first are not examined.
  image[17] = 0xFF;
  image[16 + 3 + 20] = 0x55;
  image[16 + 3 + 20 + 1] = 0x77;
  EXPECT_EQ(match(), 27 + 20 + 9 + 7);
}

TEST_F(MessageSlotTest, AZeroFirstByteIsNoMatchWhateverFollows) {
  putCall(image, "localhost:toExe", "localhost", "swfSays", "hello", 1000);
  image[16] = 0;
  EXPECT_EQ(match(), std::nullopt);
  image[16] = 0x99;  // any nonzero byte lets the parse go on
  EXPECT_EQ(match(), 58);
}

TEST_F(MessageSlotTest, AMessageThatLeavesTheViewDoesNotMatch) {
  // The call ends at 16 + 48 = 64: a view of 64 holds it, every shorter one cuts some value.
  for (std::size_t length : {64u, 63u, 60u, 44u, 30u, 19u, 17u, 16u, 0u}) {
    HostDouble small{length};
    std::vector<std::uint8_t> full(64);
    putCall(full, "localhost:toExe", "localhost", "swfSays", "hello", 1000);
    // Only the part that fits is copied, so the message is cut exactly where the view ends.
    std::copy(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length),
              small.segment.begin());
    const ChannelScope scope{small.view(), small};
    EXPECT_EQ(matchInbound().has_value(), length == 64) << length;
  }
}

class SendReplyTest : public MessageSlotTest {
 protected:
  std::string send(bool& result, std::string_view text = "Ok from exe!") {
    CycleOutput output;
    const ChannelScope scope{host.view(), host, output};
    result = sendReply(text);
    return std::string(output.text());
  }
};

TEST_F(SendReplyTest, WritesTheStandingReplyIntoAFreeSlot) {
  // A nonzero fill shows both stray writes and zeros that were really written; the next line then
  // frees the slot by its size alone.
  std::fill(image.begin(), image.end(), 0xEE);
  putU32(image, 12, 0);
  host.clock = 4242;
  bool sent = false;
  EXPECT_EQ(send(sent), "Written: timestamp=4242, size=57\n");
  EXPECT_TRUE(sent);

  std::vector<std::uint8_t> expected;
  for (const char* text : {"localhost:fromExe", "localhost", "exeSays", "Ok from exe!"}) {
    const auto bytes = shortStringBytes(text);
    expected.insert(expected.end(), bytes.begin(), bytes.end());
  }
  // This closing zero lies at 73 and is not part of the size: 4 * 3 + 17 + 9 + 7 + 12 = 57, while
  // 58 bytes are written.
  expected.push_back(0);
  EXPECT_EQ(std::vector<std::uint8_t>(image.begin() + 16, image.begin() + 74), expected);
  EXPECT_EQ(getU32(image, 8), 4242u);
  EXPECT_EQ(getU32(image, 12), 57u);
  EXPECT_EQ(image[74], 0xEE);
  EXPECT_EQ(image[7], 0xEE);  // the player's first eight bytes are never touched
  // A single clock reading serves both the stored timestamp and the printed one.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"GetTickCount()"}));
}

TEST_F(SendReplyTest, AnOccupiedSlotIsLeftAlone) {
  putCall(image, "localhost:toExe", "localhost", "swfSays", "hello", 1000);
  const auto before = image;
  bool sent = true;
  EXPECT_EQ(send(sent), "");
  EXPECT_FALSE(sent);
  EXPECT_EQ(image, before);
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(SendReplyTest, NeverWritesPastTheView) {
  // The reply with its closing zero ends at 16 + 58 = 74. A view of 73 would hold the 57 counted
  // bytes but not that zero, so it is refused too.
  for (std::size_t length : {74u, 73u, 16u, 10u}) {
    HostDouble small{length};
    CycleOutput output;
    const ChannelScope scope{small.view(), small, output};
    bool sent = false;
    sent = sendReply("Ok from exe!");
    EXPECT_EQ(sent, length == 74) << length;
  }
}

}  // namespace
}  // namespace vantrel::testing
