// The handler process on the platform's own processes and pipes: what goes in comes out, its
// status comes back, one that will not end is ended after the grace time, one that cannot be
// started is named. The handler is tests/connect/echo_handler, built for the same platform.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>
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

// Everything the handler writes until its output ends.
std::string readAll(HandlerProcess& handler) {
  std::string bytes;
  while (handler.calls().read(bytes) == ReadResult::Data) {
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
    sent += "line " + std::to_string(line) + " " +
            std::string(static_cast<std::size_t>(line % 97), '~') + "\n";
  }
  std::string_view rest = sent;
  // Read meanwhile, so that neither pipe fills while the other waits.
  auto echoing = std::async(std::launch::async, [&] { return readAll(*start.handler); });
  while (!rest.empty()) {
    ASSERT_EQ(start.handler->events().write(rest), WriteResult::Written);
  }
  start.handler->closeEvents();
  std::string echoed = echoing.get();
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
  const std::vector<std::string> words = {"plain",          "two words",   "",
                                          "a\"quote",       "back\\slash", "end\\",
                                          "\\\"both\\\\\"", "tab\there",   "--"};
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

// A read that nothing answers and a write that nobody takes wait without end, until cancel()
// from another thread ends each at once; a stream whose reader has gone fails as Gone, with no
// signal that could end this process. The handler here reads nothing and writes nothing.
TEST(HandlerProcess, StreamsWaitUntilCancelledAndTellAReaderGone) {
  HandlerStart start = started({"sleep"});
  ASSERT_TRUE(start.handler) << start.problem;
  HandlerProcess& handler = *start.handler;
  const auto cancelled = [](auto wait, auto cancel) {
    auto waiting = std::async(std::launch::async, wait);
    // Still waiting after a while: nothing but cancel() ends it.
    EXPECT_EQ(waiting.wait_for(milliseconds{300}), std::future_status::timeout);
    const auto began = Clock::now();
    cancel();
    // Seconds tell a cancel that does not work from a slow machine.
    EXPECT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - began);
    std::printf("figure: cancelled after %lld ms\n", static_cast<long long>(took.count()));
    return waiting.get();
  };
  std::string bytes;
  EXPECT_EQ(
      cancelled([&] { return handler.calls().read(bytes); }, [&] { handler.calls().cancel(); }),
      ReadResult::Cancelled);
  EXPECT_EQ(handler.calls().read(bytes), ReadResult::Cancelled);
  // More than any pipe holds: the write waits for a reader that never reads.
  const std::string many(8u << 20, 'x');
  EXPECT_EQ(cancelled(
                [&] {
                  std::string_view rest = many;
                  WriteResult result = WriteResult::Written;
                  while (!rest.empty() && result == WriteResult::Written) {
                    result = handler.events().write(rest);
                  }
                  return result;
                },
                [&] { handler.events().cancel(); }),
            WriteResult::Cancelled);
  handler.endNow();
  EXPECT_TRUE(handler.waitForEnd(milliseconds{10000}));

  HandlerStart ended = started({"exit", "0"});
  ASSERT_TRUE(ended.handler) << ended.problem;
  EXPECT_EQ(ended.handler->awaitEnd(), 0);
  std::string_view line = "a line nobody reads\n";
  WriteResult result = WriteResult::Written;
  while (result == WriteResult::Written) result = ended.handler->events().write(line = "more\n");
  EXPECT_EQ(result, WriteResult::Gone);
}

TEST(HandlerProcess, OneThatCannotBeFoundIsNamed) {
  const HandlerStart start = startHandler(std::vector<std::string>{"no-such-handler-anywhere"});
  EXPECT_FALSE(start.handler);
  EXPECT_EQ(start.status, 127);
  EXPECT_NE(start.problem.find("no-such-handler-anywhere"), std::string::npos) << start.problem;
}

}  // namespace
}  // namespace vantrel::connect
