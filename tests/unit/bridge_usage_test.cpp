/*
 * Checks how the bridge reads its command line and what it prints about itself. A table of word
 * lists goes through readBridgeArguments, which must ask for help or the version only when such a
 * word stands alone, and otherwise run and count the words as ignored. The usage text is then held
 * against isHelpWord and windowsConventions, so what it must contain follows what those two
 * report.
 */
#include "bridge/bridge_usage.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace vantrel::testing {
namespace {

TEST(BridgeArguments, OnlyAHelpOrVersionWordAloneIsAnswered) {
  struct Case {
    std::vector<std::string> words;
    BridgeRequest request;
    // Either 0, when the request is answered or there are no words, or the count of all words
    // given: a help word beside another is counted too, so "--help" with "x" gives 2.
    std::size_t ignored;
  };
  const std::vector<Case> cases = {
      {{}, BridgeRequest::Run, 0},
      {{"--help"}, BridgeRequest::Help, 0},
      {{"-h"}, BridgeRequest::Help, 0},
      {{"--version"}, BridgeRequest::Version, 0},
      // Not alone: ignored, and the bridge runs as without them.
      {{"--help", "x"}, BridgeRequest::Run, 2},
      {{"--version", "--help"}, BridgeRequest::Run, 2},
      {{"x", "--help"}, BridgeRequest::Run, 2},
      // Near misses are no help words.
      {{"help"}, BridgeRequest::Run, 1},
      {{"--HELP"}, BridgeRequest::Run, 1},
      {{"-help"}, BridgeRequest::Run, 1},
      {{"--help="}, BridgeRequest::Run, 1},
      {{"-V"}, BridgeRequest::Run, 1},
      {{""}, BridgeRequest::Run, 1},
  };
  for (const Case& c : cases) {
    const BridgeArguments read = readBridgeArguments(c.words);
    std::string words;
    // Brackets keep the word boundaries visible in a failure message: the case of one empty word
    // prints [], the case of no words prints nothing.
    for (const std::string& word : c.words) words += "[" + word + "]";
    EXPECT_EQ(read.request, c.request) << words;
    EXPECT_EQ(read.ignored, c.ignored) << words;
  }
  // /? is a help word where Windows programs take it (the end-to-end tests hold each platform
  // to its own), and then alone only.
  EXPECT_EQ(readBridgeArguments({"/?"}).request,
            isHelpWord("/?") ? BridgeRequest::Help : BridgeRequest::Run);
  EXPECT_EQ(readBridgeArguments({"/?", "x"}).request, BridgeRequest::Run);
}

TEST(BridgeUsage, SaysWhatItIsHowToStopItAndFitsEightyColumns) {
  const std::string usage = bridgeUsage();
  // Fatal, because back() on an empty string is undefined.
  ASSERT_FALSE(usage.empty());
  EXPECT_EQ(usage.back(), '\n');
  std::istringstream lines(usage);
  std::string line;
  while (std::getline(lines, line)) {
    EXPECT_LE(line.size(), 80U) << line;
    EXPECT_EQ(line.find('\t'), std::string::npos) << line;
  }
  for (const char* said : {"Usage: vantrel\n", "--version", "localhost:toExe", "no arguments",
                           "Ctrl-C", "ignores any"}) {
    EXPECT_NE(usage.find(said), std::string::npos) << said;
  }
  // The usage names every help word of the platform, and no other.
  for (const char* word : {"--help", "-h", "/?"}) {
    EXPECT_EQ(isHelpWord(word), usage.find(word) != std::string::npos) << word;
  }
  EXPECT_NE(usage.find(windowsConventions() ? "README.txt" : "man vantrel"), std::string::npos);
  // The other platform's way to stop must be absent: SIGTERM under Windows conventions, Ctrl-Break
  // elsewhere.
  EXPECT_EQ(usage.find(windowsConventions() ? "SIGTERM" : "Ctrl-Break"), std::string::npos);
}

TEST(BridgeUsage, TheVersionAndTheIgnoredLineAreOneLineEach) {
  EXPECT_EQ(bridgeVersionLine("0.2.0"), "vantrel 0.2.0\n");
  EXPECT_EQ(ignoredArgumentsLine(1),
            "vantrel: 1 argument ignored: it takes none (--help alone shows the usage)\n");
  EXPECT_EQ(ignoredArgumentsLine(3),
            "vantrel: 3 arguments ignored: it takes none (--help alone shows the usage)\n");
}

}  // namespace
}  // namespace vantrel::testing
