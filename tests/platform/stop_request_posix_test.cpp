// The bridge's requests to end on Linux: real signals, raised at this test process. Each test
// runs in a process of its own, which the handlers then stay installed in.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/stop_request.h"

namespace vantrel {
namespace {

TEST(StopRequest, ASignalIsNotedWithItsShellStatusAndTheFirstOneDecides) {
  catchStopRequests();
  EXPECT_EQ(stopRequested(), 0);
  // Any of these, uncaught, would end this process here.
  ASSERT_EQ(raise(SIGTERM), 0);
  ASSERT_EQ(raise(SIGINT), 0);
  ASSERT_EQ(raise(SIGHUP), 0);
  EXPECT_EQ(stopRequested(), 128 + SIGTERM);
}

TEST(StopRequest, AWriteToAPipeWithoutReaderFailsAndAsksToEnd) {
  catchStopRequests();
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  EXPECT_EQ(write(ends[1], "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  close(ends[1]);
  EXPECT_EQ(stopRequested(), 128 + SIGPIPE);
}

TEST(StopRequest, AHangupIgnoredByWhoStartedUsStaysIgnored) {
  ASSERT_NE(signal(SIGHUP, SIG_IGN), SIG_ERR);  // as nohup leaves it
  catchStopRequests();
  ASSERT_EQ(raise(SIGHUP), 0);
  EXPECT_EQ(stopRequested(), 0);
  ASSERT_EQ(raise(SIGINT), 0);
  EXPECT_EQ(stopRequested(), 128 + SIGINT);
}

}  // namespace
}  // namespace vantrel
