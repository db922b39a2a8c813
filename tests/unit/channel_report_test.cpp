/*
 * Checks the text that channelReport gives for segment images laid out by hand. Each image passes
 * through reportOn, which also checks that reporting changed nothing. The first test compares
 * whole reports, which pins the order of the lines; the later ones pick out single lines with
 * hasLine, so that a case names just the slot or registry state it is about. The offsets and sizes
 * expected follow from the layout that putCall and putRegistry produce.
 */
#include "player/channel_report.h"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/segment_image.h"

namespace vantrel::player {
namespace {

using testing::putCall;
using testing::putRegistry;
using testing::putText;
using testing::putU32;
using Image = std::vector<std::uint8_t>;

// The report on an image, which it must leave as it found it.
std::string reportOn(Image& image) {
  // A full copy, since the view refers to the image itself and a stray write would show up nowhere
  // else.
  const Image before = image;
  const std::string report = channelReport(ChannelView(image));
  EXPECT_EQ(image, before) << "the report changed the segment";
  return report;
}

bool hasLine(const std::string& report, const std::string& line) {
  // The newline put in front lets the first line match as well. With one required on both sides, a
  // line that merely begins with the wanted text does not count.
  return ("\n" + report).find("\n" + line + "\n") != std::string::npos;
}

TEST(ChannelReport, AFreshSegmentAndACallWaitingForTheBridge) {
  // All bytes are zero, so the registry ends at its very first entry and the slot's size field
  // reads as empty.
  Image fresh(65536);
  EXPECT_EQ(reportOn(fresh),
            "segment: 65536 bytes\n"
            "registry: 0 entries from A010h; ends at A010h with an empty entry\n"
            "  the bridge, localhost:toExe: not listed\n"
            "  the reply's recipient, localhost:fromExe: not listed, so a reply waits (the bridge "
            "prints \"Recipient not connected\")\n"
            "slot: empty (timestamp 0, size 0)\n");

  Image call(65536);
  // Each value takes three bytes more than its text, and the reported offset is that of its
  // marker: 16, then 16 + 18 = 34, 34 + 12 = 46 and 46 + 10 = 56. The body ends at 64, which makes
  // its size 48.
  putCall(call, "localhost:toExe", "localhost", "swfSays", "hello", 783542);
  // The first name takes 17 letters and a zero, 12h bytes, so the second starts at A022h; that one
  // takes 10h bytes, so the closing empty entry is at A032h.
  putRegistry(call, {"localhost:fromExe", "localhost:toExe"});
  EXPECT_EQ(reportOn(call),
            "segment: 65536 bytes\n"
            "registry: 2 entries from A010h; ends at A032h with an empty entry\n"
            "  A010h \"localhost:fromExe\"  (the movie's name for the bridge's replies)\n"
            "  A022h \"localhost:toExe\"  (the bridge)\n"
            "  the bridge, localhost:toExe: listed at A022h\n"
            "  the reply's recipient, localhost:fromExe: listed at A010h\n"
            "slot: a call for the bridge, waiting (timestamp 783542, size 48)\n"
            "  addressee \"localhost:toExe\" (15 bytes, at offset 16)\n"
            "  domain    \"localhost\" (9 bytes, at offset 34)\n"
            "  method    \"swfSays\" (7 bytes, at offset 46)\n"
            "  argument  \"hello\" (5 bytes, at offset 56)\n");
}

// What the slot holds, told apart as the bridge tells it apart.
TEST(ChannelReport, TheSlotIsToldAsTheBridgeSeesIt) {
  struct Case {
    const char* what;
    Image image;
    std::string line;  // the report's slot line
  };
  // Without a size the field keeps the body's true length. A given size replaces only the field,
  // so 0 makes an empty slot whose old body is still in place.
  const auto withCall = [](std::size_t length, const char* addressee, const char* domain,
                           const char* method, const char* argument,
                           std::optional<std::uint32_t> size = std::nullopt) {
    Image image(length);
    putCall(image, addressee, domain, method, argument, 1000);
    if (size) putU32(image, 12, *size);
    return image;
  };
  Image noMessage(128);
  putU32(noMessage, 12, 30);
  // The four values take 18 + 12 + 10 + 18 = 58 bytes, so from offset 16 they fill the 74 bytes
  // exactly. The argument's marker is at 56 and its low length byte at 58; raising that from 15 to
  // 16 makes the text need offset 74, which does not exist.
  Image pastTheEnd = withCall(74, "localhost:toExe", "localhost", "swfSays", "hello from swf!");
  pastTheEnd[58] = 16;  // the argument's length: one byte more than the image holds
  const Case cases[] = {
      {"the bridge's reply",
       withCall(128, "localhost:fromExe", "localhost", "exeSays", "Ok from exe!"),
       "slot: the bridge's reply, waiting (timestamp 1000, size 57)"},
      {"a call from another domain", withCall(128, "localhost:toExe", "Localhost", "swfSays", "hi"),
       "slot: a message that is neither a call for the bridge nor its reply, waiting (timestamp "
       "1000, size 45)"},
      {"a size that is not the body's",
       withCall(128, "localhost:toExe", "localhost", "swfSays", "hello", 60),
       "slot: a call for the bridge, waiting (timestamp 1000, size 60; the four values take 48)"},
      {"an acknowledged call, its body still there",
       withCall(128, "localhost:toExe", "localhost", "swfSays", "hello", 0),
       "slot: empty (timestamp 1000, size 0)"},
      {"a size but no body", noMessage,
       "slot: timestamp 0, size 30, but no message: the body's first byte is zero"},
      {"an argument one byte past the end", pastTheEnd,
       "slot: timestamp 1000, size 58, but the value at offset 56 (16 bytes) runs past the "
       "segment's end"},
      {"an image that ends inside the size field", Image(14),
       "slot: the segment ends before the slot's timestamp and size"},
      {"an image that ends before the body", Image(16), "slot: empty (timestamp 0, size 0)"},
  };
  // Copied because the cases are const and reportOn takes an image it could change.
  for (Case c : cases) {
    const std::string report = reportOn(c.image);
    EXPECT_TRUE(hasLine(report, c.line)) << c.what << ":\n" << report;
  }
  // The values before the one that runs past are shown; the acknowledged call's body is named.
  Image past = pastTheEnd;
  EXPECT_TRUE(hasLine(reportOn(past), "  method    \"swfSays\" (7 bytes, at offset 46)"));
  // The value that runs past the end is named by its offset in the slot line and gets no line of
  // its own.
  EXPECT_EQ(reportOn(past).find("argument"), std::string::npos);
  Image taken = withCall(128, "localhost:toExe", "localhost", "swfSays", "hello", 0);
  EXPECT_TRUE(hasLine(reportOn(taken),
                      "  the body still holds what was taken last: a call for the bridge"));
}

TEST(ChannelReport, EveryWayTheRegistryEndsIsNamed) {
  struct Case {
    const char* what;
    Image image;
    std::string line;
    std::size_t entries;
  };
  // Entries of 15 letters and a zero, from A010h up to the limit: the next would start at FFFFh.
  Image full(65536);
  // Returns A022h, where the fillers start. 1533 of them fit and end at FFF2h, which leaves 13
  // bytes for the last entry: 12 letters up to FFFDh and the zero at FFFEh. The zeros come from
  // the image's own zero fill.
  std::size_t at = putRegistry(full, {"localhost:fromExe"});
  std::size_t fillers = 0;
  for (; at + 16 <= 0xFFFF; at += 16, ++fillers) putText(full, at, "filler~00000000");
  const std::size_t last = 0xFFFF - at;  // the last one's letters, its zero at FFFEh
  putText(full, at, std::string(last - 1, 'z'));
  Image unterminated(65536);
  // Not even the first entry finds its zero, so none is counted.
  for (std::size_t i = 0xA010; i < unterminated.size(); ++i) unterminated[i] = 'x';
  // The listed name takes 16 bytes up to A020h, and the 8 letters put there reach exactly to the
  // end at A028h, leaving no room for a zero.
  Image cutOff(0xA010 + 24);
  putRegistry(cutOff, {"localhost:toExe"});
  putText(cutOff, 0xA020, "cutoff00");
  const Case cases[] = {
      {"a full registry", full,
       "registry: " + std::to_string(fillers + 2) +
           " entries from A010h; full: the next entry would start at FFFFh, past the last place "
           "an entry may start (FFFEh)",
       fillers + 2},
      {"no zero to the segment's end", unterminated,
       "registry: 0 entries from A010h; ends with an entry at A010h that the segment's end cuts "
       "off before its zero",
       0},
      {"the last entry cut off", cutOff,
       "registry: 1 entry from A010h; ends with an entry at A020h that the segment's end cuts off "
       "before its zero",
       1},
      {"a segment that ends before the registry", Image(100),
       "registry: 0 entries from A010h; ends at A010h, the segment's end", 0},
  };
  for (Case c : cases) {
    const std::string report = reportOn(c.image);
    // The full registry's report has over 1500 entry lines, so a failure prints only its start.
    EXPECT_TRUE(hasLine(report, c.line)) << c.what << ":\n" << report.substr(0, 400);
    // An entry's line: its offset in hex, then its quoted bytes.
    const std::regex entry(R"(\n  [0-9A-F]+h ")");
    // A match stops at the opening quote and leaves the line's closing newline for the next match,
    // so adjacent entries are all counted. The summary lines do not begin with hex digits and an
    // h, so they stay out.
    const auto entryLines = static_cast<std::size_t>(std::distance(
        std::sregex_iterator(report.begin(), report.end(), entry), std::sregex_iterator()));
    EXPECT_EQ(entryLines, c.entries) << c.what;
  }
}

TEST(ChannelReport, TextIsShownAsItsBytesAndNothingElse) {
  EXPECT_EQ(quotedBytes(""), "\"\"");
  EXPECT_EQ(quotedBytes("Ok from exe!"), "\"Ok from exe!\"");
  // The length is passed because the text holds a zero, at which a view made from the bare literal
  // would end. The last two bytes are one UTF-8 letter and are still escaped one by one.
  EXPECT_EQ(quotedBytes(std::string_view("a\"b\\c\0\n\x7F\xC3\xA9", 10)),
            "\"a\\\"b\\\\c\\x00\\x0A\\x7F\\xC3\\xA9\"");

  // A zero inside the argument: the whole value is shown, its length from its length byte.
  Image image(128);
  putCall(image, "localhost:toExe", "localhost", "swfSays", std::string_view("hel\0lo", 6), 5);
  EXPECT_TRUE(hasLine(reportOn(image), "  argument  \"hel\\x00lo\" (6 bytes, at offset 56)"));
}

}  // namespace
}  // namespace vantrel::player
