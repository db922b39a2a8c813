// The handler process on the platform's own processes and pipes: what goes in comes out, its
// status comes back, one that will not end is ended after the grace time, one that cannot be
// started is named. The handler is tests/connect/echo_handler, built for the same platform.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "connect/handler_process.h"

namespace vantrel::connect {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

HandlerStart started(std::vector<std::string> words) {
  words.insert(words.begin(), ECHO_HANDLER);
  return startHandler(words);
}

// Everything the handler writes until its output ends, within a limit.
std::string readAll(HandlerProcess& handler) {
  std::string bytes;
  const auto until = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < until) {
    const ReadResult result = handler.calls().read(bytes, milliseconds{100});
    if (result == ReadResult::End || result == ReadResult::Failed) break;
  }
  return bytes;
}

TEST(HandlerProcess, CarriesBytesBothWaysAndEndsAtTheEndOfItsInput) {
  HandlerStart start = started({"copy"});
  ASSERT_TRUE(start.handler) << start.problem;
  // Lines of text, since a Windows C runtime reads and writes its standard streams in text
  // mode (a "\n" goes out as "\r\n", a Ctrl-Z ends the input); more than a pipe holds.
  std::string sent;
  for (int line = 0; sent.size() < 200000; ++line) {
    sent += "line " + std::to_string(line) + " " + std::string(static_cast<std::size_t>(line % 97), '~') + "\n";
  }
  std::string_view rest = sent;
  std::string echoed;
  // Written and read in turns, so that neither pipe fills while the other waits.
  while (!rest.empty()) {
    ASSERT_NE(start.handler->events().write(rest, milliseconds{1000}), WriteResult::Failed);
    static_cast<void>(start.handler->calls().read(echoed, milliseconds{1}));
  }
  start.handler->closeEvents();
  echoed += readAll(*start.handler);
  std::erase(echoed, '\r');
  EXPECT_EQ(echoed.size(), sent.size());
  EXPECT_TRUE(echoed == sent);
  EXPECT_EQ(start.handler->waitForEnd(milliseconds{10000}), 0);
}

TEST(HandlerProcess, GivesBackItsStatusAndTheWordsItWasGiven) {
  for (const int status : {0, 3, 77}) {
    HandlerStart start = started({"exit", std::to_string(status)});
    ASSERT_TRUE(start.handler) << start.problem;
    EXPECT_EQ(start.handler->waitForEnd(milliseconds{10000}), status);
  }
  // Words that a command line must quote, reaching the handler as they were.
  const std::vector<std::string> words = {"plain", "two words", "", "a\"quote", "back\\slash",
                                          "end\\", "\\\"both\\\\\"", "tab\there", "--"};
  std::vector<std::string> command = {"args"};
  command.insert(command.end(), words.begin(), words.end());
  HandlerStart start = started(command);
  ASSERT_TRUE(start.handler) << start.problem;
  std::string expected;
  for (const std::string& word : words) expected += word + "\n";
  std::string got = readAll(*start.handler);
  // A Windows C runtime writes its text-mode "\n" as "\r\n".
  std::erase(got, '\r');
  EXPECT_EQ(got, expected);
}

TEST(HandlerProcess, OneThatWillNotEndIsEndedAfterTheGraceTime) {
  HandlerStart start = started({"sleep"});
  ASSERT_TRUE(start.handler) << start.problem;
  EXPECT_FALSE(start.handler->waitForEnd(milliseconds{200}));
  const auto began = Clock::now();
  const int status = endHandler(*start.handler);
  const auto took = Clock::now() - began;
  EXPECT_NE(status, 0);
  EXPECT_LT(took, HandlerGraceTime + std::chrono::seconds(2));
}

TEST(HandlerProcess, OneThatCannotBeFoundIsNamed) {
  const HandlerStart start = startHandler(std::vector<std::string>{"no-such-handler-anywhere"});
  EXPECT_FALSE(start.handler);
  EXPECT_EQ(start.status, 127);
  EXPECT_NE(start.problem.find("no-such-handler-anywhere"), std::string::npos) << start.problem;
}

}  // namespace
}  // namespace vantrel::connect
