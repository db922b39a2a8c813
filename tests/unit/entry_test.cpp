#include "bridge/entry.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "channel/settings.h"
#include "platform/exit_status.h"
#include "platform/foreign_object.h"
#include "tests/support/host_double.h"
#include "tests/support/segment_image.h"

namespace vantrel::testing {
namespace {

const StopRequest NoStop = [] { return 0; };

TEST(RunBridge, PrintsTheBannerAndRunsCyclesUntilOneFails) {
  HostDouble host;
  putRegistry(host.segment, {"localhost:fromExe"});
  // Three good cycles, then the segment is gone while the lock stays: the run ends once the
  // lock has stood without it for a second, each cycle of that second printing nothing.
  int maps = 0;
  std::uint32_t goneAt = 0;
  std::uint32_t lastOpen = 0;
  host.onCall = [&](const std::string& call) {
    if (call.rfind("OpenFileMappingA", 0) != 0) return;
    lastOpen = host.clock;
    if (++maps == 4) {
      host.segmentExists = false;
      goneAt = host.clock;
    }
  };
  int status = 0;
  status = runBridge(host, host, NoStop);
  EXPECT_EQ(host.written, "Start vantrel\nA022h: localhost:toExe (myself)\nMapViewOfFile failed\n");
  EXPECT_EQ(status, ViewFailed);
  EXPECT_GE(lastOpen - goneAt, SegmentGraceMs);
  EXPECT_LT(lastOpen - goneAt, SegmentGraceMs + BackoffMs + CyclePauseMs);
  EXPECT_EQ(host.lockDepth, 0);
}

TEST(RunBridge, ADetachFailureEndsTheRunWithItsResult) {
  HostDouble host;
  host.failCall("ReleaseMutex", 2);
  int status = 0;
  status = runBridge(host, host, NoStop);
  EXPECT_EQ(status, LockReleaseFailed);
}

TEST(RunBridge, AnErrorIsReportedOnStandardErrorWithItsOwnStatus) {
  HostDouble host;
  host.onCall = [](const std::string& call) {
    if (call.rfind("MapViewOfFile", 0) == 0) throw std::out_of_range("bad offset");
  };
  int status = 0;
  ::testing::internal::CaptureStderr();
  status = runBridge(host, host, NoStop);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "vantrel: bad offset\n");
  EXPECT_EQ(host.written, "Start vantrel\n");
  EXPECT_EQ(status, InternalErrorExit);
  EXPECT_EQ(host.lockDepth, 0);
}

TEST(RunBridge, AFailedReleaseAfterAnAbandonedWaitEndsTheRun) {
  HostDouble host;
  putRegistry(host.segment, {"localhost:fromExe"});
  host.waitResults = {WaitObject0, WaitAbandoned};
  host.failCall("ReleaseMutex", 2);
  int status = 0;
  status = runBridge(host, host, NoStop);
  EXPECT_EQ(
      host.written,
      "Start vantrel\nA022h: localhost:toExe (myself)\nWait abandoned\nReleaseMutex failed\n");
  EXPECT_EQ(status, LockReleaseFailed);
}

// Another user's lock: dots on standard output as for no player, and one line on standard error
// for each meeting.
TEST(RunBridge, AnotherUsersLockIsToldOnceOnStandardError) {
  HostDouble host;
  host.lockExists = false;
  host.missingLockError = ErrorAccessDenied;
  int cycles = 0;
  host.onCall = [&](const std::string& call) {
    if (call.rfind("OpenMutexA", 0) != 0) return;
    ++cycles;
    if (cycles == 4) host.missingLockError = ErrorFileNotFound;  // that player has gone
    if (cycles == 6) host.missingLockError = ErrorAccessDenied;  // another one
  };
  ::testing::internal::CaptureStderr();
  int status = 0;
  status = runBridge(host, host, [&] { return cycles == 8 ? 143 : 0; });
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(host.written, "Start vantrel\n........");
  const std::string line = "vantrel: " + foreignObjectReason(ForeignObject::Lock) +
                           "; waiting for a player of this user\n";
  EXPECT_EQ(err, line + line);
  EXPECT_NE(line.find(LockName), std::string::npos) << line;
  EXPECT_EQ(status, 143);
}

// A request to end, arriving at one point of a cycle: that cycle runs to its end, with its
// locked region, release and close, and no other cycle starts.
TEST(RunBridge, ARequestToEndIsTakenOnlyBetweenCycles) {
  const std::vector<std::string> wholeCycle{"write(Start vantrel\n)",
                                            "OpenMutexA(0x1F0001,0,MacromediaMutexOmega)",
                                            "GetFileInformationByHandle(lock)",
                                            "WaitForSingleObjectEx(lock,5000,1)",
                                            "OpenFileMappingA(0xF001F,0,MacromediaFMOmega)",
                                            "MapViewOfFile(segment,0xF001F,0,0,0)",
                                            "Sleep(100) [lock held]",
                                            "UnmapViewOfFile(view)",
                                            "CloseHandle(segment)",
                                            "ReleaseMutex(lock)",
                                            "CloseHandle(lock)",
                                            "write(A010h: localhost:toExe (myself)\n"
                                            "Recipient not connected\n)",
                                            "Sleep(10)"};
  // Before the wait, during the back-off that holds the lock, during the pause.
  const char* const points[] = {"OpenMutexA", "Sleep(100) [lock held]", "Sleep(10)"};
  for (const std::string point : points) {
    HostDouble host;
    // An empty registry: the movie does not listen yet, and every cycle backs off.
    bool requested = false;
    host.onCall = [&](const std::string& call) {
      if (call.rfind(point, 0) == 0) requested = true;
    };
    int status = 0;
    status = runBridge(host, host, [&] { return requested ? 130 : 0; });
    EXPECT_EQ(host.written,
              "Start vantrel\nA010h: localhost:toExe (myself)\nRecipient not connected\n")
        << point;
    EXPECT_EQ(status, 130) << point;
    EXPECT_EQ(host.calls, wholeCycle) << point;
    EXPECT_EQ(host.lockDepth, 0) << point;
  }
}

// A request while the cycle waits for a busy lock cuts the wait short: no "Wait timeout", no
// locked region, no back-off; the run ends with the request's status as soon as the wait does.
TEST(RunBridge, ARequestDuringTheLockWaitEndsTheRunWithoutAnotherStep) {
  HostDouble host;
  putRegistry(host.segment, {"localhost:fromExe"});
  host.waitResults = {WaitObject0, WaitIoCompletion};
  bool requested = false;
  int waits = 0;
  host.onCall = [&](const std::string& call) {
    if (call.rfind("WaitForSingleObjectEx", 0) == 0 && ++waits == 2) requested = true;
  };
  int status = 0;
  status = runBridge(host, host, [&] { return requested ? 143 : 0; });
  EXPECT_EQ(host.written, "Start vantrel\nA022h: localhost:toExe (myself)\n");
  EXPECT_EQ(status, 143);
  const std::vector<std::string> lastCycle(host.calls.end() - 4, host.calls.end());
  EXPECT_EQ(lastCycle,
            (std::vector<std::string>{"OpenMutexA(0x1F0001,0,MacromediaMutexOmega)",
                                      "GetFileInformationByHandle(lock)",
                                      "WaitForSingleObjectEx(lock,5000,1)", "CloseHandle(lock)"}));
  EXPECT_EQ(waits, 2);
  EXPECT_EQ(host.lockDepth, 0);
}

// A lock that cannot be opened for the system's own reason: dots as for no player, and one line
// on standard error naming the lock and the reason, again only when the reason changes. A
// segment that cannot be mapped is named the same way, and ends the run at once.
TEST(RunBridge, AnOpenThatFailsForTheSystemsReasonIsNamedOncePerChange) {
  const std::uint32_t tooManyFiles = ErrnoError | 24;
  const std::uint32_t noMemory = ErrnoError | 12;
  HostDouble host;
  putRegistry(host.segment, {"localhost:fromExe"});
  int opens = 0;
  host.onCall = [&](const std::string& call) {
    if (call.rfind("OpenMutexA", 0) != 0) return;
    ++opens;
    // Three cycles without a descriptor, one without memory, then the lock opens and its
    // segment cannot be mapped.
    if (opens < 4) host.failCall("OpenMutexA", 0, tooManyFiles);
    if (opens == 4) host.failCall("OpenMutexA", 0, noMemory);
    if (opens == 5) host.failCall("MapViewOfFile", 1, noMemory);
  };
  ::testing::internal::CaptureStderr();
  const int status = runBridge(host, host, NoStop);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(host.written, "Start vantrel\n....MapViewOfFile failed\n");
  EXPECT_EQ(status, ViewFailed);
  const std::string lockLine =
      "vantrel: " + objectFailureReason(ForeignObject::Lock, false, tooManyFiles) + "\n";
  EXPECT_EQ(err,
            lockLine + "vantrel: " + objectFailureReason(ForeignObject::Lock, false, noMemory) +
                "\n" + "vantrel: " + objectFailureReason(ForeignObject::Segment, true, noMemory) +
                "\n");
  EXPECT_EQ(lockLine.rfind("vantrel: cannot open the player's lock ", 0), 0u) << lockLine;
  EXPECT_NE(lockLine.find(LockName), std::string::npos) << lockLine;
}

}  // namespace
}  // namespace vantrel::testing
