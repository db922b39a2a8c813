#include "channel/listener_registry.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "channel/current_view.h"
#include "channel/registry_walk.h"
#include "tests/support/host_double.h"
#include "tests/support/segment_image.h"

namespace vantrel::testing {
namespace {

constexpr std::int32_t Start = 0xA010;

// Fills the registry with names of the given length (plus zero) from 0xA010 until the next entry
// would start at or beyond 0xFFFF; returns where the walk then stops.
std::size_t fillRegistry(std::vector<std::uint8_t>& image, std::size_t nameLength) {
  std::size_t at = Start;
  int n = 0;
  while (at < 0xFFFF) {
    std::string name = "n" + std::to_string(n++);
    name.resize(nameLength, 'x');
    putText(image, at, name);
    at += nameLength;
    image[at++] = 0;
  }
  return at;
}

TEST(FindName, WalksToTheListsEndAndReportsAMatchOnlyAsMinusOne) {
  HostDouble host;
  const ChannelScope scope{host.view(), host};
  EXPECT_EQ(findName("x"), Start);  // empty registry

  putRegistry(host.segment, {"a", "bc"});
  EXPECT_EQ(findName("x"), Start + 5);
  EXPECT_EQ(findName("bc"), -1);
  EXPECT_EQ(findName("a"), -1);
  // Byte for byte, case-sensitive, and up to the terminating zero: no prefixes, no extensions.
  EXPECT_EQ(findName("b"), Start + 5);
  EXPECT_EQ(findName("bcd"), Start + 5);
  EXPECT_EQ(findName("A"), Start + 5);
  EXPECT_EQ(findName(""), Start + 5);
}

TEST(FindName, AFullRegistryEndsAtTheFirstEntryStartAtOrBeyondTheLimit) {
  HostDouble host;
  const std::size_t end = fillRegistry(host.segment, 9);  // 10-byte entries
  const ChannelScope scope{host.view(), host};
  EXPECT_EQ(findName("absent"), static_cast<std::int32_t>(end));
  EXPECT_GE(end, 0xFFFFu);
  EXPECT_EQ(findName("n0xxxxxxx"), -1);
  EXPECT_EQ(findName("n2455xxxx"), -1);  // the last entry, which starts below 0xFFFF
}

TEST(FindName, TheLastEntryMayRunPastTheLimitWhenTheViewHoldsIt) {
  HostDouble host{0x10100};
  putText(host.segment, Start, std::string(0xFFFE - Start, 'a'));  // ends with its zero at 0xFFFE
  putText(host.segment, 0xFFFF, "b");                              // starts too late to count
  const ChannelScope scope{host.view(), host};
  EXPECT_EQ(findName("b"), 0xFFFF);

  HostDouble past{0x10100};
  putText(past.segment, Start, std::string(0xFFFD - Start, 'a'));  // zero at 0xFFFD
  putText(past.segment, 0xFFFE, "tail-past-the-limit");            // starts at 0xFFFE, in time
  const ChannelScope pastScope{past.view(), past};
  EXPECT_EQ(findName("tail-past-the-limit"), -1);
  EXPECT_EQ(findName("b"), 0xFFFE + 20);
}

TEST(FindName, StopsAtTheViewsEnd) {
  struct Case {
    const char* what;
    std::size_t viewLength;
    std::string tail;  // written at 0xA010 + 2, after the entry "a"
    std::int32_t expected;
  };
  const Case cases[] = {
      {"view ends before the registry", 0x9000, "", Start},
      {"view ends exactly at the registry", static_cast<std::size_t>(Start), "", Start},
      {"view ends after a whole entry", static_cast<std::size_t>(Start) + 2, "", Start + 2},
      {"an entry cut off by the view's end", static_cast<std::size_t>(Start) + 6, "abcd",
       Start + 6},
  };
  for (const Case& c : cases) {
    HostDouble host{c.viewLength};
    if (c.viewLength >= static_cast<std::size_t>(Start) + 2) putRegistry(host.segment, {"a"});
    if (!c.tail.empty()) putText(host.segment, static_cast<std::size_t>(Start) + 2, c.tail);
    const ChannelScope scope{host.view(), host};
    EXPECT_EQ(findName("abcd"), c.expected) << c.what;
  }
}

TEST(FindName, AnEntryCutOffByTheViewsEndMatchesNothingButAnEarlierMatchStands) {
  HostDouble host{static_cast<std::size_t>(Start) + 6};
  putRegistry(host.segment, {"a"});
  putText(host.segment, static_cast<std::size_t>(Start) + 2, "abcd");  // no room for its zero
  const ChannelScope scope{host.view(), host};
  EXPECT_EQ(findName("abcd"), Start + 6);
  EXPECT_EQ(findName("a"), -1);
}

class RegisterOwnNameTest : public ::testing::Test {
 protected:
  std::string registerAndCapture(HostDouble& host, bool& result) {
    CycleOutput output;
    const ChannelScope scope{host.view(), host, output};
    result = registerOwnName();
    return std::string(output.text());
  }
};

TEST_F(RegisterOwnNameTest, AppendsToAnEmptyRegistryAndSaysWhere) {
  HostDouble host;
  std::fill(host.segment.begin(), host.segment.end(), 0);
  host.segment[Start + 16] = 0xEE;  // the byte after the entry is neither checked nor written
  bool ok = false;
  EXPECT_EQ(registerAndCapture(host, ok), "A010h: localhost:toExe (myself)\n");
  EXPECT_TRUE(ok);
  const std::string written(host.segment.begin() + Start, host.segment.begin() + Start + 16);
  EXPECT_EQ(written, std::string("localhost:toExe") + '\0');
  EXPECT_EQ(host.segment[Start + 16], 0xEE);
  EXPECT_TRUE(host.calls.empty());  // no pause, no clock
}

TEST_F(RegisterOwnNameTest, AppendsAfterTheEntriesThere) {
  HostDouble host;
  putRegistry(host.segment, {"localhost:fromExe", "x"});
  bool ok = false;
  EXPECT_EQ(registerAndCapture(host, ok), "A024h: localhost:toExe (myself)\n");
  EXPECT_TRUE(ok);
  const ChannelScope scope{host.view(), host};
  EXPECT_EQ(findName("localhost:toExe"), -1);
}

TEST_F(RegisterOwnNameTest, AlreadyListedIsSuccessWithNothingPrintedOrWritten) {
  HostDouble host;
  putRegistry(host.segment, {"a", "localhost:toExe"});
  const auto before = host.segment;
  bool ok = false;
  EXPECT_EQ(registerAndCapture(host, ok), "");
  EXPECT_TRUE(ok);
  EXPECT_EQ(host.segment, before);
}

TEST_F(RegisterOwnNameTest, NoRoomFailsAndPausesWithTheLockHeld) {
  struct Case {
    const char* what;
    std::size_t viewLength;
    std::size_t nameLength;  // of the fill; 0 for none
  };
  const Case cases[] = {
      {"registry full up to the limit", 0x10000, 9},
      // Own name would end past the view: the list ends at 0xFFF2 in a 64 KiB view, 16 bytes
      // needed and only 14 left.
      {"own name does not fit before the view's end", 0x10000, 0},
      {"view shorter than the registry", 0x9000, 0},
  };
  for (const Case& c : cases) {
    HostDouble host{c.viewLength};
    host.lockDepth = 1;
    if (c.nameLength > 0) {
      fillRegistry(host.segment, c.nameLength);
    } else if (c.viewLength > static_cast<std::size_t>(Start)) {
      putText(host.segment, Start, std::string(0xFFF1 - Start, 'a'));  // zero at 0xFFF1
    }
    const auto before = host.segment;
    bool ok = true;
    EXPECT_EQ(registerAndCapture(host, ok), "Registering failed\n") << c.what;
    EXPECT_FALSE(ok) << c.what;
    EXPECT_EQ(host.calls, (std::vector<std::string>{"Sleep(100) [lock held]"})) << c.what;
    EXPECT_EQ(host.segment, before) << c.what;
  }
}

TEST_F(RegisterOwnNameTest, AFullRegistryThatListsTheOwnNameIsSuccess) {
  HostDouble host;
  fillRegistry(host.segment, 9);
  putText(host.segment, Start + 10, "localhost:toExe");  // overwrite the second and third entries
  host.segment[Start + 25] = 0;
  bool ok = false;
  EXPECT_EQ(registerAndCapture(host, ok), "");
  EXPECT_TRUE(ok);
}

TEST_F(RegisterOwnNameTest, ANameThatStartsBelowTheLimitMayEndPastIt) {
  HostDouble host{0x10100};
  putText(host.segment, Start, std::string(0xFFF1 - Start, 'a'));  // the list ends at 0xFFF2
  bool ok = false;
  EXPECT_EQ(registerAndCapture(host, ok), "FFF2h: localhost:toExe (myself)\n");
  EXPECT_TRUE(ok);
  EXPECT_EQ(host.segment[0xFFF2 + 15], 0);
}

}  // namespace
}  // namespace vantrel::testing

namespace vantrel::testing {
namespace {

// The walk as the registry's format defines it, entry by entry, for comparison with the fast
// one and with RegistryWalk on registries of every shape. It is written here on purpose, apart
// from both: an oracle that shared their code would share their faults.
std::int32_t plainWalk(const std::vector<std::uint8_t>& image, std::string_view name) {
  std::int64_t at = Start;
  bool found = false;
  while (at < 0xFFFF && at < static_cast<std::int64_t>(image.size()) &&
         image[static_cast<std::size_t>(at)] != 0) {
    std::int64_t end = at;
    while (end < static_cast<std::int64_t>(image.size()) &&
           image[static_cast<std::size_t>(end)] != 0)
      ++end;
    if (end == static_cast<std::int64_t>(image.size())) {  // cut off: matches nothing
      at = end;
      break;
    }
    const std::string entry(image.begin() + static_cast<std::ptrdiff_t>(at),
                            image.begin() + static_cast<std::ptrdiff_t>(end));
    if (entry == name) found = true;
    at = end + 1;
  }
  return found ? -1 : static_cast<std::int32_t>(at);
}

TEST(FindName, AgreesWithThePlainWalkOnRegistriesOfEveryShape) {
  std::mt19937 random(20261222);
  const std::string names[] = {"localhost:toExe", "localhost:fromExe", "l",
                               "localhost:toExd", "xlocalhost:toExe",  "localhost:toExe2"};
  for (int round = 0; round < 400; ++round) {
    // Views that end inside the registry, at its limit, or well past it.
    const std::size_t length =
        std::uniform_int_distribution<std::size_t>(Start, 0xFFFF + 300)(random);
    std::vector<std::uint8_t> image(length, 0);
    std::size_t at = Start;
    const int maxEntry = std::uniform_int_distribution<int>(1, 40)(random);
    while (at < length) {
      if (random() % 6 == 0) {
        const std::string& name = names[random() % std::size(names)];
        for (char c : name) {
          if (at < length) image[at++] = static_cast<std::uint8_t>(c);
        }
      } else {
        const int n = std::uniform_int_distribution<int>(1, maxEntry)(random);
        for (int i = 0; i < n && at < length; ++i) {
          image[at++] = static_cast<std::uint8_t>('a' + random() % 3);
        }
      }
      if (at < length) image[at++] = 0;
      // Now and then an empty entry ends the list early; now and then no zero ends the view.
      if (random() % 500 == 0 && at < length) image[at++] = 0;
    }
    if (random() % 4 == 0) image.back() = 'z';
    HostDouble host{length};
    host.segment = image;
    const ChannelScope scope{host.view(), host};
    for (const std::string& name : names) {
      ASSERT_EQ(findName(name), plainWalk(image, name)) << "round " << round << " name " << name;
    }
    // The empty name is never listed: the plain walk's answer for it is the list's end.
    ASSERT_EQ(RegistryWalk(host.view()).end().offset, plainWalk(image, "")) << "round " << round;
  }
}

}  // namespace
}  // namespace vantrel::testing
