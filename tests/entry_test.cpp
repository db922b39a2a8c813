/*
 * Runs runBridge to its end against a HostDouble and checks the exit status, along with output and
 * lock depth where they matter. Each test first arranges a failure, through onCall or failCall,
 * because a failing cycle is what ends the run. The status leaves the capturedStdout callable
 * through a captured variable.
 */
#include "bridge/entry.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "bridge/cycle_result.h"
#include "tests/host_double.h"
#include "tests/segment_image.h"

namespace vantrel::testing {
namespace {

TEST(RunBridge, PrintsTheBannerAndRunsCyclesUntilOneFails) {
  HostDouble host;
  putRegistry(host.segment, {"localhost:fromExe"});
  // Three good cycles, then the segment is gone.
  int maps = 0;
  host.onCall = [&](const std::string& call) {
    // Only OpenFileMappingA calls are counted, so the fourth open removes the segment.
    if (call.rfind("OpenFileMappingA", 0) == 0 && ++maps == 4) host.segmentExists = false;
  };
  int status = 0;
  EXPECT_EQ(capturedStdout([&] { status = runBridge(host); }),
            "Start vantrel\nA022h: localhost:toExe (myself)\nMapViewOfFile failed\n");
  EXPECT_EQ(status, ViewFailed);
  EXPECT_EQ(maps, 4);
  EXPECT_EQ(host.lockDepth, 0);
}

TEST(RunBridge, ADetachFailureEndsTheRunWithItsResult) {
  HostDouble host;
  host.failCall("ReleaseMutex", 2);
  int status = 0;
  capturedStdout([&] { status = runBridge(host); });
  EXPECT_EQ(status, LockReleaseFailed);
}

TEST(RunBridge, AnErrorIsReportedOnStandardErrorWithItsOwnStatus) {
  HostDouble host;
  host.onCall = [](const std::string& call) {
    if (call.rfind("MapViewOfFile", 0) == 0) throw std::out_of_range("bad offset");
  };
  int status = 0;
  ::testing::internal::CaptureStderr();
  const std::string out = capturedStdout([&] { status = runBridge(host); });
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "vantrel: bad offset\n");
  EXPECT_EQ(out, "Start vantrel\n");
  EXPECT_EQ(status, InternalErrorExit);
  // The exception left a host call in mid-cycle, yet the lock must have been given back.
  EXPECT_EQ(host.lockDepth, 0);
}

}  // namespace
}  // namespace vantrel::testing
