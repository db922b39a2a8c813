#include "channel/call_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channel/current_view.h"
#include "tests/support/case_trace.h"
#include "tests/support/host_double.h"
#include "tests/support/segment_image.h"

namespace vantrel::testing {
namespace {

// A written call is exactly what a sender's putCall lays down, read clock and all; the clock is
// read once, and only for a call that goes in.
TEST(CallWriter, ACallGoesInAsASenderLaysItDown) {
  HostDouble host;
  host.clock = 0xFFFFFFF0;
  std::optional<WrittenCall> written;
  {
    const ChannelScope scope{host.view(), host};
    written = writeCallIntoSlot({"localhost:toExe", "localhost", "swfSays", "hi"});
  }
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(written->timestamp, 0xFFFFFFF0u);
  std::vector<std::uint8_t> expected(host.segment.size(), 0);
  EXPECT_EQ(putCall(expected, "localhost:toExe", "localhost", "swfSays", "hi", 0xFFFFFFF0),
            written->size);
  EXPECT_EQ(host.segment, expected);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"GetTickCount()"}));
}

// Every refusal leaves the segment as it was and reads no clock.
TEST(CallWriter, ARefusedCallWritesNothing) {
  const std::string longest(255, 'x');
  const std::string tooLong = longest + "x";
  const struct {
    const char* why;
    std::size_t segment;
    std::uint32_t sizeField;
    CallValues call;
    bool written;
  } cases[] = {
      {"255 bytes fit", 65536, 0, {"a", "b", "c", longest}, true},
      {"a value of 256 bytes", 65536, 0, {"a", "b", "c", tooLong}, false},
      {"a long addressee", 65536, 0, {tooLong, "b", "c", "d"}, false},
      {"the slot is taken", 65536, 12, {"a", "b", "c", "d"}, false},
      // Fields, a body of 4 * 3 + 4 bytes and the zero byte after it end at offset 33.
      {"a view that holds the body and its zero byte", 33, 0, {"a", "b", "c", "d"}, true},
      {"a view one byte short", 32, 0, {"a", "b", "c", "d"}, false},
      {"a view that ends before the fields", 10, 0, {"a", "b", "c", "d"}, false},
  };
  for (const auto& c : cases) {
    const CaseTrace trace(c.why);
    HostDouble host{c.segment};
    if (c.segment >= 16) putU32(host.segment, 12, c.sizeField);
    const auto before = host.segment;
    std::optional<WrittenCall> written;
    {
      const ChannelScope scope{host.view(), host};
      written = writeCallIntoSlot(c.call);
    }
    EXPECT_EQ(written.has_value(), c.written);
    if (!c.written) {
      EXPECT_EQ(host.segment, before);
      EXPECT_TRUE(host.calls.empty());
    }
  }
}

TEST(CallWriter, AnAcknowledgementZeroesTheFieldsAndKeepsTheBody) {
  HostDouble host;
  putCall(host.segment, "localhost:fromExe", "localhost", "exeSays", "Ok from exe!", 777);
  auto expected = host.segment;
  putU32(expected, 8, 0);
  putU32(expected, 12, 0);
  {
    const ChannelScope scope{host.view(), host};
    acknowledgeSlot();
  }
  EXPECT_EQ(host.segment, expected);
  EXPECT_TRUE(host.calls.empty());
}

}  // namespace
}  // namespace vantrel::testing
