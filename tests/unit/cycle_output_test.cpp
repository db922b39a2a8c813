#include "channel/cycle_output.h"

#include <gtest/gtest.h>

#include <string>

namespace vantrel::testing {
namespace {

TEST(CycleOutput, GathersWhatIsPrintedAsPrintfWouldPrintIt) {
  CycleOutput output;
  EXPECT_EQ(output.text(), "");
  output.print(".");
  output.print("%4Xh: %.*s (myself)\n", 0xA010u, 15, "localhost:toExe and more");
  output.print("Received: timestamp=%d (current=%d), size=%d\n", -2147483647 - 1, 0, 48);
  EXPECT_EQ(output.text(),
            ".A010h: localhost:toExe (myself)\n"
            "Received: timestamp=-2147483648 (current=0), size=48\n");
  EXPECT_FALSE(output.truncated());
}

// Never reached by a cycle (its longest output is 503 bytes), but were it: the buffer is never
// overrun, the bytes that fit stay, and the rest is dropped.
TEST(CycleOutput, WhatDoesNotFitIsCutAtTheCapacity) {
  CycleOutput output;
  const std::string line(100, 'x');
  for (int i = 0; i < 10; ++i) output.print("%s\n", line.c_str());  // 1010 bytes
  ASSERT_FALSE(output.truncated());
  output.print("%s", "0123456789abcdefghij");
  EXPECT_TRUE(output.truncated());
  ASSERT_EQ(output.text().size(), CycleOutput::Capacity);
  EXPECT_EQ(output.text().substr(1010), "0123456789abcd");
  EXPECT_EQ(output.text().substr(0, 101), line + "\n");

  output.print("more");  // a full buffer stays as it is
  EXPECT_EQ(output.text().size(), CycleOutput::Capacity);
  EXPECT_EQ(output.text().substr(1010), "0123456789abcd");

  output.clear();
  EXPECT_EQ(output.text(), "");
  EXPECT_FALSE(output.truncated());
  output.print("Message sent\n");
  EXPECT_EQ(output.text(), "Message sent\n");
}

}  // namespace
}  // namespace vantrel::testing
