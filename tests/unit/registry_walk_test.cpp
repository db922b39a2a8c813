/*
 * Checks the walk over the zero-terminated texts that start at a fixed offset of the segment:
 * which entries come out, where the list ends and for what reason. Most tests build an image in
 * memory and drain next() through one helper before asking for end(). The others ask for the end
 * straight away, or put the stop rule to single offsets.
 */
#include "channel/registry_walk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/segment_image.h"

namespace vantrel::testing {
namespace {

// Offsets count from the segment's first byte, not from the list's: "a" and its zero put the
// second entry at Start + 2 = 0xA012.
constexpr std::int32_t Start = 0xA010;

struct Walked {
  std::vector<std::pair<std::int32_t, std::string>> entries;
  RegistryEnd end;
};

// The loop leaves only when next() gives none, so end() here reports a walk already finished.
// Texts are copied into strings, so the result stands apart from the image.
Walked walk(std::vector<std::uint8_t>& image) {
  RegistryWalk registry(ChannelView(image.data(), image.size()));
  Walked walked;
  while (const auto entry = registry.next()) {
    walked.entries.emplace_back(entry->offset, std::string(entry->text));
  }
  walked.end = registry.end();
  EXPECT_FALSE(registry.next());  // once ended, it stays ended
  return walked;
}

using Entries = std::vector<std::pair<std::int32_t, std::string>>;

TEST(RegistryWalk, ListsEveryEntryAndSaysWhereAndWhyTheListEnds) {
  struct Case {
    const char* what;
    std::size_t viewLength;
    std::vector<std::pair<std::size_t, std::string>> texts;  // written at these offsets
    Entries entries;
    // Differs from entryStart only for a cut-off entry: the list then ends at the view's end,
    // while entryStart stays at the unfinished text, as with Start + 6 against Start + 2.
    std::int32_t endOffset;
    RegistryStop reason;
    std::int32_t entryStart;
  };
  // 0x5FEE bytes from 0xA010 end at 0xFFFD, so the next start is 0xFFFF, the first offset where no
  // entry may begin. One byte less makes it 0xFFFE, where one still may, even if its text runs
  // past the limit.
  const std::string upToFffe(0xFFFE - Start, 'a');  // its zero at 0xFFFE
  const std::string upToFffd(0xFFFD - Start, 'a');  // its zero at 0xFFFD
  const std::string noZeros(0x10000 - Start, 'x');
  const Case cases[] = {
      {"an empty registry", 0x10000, {}, {}, Start, RegistryStop::EmptyEntry, Start},
      {"two entries and an empty one",
       0x10000,
       {{Start, std::string("a\0bc", 4)}},
       {{Start, "a"}, {Start + 2, "bc"}},
       Start + 5,
       RegistryStop::EmptyEntry,
       Start + 5},
      {"an entry ending with its zero at 0xFFFE: the next start is the limit",
       0x10100,
       {{Start, upToFffe}, {0xFFFF, "b"}},
       {{Start, upToFffe}},
       0xFFFF,
       RegistryStop::Limit,
       0xFFFF},
      {"the last entry starts at 0xFFFE and runs past the limit",
       0x10100,
       {{Start, upToFffd}, {0xFFFE, "tail"}},
       {{Start, upToFffd}, {0xFFFE, "tail"}},
       0xFFFE + 5,
       RegistryStop::Limit,
       0xFFFE + 5},
      {"no terminators up to the view's end",
       0x10000,
       {{Start, noZeros}},
       {},
       0x10000,
       RegistryStop::CutOffEntry,
       Start},
      {"a registry running to the view's end, the last entry cut off",
       static_cast<std::size_t>(Start) + 6,
       {{Start, std::string("a\0abcd", 6)}},
       {{Start, "a"}},
       Start + 6,
       RegistryStop::CutOffEntry,
       Start + 2},
      {"the view ends right after an entry's zero",
       static_cast<std::size_t>(Start) + 2,
       {{Start, "a"}},
       {{Start, "a"}},
       Start + 2,
       RegistryStop::ViewEnd,
       Start + 2},
      {"the view ends exactly at the registry",
       static_cast<std::size_t>(Start),
       {},
       {},
       Start,
       RegistryStop::ViewEnd,
       Start},
      {"the view ends before the registry", 0x9000, {}, {}, Start, RegistryStop::ViewEnd, Start},
      {"an empty view", 0, {}, {}, Start, RegistryStop::ViewEnd, Start},
  };
  for (const Case& c : cases) {
    // The zero fill leaves an empty entry after the last text where the view has room for one; the
    // exact length places the view's end.
    std::vector<std::uint8_t> image(c.viewLength, 0);
    for (const auto& [offset, text] : c.texts) putText(image, offset, text);
    const Walked walked = walk(image);
    EXPECT_EQ(walked.entries, c.entries) << c.what;
    EXPECT_EQ(walked.end.offset, c.endOffset) << c.what;
    EXPECT_EQ(walked.end.reason, c.reason) << c.what;
    EXPECT_EQ(walked.end.entryStart, c.entryStart) << c.what;
  }
}

// Starts 8 bytes apart from 0xA010 give 0x5FF0 / 8 = 3070 names. The last starts at 0xFFF8, so the
// next start, 0x10000, is both past the limit and at the view's end, and the limit is the reason
// given.
TEST(RegistryWalk, AFullRegistryEndsAtTheFirstStartAtOrBeyondTheLimit) {
  std::vector<std::uint8_t> image(0x10000, 0);
  std::size_t at = Start;
  int count = 0;
  while (at < 0xFFFF) {  // 7-byte names with their zero: the last one passes 0xFFFF
    std::string name = "n" + std::to_string(count++);
    name.resize(7, 'x');
    putText(image, at, name);
    at += 8;
  }
  const Walked walked = walk(image);
  ASSERT_EQ(walked.entries.size(), static_cast<std::size_t>(count));
  EXPECT_EQ(walked.entries.back().first, static_cast<std::int32_t>(at - 8));
  EXPECT_EQ(walked.end.offset, static_cast<std::int32_t>(at));
  EXPECT_EQ(walked.end.reason, RegistryStop::Limit);
}

TEST(RegistryWalk, EndWithoutNextWalksTheWholeList) {
  std::vector<std::uint8_t> image(0x10000, 0);
  putRegistry(image, {"localhost:toExe", "localhost:fromExe"});
  RegistryWalk registry(ChannelView(image.data(), image.size()));
  // end() goes through the entries not yet taken: 15 + 1 and 17 + 1 bytes lead to Start + 34.
  EXPECT_EQ(registry.end().offset, Start + 16 + 18);
  EXPECT_FALSE(registry.next());
}

TEST(ListStopsAt, TellsAnEntryStartFromTheListsEnd) {
  // With 'x' everywhere but at Start, only the position can end the list at the other offsets.
  std::vector<std::uint8_t> image(0x10000, 'x');
  image[Start] = 0;
  const ChannelView view(image.data(), image.size());
  const auto bytes = registryBytes(view);
  EXPECT_EQ(bytes.size(), image.size());
  EXPECT_EQ(listStopsAt(bytes, Start), RegistryStop::EmptyEntry);
  EXPECT_EQ(listStopsAt(bytes, Start + 1), std::nullopt);
  EXPECT_EQ(listStopsAt(bytes, 0xFFFE), std::nullopt);
  EXPECT_EQ(listStopsAt(bytes, 0xFFFF), RegistryStop::Limit);
  EXPECT_EQ(listStopsAt(bytes.first(0xF000), 0xF000), RegistryStop::ViewEnd);
  // This offset is outside the shortened view too, but the limit takes precedence over the view's
  // end.
  EXPECT_EQ(listStopsAt(bytes.first(0xF000), 0xFFFF), RegistryStop::Limit);
}

}  // namespace
}  // namespace vantrel::testing
