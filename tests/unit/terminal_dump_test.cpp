/*
 * Compares the dump meant for a terminal with the diagnostic one: the hex part must be the same,
 * while the text part may show only printable ASCII, with a dot for anything else. Both read the
 * segment through the current scope, so it must be open first.
 */
#include "player/terminal_dump.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channel/current_view.h"
#include "channel/dump_bytes.h"
#include "tests/support/host_double.h"

namespace vantrel::testing {
namespace {

// Every byte value once, in order: 16 rows of 16.
TEST(TerminalDump, OnlyPrintableAsciiReachesTheTerminalAndTheHexIsTheDiagnosticDumps) {
  HostDouble host{256};
  for (int i = 0; i < 256; ++i) host.segment[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  const ChannelScope scope{host.view(), host};
  std::string diagnostic;
  dumpBytes(0, 256, diagnostic);
  const std::string shown = player::terminalDump(0, 256);

  ASSERT_EQ(shown.size(), diagnostic.size());
  // Sixteen bytes as two digits and a space, their sixteen characters, and the newline.
  constexpr std::size_t RowLength = 48 + 16 + 1;
  ASSERT_EQ(shown.size(), 16 * RowLength);
  for (std::size_t row = 0; row < 16; ++row) {
    const std::string line = shown.substr(row * RowLength, RowLength);
    EXPECT_EQ(line.substr(0, 48), diagnostic.substr(row * RowLength, 48)) << "row " << row;
    EXPECT_EQ(line.back(), '\n');
    for (std::size_t column = 0; column < 16; ++column) {
      const auto byte = static_cast<int>(row * 16 + column);
      // 127 is the delete control, so the printable range ends at 126.
      const char expected = byte >= 32 && byte < 127 ? static_cast<char>(byte) : '.';
      EXPECT_EQ(line[48 + column], expected) << "byte " << byte;
    }
  }
  for (const char c : shown) {
    // Where char is signed, 0x9B would be negative and pass as below 127; the cast prevents that.
    ASSERT_LT(static_cast<unsigned char>(c), 127) << "a byte a terminal may take for a code";
  }
}

TEST(TerminalDump, ACutLastRowAndAnEmptyRangeAreTheDiagnosticDumps) {
  HostDouble host{40};
  host.segment[35] = 0x9B;  // a terminal's control sequence introducer in 8-bit form
  host.segment[36] = 'A';
  const ChannelScope scope{host.view(), host};
  // Only 8 of the 100 bytes asked for exist, 32 to 39. Their hex takes 24 columns, and 24 spaces
  // keep the text in its usual column.
  EXPECT_EQ(player::terminalDump(32, 100),
            "00 00 00 9B 41 00 00 00 " + std::string(24, ' ') + "....A...\n");
  EXPECT_EQ(player::terminalDump(40, 16), "");
  EXPECT_EQ(player::terminalDump(0, 0), "");
}

}  // namespace
}  // namespace vantrel::testing
