/*
 * Checks the exact text that dumpBytes appends for a range of bytes. The function is given an
 * offset and a count but no view: it reads the one that the fixture's ChannelScope puts in force
 * over the host double's 64-byte segment. The tests write bytes into that segment, dump a range
 * and compare whole rows.
 */
#include "channel/dump_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channel/current_view.h"
#include "tests/support/host_double.h"
#include "tests/support/segment_image.h"

namespace vantrel::testing {
namespace {

class DumpBytesTest : public ::testing::Test {
 protected:
  // The scope is built from the host, so the host has to be declared first; it is then also
  // destroyed last.
  HostDouble host{64};
  ChannelScope scope{host.view(), host};

  std::string dump(std::int32_t offset, std::int32_t count) {
    std::string output = "before|";
    dumpBytes(offset, count, output);
    EXPECT_EQ(output.rfind("before|", 0), 0u) << "what the output held is kept";
    return output.substr(7);
  }
};

TEST_F(DumpBytesTest, RowsOfSixteenWithAPaddedShortLastRow) {
  putText(host.segment, 4, "abc");
  std::string hex;
  // Twenty bytes make a row of 16 (three letters, 13 zeros) and a row of four, whose 12 absent
  // columns of three characters leave 36 spaces.
  for (int i = 0; i < 13; ++i) hex += "00 ";
  const std::string expected = "61 62 63 " + hex + "abc" + std::string(13, '.') + "\n" +
                               "00 00 00 00 " + std::string(36, ' ') + "....\n";
  EXPECT_EQ(dump(4, 20), expected);
  // The characters begin at the 49th position of every row.
  EXPECT_EQ(expected.find("abc"), 48u);
  EXPECT_EQ(expected.find("....\n", expected.find('\n')) - expected.find('\n') - 1, 48u);
}

TEST_F(DumpBytesTest, HexIsUpperCaseAndOnlyControlBytesBecomeDots) {
  putBytes(host.segment, 0, {0x00, 0x1F, 0x20, 0x7E, 0x7F, 0xAB, 0xFF});
  const std::string expected =
      "00 1F 20 7E 7F AB FF " + std::string(27, ' ') + ".. ~\x7F\xAB\xFF\n";
  EXPECT_EQ(dump(0, 7), expected);
}

TEST_F(DumpBytesTest, NothingForAnEmptyOrNegativeCountOrAStartOutsideTheView) {
  EXPECT_EQ(dump(0, 0), "");
  EXPECT_EQ(dump(0, -5), "");
  EXPECT_EQ(dump(64, 16), "");
  EXPECT_EQ(dump(-1, 16), "");
}

TEST_F(DumpBytesTest, ARangePastTheViewsEndIsCutThere) {
  putText(host.segment, 60, "wxyz");
  EXPECT_EQ(dump(60, 100), "77 78 79 7A " + std::string(36, ' ') + "wxyz\n");
}

}  // namespace
}  // namespace vantrel::testing
