// The hint for a handler that never answers, on a short limit: said once when calls handed over
// meet silence, never for a handler that answered or that was handed no call.
#include "connect/handler_silence.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace vantrel::connect {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds ShortLimit{50};

// Waits up to 10 s for told to reach count: long past the limit on any machine.
bool toldWithin(const std::atomic<int>& told, int count) {
  for (int tries = 0; tries < 1000 && told.load() < count; ++tries) {
    std::this_thread::sleep_for(milliseconds{10});
  }
  return told.load() >= count;
}

TEST(HandlerSilenceWatch, CallsMetBySilenceAreSaidOnceForTheRun) {
  std::atomic<int> told{0};
  {
    HandlerSilenceWatch watch(ShortLimit, [&] { ++told; });
    watch.callHanded(HandlerSilenceWatch::Clock::now());
    watch.callHanded(HandlerSilenceWatch::Clock::now());
    ASSERT_TRUE(toldWithin(told, 1));
    // More silence, and a read and a new unanswered call after it: said once all the same.
    watch.lineRead();
    watch.callHanded(HandlerSilenceWatch::Clock::now());
    std::this_thread::sleep_for(ShortLimit * 4);
  }
  EXPECT_EQ(told.load(), 1);
}

TEST(HandlerSilenceWatch, AHandlerThatAnswersOrIsHandedNothingIsNeverTold) {
  std::atomic<int> told{0};
  {
    HandlerSilenceWatch quiet(ShortLimit, [&] { ++told; });
    HandlerSilenceWatch answering(ShortLimit, [&] { ++told; });
    // Each call answered at once, also before its writer has said it was handed: whenever the
    // deadline comes, no call waits.
    for (int call = 0; call < 5; ++call) {
      answering.callHanded(HandlerSilenceWatch::Clock::now());
      answering.lineRead();
      const auto writeBegan = HandlerSilenceWatch::Clock::now();
      answering.lineRead();
      answering.callHanded(writeBegan);
    }
    std::this_thread::sleep_for(ShortLimit * 4);
  }
  EXPECT_EQ(told.load(), 0);
}

}  // namespace
}  // namespace vantrel::connect
