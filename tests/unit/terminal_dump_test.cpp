#include "player/terminal_dump.h"

#include <gtest/gtest.h>

#include <algorithm>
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
  for (int i = 0; i < 256; ++i)
    host.segment[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  const ChannelScope scope{host.view(), host};
  std::string diagnostic;
  dumpBytes(0, 256, diagnostic);
  const std::string shown = player::terminalDump(0, 256);

  ASSERT_EQ(shown.size(), diagnostic.size());
  constexpr std::size_t RowLength = 48 + 16 + 1;
  ASSERT_EQ(shown.size(), 16 * RowLength);
  for (std::size_t row = 0; row < 16; ++row) {
    const std::string line = shown.substr(row * RowLength, RowLength);
    EXPECT_EQ(line.substr(0, 48), diagnostic.substr(row * RowLength, 48)) << "row " << row;
    EXPECT_EQ(line.back(), '\n');
    for (std::size_t column = 0; column < 16; ++column) {
      const auto byte = static_cast<int>(row * 16 + column);
      const char expected = byte >= 32 && byte < 127 ? static_cast<char>(byte) : '.';
      EXPECT_EQ(line[48 + column], expected) << "byte " << byte;
    }
  }
  for (const char c : shown) {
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

// A range larger than a piece goes in pieces, each copied under the lock and handed out after
// its release; the rows are the whole range's, as one dump of it shows them, cut at the
// segment's end. A reader that wants no more ends it.
TEST(SegmentDump, ALargeRangeIsCopiedInPiecesAndShownOutsideTheLock) {
  HostDouble host{200000};
  for (std::size_t i = 0; i < host.segment.size(); ++i) {
    host.segment[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  }
  std::string whole;
  {
    const ChannelScope scope{host.view(), host};
    whole = player::terminalDump(16, 250000);
  }
  std::string shown;
  int pieces = 0;
  const player::SegmentDump dumped =
      player::dumpSegment(host, 16, 250000, [&](const std::string& rows) {
        EXPECT_EQ(host.lockDepth, 0) << "piece " << pieces << " shown with the lock held";
        EXPECT_LE(rows.size(), std::size_t{player::DumpPieceBytes / 16 * 65});
        shown += rows;
        ++pieces;
        return true;
      });
  EXPECT_EQ(dumped.access, participant::Access::Done);
  EXPECT_EQ(dumped.segmentLength, 200000u);
  EXPECT_EQ(shown, whole);
  EXPECT_EQ(pieces, 4);  // 199984 bytes in pieces of 65536
  EXPECT_EQ(std::count_if(
                host.calls.begin(), host.calls.end(),
                [](const std::string& call) { return call.starts_with("WaitForSingleObject("); }),
            4);

  pieces = 0;
  player::dumpSegment(host, 0, 200000, [&](const std::string&) { return ++pieces < 2; });
  EXPECT_EQ(pieces, 2);
}

}  // namespace
}  // namespace vantrel::testing
