#include "bridge/poll_cycle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "channel/cycle_output.h"
#include "channel/settings.h"
#include "tests/support/host_double.h"
#include "tests/support/segment_image.h"

namespace vantrel::testing {
namespace {

using Calls = std::vector<std::string>;

const std::string OpenLock = "OpenMutexA(0x1F0001,0,MacromediaMutexOmega)";
const std::string Identify = "GetFileInformationByHandle(lock)";
const std::string WaitLock = "WaitForSingleObjectEx(lock,5000,1)";
const std::string OpenSegment = "OpenFileMappingA(0xF001F,0,MacromediaFMOmega)";
const std::string MapSegment = "MapViewOfFile(segment,0xF001F,0,0,0)";
const std::string Unmap = "UnmapViewOfFile(view)";
const std::string CloseSegment = "CloseHandle(segment)";
const std::string Release = "ReleaseMutex(lock)";
const std::string CloseLock = "CloseHandle(lock)";
const std::string Pause = "Sleep(10)";
const std::string BackoffHeld = "Sleep(100) [lock held]";
const std::string AskWhy = "GetLastError()";
const std::string ReadClock = "GetTickCount()";
const std::string LookUpLock = "GetNamedObjectIdentity(MacromediaMutexOmega)";

class PollCycleTest : public ::testing::Test {
 protected:
  // Runs one cycle, returning what it wrote; the result goes to lastResult.
  std::string cycle() {
    host().calls.clear();
    host().written.clear();
    lastResult = runCycle(host(), state, host());
    return host().written;
  }
  // Lists the movie, or the bridge as registered with this player, where the registry ends.
  void listPeer() { listAtEnd(PeerName); }
  void markRegistered() {
    state.registered = true;
    listAtEnd(OwnName);
  }
  void listAtEnd(std::string_view name) {
    std::size_t at = 0xA010;
    while (host().segment[at] != 0) {
      while (host().segment[at] != 0) ++at;
      ++at;
    }
    putText(host().segment, at, name);
    host().segment[at + name.size()] = 0;
  }
  void putInboundCall(const char* text = "hello") {
    putCall(host().segment, "localhost:toExe", "localhost", "swfSays", text, 1000);
  }
  std::uint32_t slotSize() { return getU32(host().segment, 12); }

  // A fresh double, and a fresh process state, for a case of a table.
  void reset(std::size_t segmentLength = 65536) {
    store.emplace(segmentLength);
    state = BridgeState{};
  }
  HostDouble& host() { return *store; }

  std::optional<HostDouble> store{std::in_place};
  BridgeState state;
  CycleResult lastResult = 12345;
};

TEST_F(PollCycleTest, OneCycleRegistersReceivesAndReplies) {
  listPeer();
  putInboundCall();
  host().clock = 777;
  const std::string output =
      "A022h: localhost:toExe (myself)\n"
      "Received: timestamp=1000 (current=777), size=48\n"
      "Message: hello\n"
      "Written: timestamp=777, size=57\n"
      "Message sent\n";
  EXPECT_EQ(cycle(), output);
  EXPECT_EQ(lastResult, CycleOk);
  EXPECT_EQ(host().calls, (Calls{OpenLock, Identify, WaitLock, OpenSegment, MapSegment,
                                 "GetTickCount()", "GetTickCount()", Unmap, CloseSegment, Release,
                                 CloseLock, "write(" + output + ")", Pause}));
  EXPECT_EQ(host().lockDepth, 0);
  EXPECT_TRUE(state.registered);
  EXPECT_FALSE(state.pendingReply);
  // The slot now holds the 57-byte reply with its text.
  EXPECT_EQ(slotSize(), 57u);
  EXPECT_EQ(std::string(host().segment.begin() + 61, host().segment.begin() + 73), "Ok from exe!");
}

TEST_F(PollCycleTest, AWaitThatDoesNotAcquireBacksOffWithoutTheLock) {
  struct Case {
    const char* what;
    bool lockExists;
    std::uint32_t wait;
    std::string output;
    Calls calls;
  };
  const Case cases[] = {
      {"abandoned: owned all the same, so given back",
       true,
       WaitAbandoned,
       "Wait abandoned\n",
       {OpenLock, Identify, WaitLock, Release, CloseLock, "write(Wait abandoned\n)", "Sleep(100)",
        Pause}},
      {"timed out",
       true,
       WaitTimeout,
       "Wait timeout\n",
       {OpenLock, Identify, WaitLock, CloseLock, "write(Wait timeout\n)", "Sleep(100)", Pause}},
      {"failed",
       true,
       WaitFailed,
       ".",
       {OpenLock, Identify, WaitLock, "GetLastError()", CloseLock, "write(.)", "Sleep(100)",
        Pause}},
      {"some other code",
       true,
       0x81,
       ".",
       {OpenLock, Identify, WaitLock, CloseLock, "write(.)", "Sleep(100)", Pause}},
      {"no player",
       false,
       WaitObject0,
       ".",
       {OpenLock, "GetLastError()", "WaitForSingleObjectEx(none,5000,1)", "write(.)", "Sleep(100)",
        Pause}},
  };
  for (const Case& c : cases) {
    reset();
    putInboundCall();
    const auto before = host().segment;
    host().lockExists = c.lockExists;
    host().waitResults = {c.wait};
    EXPECT_EQ(cycle(), c.output) << c.what;
    EXPECT_EQ(lastResult, CycleOk) << c.what;
    EXPECT_EQ(host().calls, c.calls) << c.what;
    EXPECT_EQ(host().lockDepth, 0) << c.what;
    EXPECT_EQ(host().segment, before) << c.what;
    EXPECT_FALSE(state.registered) << c.what;
  }
}

// A request to end cuts the wait short: nothing is owned, so there is nothing to give back or
// report, and no back-off or pause; the loop ends before another cycle. Neither the slot's
// call nor the state is touched.
TEST_F(PollCycleTest, AWaitCutShortByARequestToEndClosesTheLockAndNothingElse) {
  for (const bool registered : {false, true}) {
    reset();
    state.registered = registered;
    listPeer();
    putInboundCall();
    const auto before = host().segment;
    host().waitResults = {WaitIoCompletion};
    EXPECT_EQ(cycle(), "") << registered;
    EXPECT_EQ(lastResult, CycleOk) << registered;
    EXPECT_EQ(host().calls, (Calls{OpenLock, Identify, WaitLock, CloseLock})) << registered;
    EXPECT_EQ(host().lockDepth, 0) << registered;
    EXPECT_EQ(host().segment, before) << registered;
    EXPECT_EQ(state.registered, registered);
    EXPECT_FALSE(state.pendingReply) << registered;
  }
}

TEST_F(PollCycleTest, AFailedCloseAfterAFailedWaitIsNotAReasonToStop) {
  host().waitResults = {WaitTimeout};
  host().failCall("CloseHandle");
  EXPECT_EQ(cycle(), "Wait timeout\n");
  EXPECT_EQ(lastResult, CycleOk);
}

// A lock without its segment, met for the first time: a player that ended during the bridge's
// first wait for its lock (another participant held it) leaves its lock alive through the
// bridge's handle. Where the lock tells its identity, the name says so at once: no lock under it,
// or another, is a player that has gone, and the cycle backs off without a word. Where the name
// still holds the lock, or no identity is told (Windows), the second's grace applies as to a lock
// met before; the run ends only once the lock has stood without its segment for that second,
// with the failed mapping, every step released.
TEST_F(PollCycleTest, ALockFirstMetWithoutItsSegmentIsAPlayersEnd) {
  struct Case {
    const char* what;
    std::optional<ObjectIdentity> identity;
    bool nameTakenOver;
    std::optional<ObjectIdentity> underName;
    bool gone;
  };
  const ObjectIdentity held{0x2A, 1};
  const Case cases[] = {
      {"no identity told", std::nullopt, false, std::nullopt, false},
      {"the name still holds the lock", held, false, std::nullopt, false},
      {"no lock under the name", held, true, std::nullopt, true},
      {"another lock under the name", held, true, ObjectIdentity{0x2A, 2}, true},
  };
  for (const Case& c : cases) {
    reset();
    host().segmentExists = false;
    host().lockIdentity = c.identity;
    host().lockNameTakenOver = c.nameTakenOver;
    host().lockUnderName = c.underName;
    EXPECT_EQ(cycle(), "") << c.what;
    EXPECT_EQ(lastResult, CycleOk) << c.what;
    Calls calls{OpenLock, Identify, WaitLock, OpenSegment, AskWhy};
    if (c.identity) calls.push_back(LookUpLock);
    if (!c.gone) calls.push_back(ReadClock);
    calls.insert(calls.end(), {Release, CloseLock, "Sleep(100)", Pause});
    EXPECT_EQ(host().calls, calls) << c.what;
    EXPECT_EQ(host().lockDepth, 0) << c.what;
    int cycles = 1;
    while (lastResult == CycleOk && cycles < 20) {
      const std::string output = cycle();
      ++cycles;
      EXPECT_EQ(output, lastResult == CycleOk ? "" : "MapViewOfFile failed\n") << c.what;
    }
    if (c.gone) {
      EXPECT_EQ(lastResult, CycleOk) << c.what << ": a player's end never ends the run";
    } else {
      // Each grace cycle takes 110 ms: the eleventh is a second after the first.
      EXPECT_EQ(lastResult, ViewFailed) << c.what;
      EXPECT_EQ(cycles, 11) << c.what;
      EXPECT_EQ(host().calls.end()[-5], "MapViewOfFile(none,0xF001F,0,0,0)") << c.what;
    }
    EXPECT_EQ(host().lockDepth, 0) << c.what;
  }
}

TEST_F(PollCycleTest, EveryDetachStepRunsAndTheLastFailureDecides) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, int>> failures;  // operation, nth call in the cycle
    std::string output;
    CycleResult result;
  };
  const Case cases[] = {
      {"unmap", {{"UnmapViewOfFile", 1}}, "UnmapViewOfFile failed\n", UnmapFailed},
      {"segment close", {{"CloseHandle", 1}}, "CloseHandle failed\n", SegmentCloseFailed},
      {"release", {{"ReleaseMutex", 1}}, "ReleaseMutex failed\n", LockReleaseFailed},
      {"lock close", {{"CloseHandle", 2}}, "CloseHandle failed\n", LockCloseFailed},
      {"unmap, then release",
       {{"UnmapViewOfFile", 1}, {"ReleaseMutex", 1}},
       "UnmapViewOfFile failed\nReleaseMutex failed\n",
       LockReleaseFailed},
      {"release, then lock close",
       {{"ReleaseMutex", 1}, {"CloseHandle", 2}},
       "ReleaseMutex failed\nCloseHandle failed\n",
       LockCloseFailed},
      {"all four",
       {{"UnmapViewOfFile", 1}, {"CloseHandle", 1}, {"ReleaseMutex", 1}, {"CloseHandle", 2}},
       "UnmapViewOfFile failed\nCloseHandle failed\nReleaseMutex failed\nCloseHandle failed\n",
       LockCloseFailed},
      {"no view, then release",
       {{"MapViewOfFile", 1}, {"ReleaseMutex", 1}},
       "MapViewOfFile failed\nReleaseMutex failed\n",
       LockReleaseFailed},
  };
  for (const Case& c : cases) {
    reset();
    listPeer();
    markRegistered();
    for (const auto& [operation, nth] : c.failures) host().failCall(operation, nth);
    EXPECT_EQ(cycle(), c.output) << c.what;
    EXPECT_EQ(lastResult, c.result) << c.what;
    // Whatever failed, every detach step was still attempted, in order, then the cycle's one
    // write, then the pause (with the lock still held where the release failed).
    const bool mapped = c.failures.front().first != "MapViewOfFile";
    Calls detach =
        mapped ? Calls{Unmap, CloseSegment, Release, CloseLock} : Calls{Release, CloseLock};
    const Calls tail(host().calls.end() - static_cast<std::ptrdiff_t>(detach.size()) - 2,
                     host().calls.end() - 2);
    EXPECT_EQ(tail, detach) << c.what;
    EXPECT_EQ(host().calls.end()[-2].rfind("write(" + c.output + ")", 0), 0u) << c.what;
    EXPECT_EQ(host().calls.back().rfind(Pause, 0), 0u) << c.what;
  }
}

TEST_F(PollCycleTest, AnErrorInsideTheLockedRegionStillGivesTheLockBack) {
  listPeer();
  putInboundCall();
  host().onCall = [](const std::string& call) {
    if (call == "GetTickCount()") throw std::out_of_range("boom");
  };
  host().calls.clear();
  EXPECT_THROW(runCycle(host(), state, host()), std::out_of_range);
  EXPECT_EQ(host().lockDepth, 0);
  // Released before closed, then what was printed before the error written; no pause follows.
  const Calls tail(host().calls.end() - 3, host().calls.end());
  EXPECT_EQ(tail, (Calls{Release, CloseLock, "write(A022h: localhost:toExe (myself)\n)"}));
}

// Where the lock tells its identity (Linux), a new player is always another lock, and an entry
// removed while the same player runs is not added again. Where it tells none (Windows), a new
// player may have opened its predecessor's lock, still alive through a holder's handle, and made
// a new segment: the vanished entry is the only sign, and the name is listed again.
TEST_F(PollCycleTest, AVanishedEntryIsListedAgainOnlyWhereTheLockTellsNoIdentity) {
  for (const bool told : {true, false}) {
    reset();
    if (told) host().lockIdentity = ObjectIdentity{0x2A, 1};
    listPeer();
    EXPECT_EQ(cycle(), "A022h: localhost:toExe (myself)\n") << told;
    ASSERT_TRUE(state.registered);
    std::fill(host().segment.begin() + 0xA022, host().segment.begin() + 0xA032, 0);
    EXPECT_EQ(cycle(), told ? "" : "A022h: localhost:toExe (myself)\n") << told;
    EXPECT_EQ(host().segment[0xA022], told ? 0 : 'l') << told;
    EXPECT_TRUE(state.registered) << told;
    EXPECT_EQ(cycle(), "") << told << ": listed, so nothing more";
  }
}

TEST_F(PollCycleTest, ANewPlayerAfterTheLockWasGoneIsRegisteredWithAgain) {
  state.pendingReply = ReplyText;
  EXPECT_EQ(cycle(), "A010h: localhost:toExe (myself)\nRecipient not connected\n");

  host().lockExists = false;  // the player has ended
  EXPECT_EQ(cycle(), ".");
  EXPECT_FALSE(state.registered);
  EXPECT_TRUE(state.pendingReply) << "a pending reply outlives the player";

  // The new player's registry, in a new segment, lists its movie only.
  host().lockExists = true;
  std::fill(host().segment.begin(), host().segment.end(), 0);
  listPeer();
  host().clock = 0;
  EXPECT_EQ(cycle(),
            "A022h: localhost:toExe (myself)\nWritten: timestamp=0, size=57\nMessage sent\n");
  EXPECT_TRUE(state.registered);
}

// A killed player's objects replaced by a new player's at once: no cycle finds the lock absent,
// but the lock is another object, and its registry is new. Another identity tells; the same one
// is the player of before, whose vanished entry is not added again; with none at all (as on
// Windows) the vanished entry is what tells.
TEST_F(PollCycleTest, ALockThatIsAnotherObjectIsANewPlayerToRegisterWith) {
  struct Case {
    const char* what;
    std::optional<ObjectIdentity> before;
    std::optional<ObjectIdentity> after;
    std::string output;
  };
  const ObjectIdentity first{0x2A, 1001};
  const Case cases[] = {
      {"another inode", first, ObjectIdentity{0x2A, 1002}, "A022h: localhost:toExe (myself)\n"},
      {"another device", first, ObjectIdentity{0x2B, 1001}, "A022h: localhost:toExe (myself)\n"},
      {"the same object", first, first, ""},
      {"no identity told", std::nullopt, std::nullopt, "A022h: localhost:toExe (myself)\n"},
  };
  for (const Case& c : cases) {
    reset();
    host().lockIdentity = c.before;
    ASSERT_EQ(cycle(), "A010h: localhost:toExe (myself)\nRecipient not connected\n") << c.what;
    // The new player's registry, as a replaced segment holds it, lists its movie only.
    std::fill(host().segment.begin(), host().segment.end(), 0);
    listPeer();
    host().lockIdentity = c.after;
    EXPECT_EQ(cycle(), c.output) << c.what;
    EXPECT_EQ(host().calls.at(1), Identify) << c.what;
    EXPECT_TRUE(state.registered) << c.what;
    EXPECT_EQ(cycle(), "") << c.what << ": registered once, or not again";
  }
}

// The replacement can come while the lock is busy: the cycle that sees the new identity cannot
// register, and the next one that owns the lock does.
TEST_F(PollCycleTest, ANewLockSeenDuringABusyWaitIsRegisteredWithOnTheNextCycle) {
  host().lockIdentity = ObjectIdentity{0x2A, 1};
  ASSERT_EQ(cycle(), "A010h: localhost:toExe (myself)\nRecipient not connected\n");
  std::fill(host().segment.begin(), host().segment.end(), 0);
  listPeer();
  host().lockIdentity = ObjectIdentity{0x2A, 2};
  host().waitResults = {WaitTimeout};
  EXPECT_EQ(cycle(), "Wait timeout\n");
  EXPECT_FALSE(state.registered);
  EXPECT_EQ(cycle(), "A022h: localhost:toExe (myself)\n");
  EXPECT_TRUE(state.registered);
}

// Another user's objects: the lock shows as no player and the segment as a failed mapping, as
// before; the cycle only notes the meeting for the entry to tell, and notes it once, again only
// after a cycle that did not meet it. It asks why right after the open, before any other call.
TEST_F(PollCycleTest, AnotherUsersObjectIsNotedOncePerMeeting) {
  struct Step {
    bool lockExists;
    std::uint32_t lockError;
    std::string output;
    ForeignObject noted;
  };
  const Step steps[] = {
      {false, ErrorFileNotFound, ".", ForeignObject::None},  // no player at all
      {false, ErrorAccessDenied, ".", ForeignObject::Lock},  // another user's player comes
      {false, ErrorAccessDenied, ".", ForeignObject::None},  // ... and stays: told already
      {false, ErrorAccessDenied, ".", ForeignObject::None},
      {false, ErrorFileNotFound, ".", ForeignObject::None},  // it has gone
      {false, ErrorAccessDenied, ".", ForeignObject::Lock},  // another one: told again
      {true, ErrorFileNotFound, "A010h: localhost:toExe (myself)\nRecipient not connected\n",
       ForeignObject::None},                                 // a player of ours
      {false, ErrorAccessDenied, ".", ForeignObject::Lock},  // and again another user's
  };
  int number = 0;
  for (const Step& step : steps) {
    ++number;
    host().lockExists = step.lockExists;
    host().missingLockError = step.lockError;
    EXPECT_EQ(cycle(), step.output) << "step " << number;
    EXPECT_EQ(state.foreignNotice, step.noted) << "step " << number;
    state.foreignNotice = ForeignObject::None;  // as the entry does once it has told it
    EXPECT_EQ(host().calls.at(1), step.lockExists ? Identify : "GetLastError()")
        << "step " << number;
  }

  reset();
  host().segmentExists = false;
  host().missingSegmentError = ErrorAccessDenied;
  EXPECT_EQ(cycle(), "MapViewOfFile failed\n");
  EXPECT_EQ(lastResult, ViewFailed);
  EXPECT_EQ(state.foreignNotice, ForeignObject::Segment);
  EXPECT_EQ(host().calls.at(4), "GetLastError()");
  EXPECT_EQ(host().lockDepth, 0);
}

TEST_F(PollCycleTest, AWaitThatFailsWithTheLockThereIsNotAPlayerThatHasGone) {
  const std::uint32_t waits[] = {WaitTimeout, WaitAbandoned, WaitFailed};
  for (const std::uint32_t wait : waits) {
    reset();
    // Where the lock tells its identity, which alone keeps a cleared entry away.
    host().lockIdentity = ObjectIdentity{0x2A, 1};
    ASSERT_EQ(cycle(), "A010h: localhost:toExe (myself)\nRecipient not connected\n");
    host().waitResults = {wait};
    cycle();
    EXPECT_TRUE(state.registered) << "wait result " << wait;
    // Had it been forgotten, the cleared entry would come back now.
    std::fill(host().segment.begin() + 0xA010, host().segment.begin() + 0xA020, 0);
    EXPECT_EQ(cycle(), "Recipient not connected\n") << "wait result " << wait;
  }
}

TEST_F(PollCycleTest, AFailedReleaseAfterAnAbandonedWaitEndsTheRun) {
  host().waitResults = {WaitAbandoned};
  host().failCall("ReleaseMutex");
  EXPECT_EQ(cycle(), "Wait abandoned\nReleaseMutex failed\n");
  EXPECT_EQ(lastResult, LockReleaseFailed);
  EXPECT_EQ(host().calls, (Calls{OpenLock, Identify, WaitLock, Release, CloseLock,
                                 "write(Wait abandoned\nReleaseMutex failed\n) [lock held]",
                                 BackoffHeld, "Sleep(10) [lock held]"}));
}

TEST_F(PollCycleTest, AFullRegistryIsRetriedEveryCycleUntilThereIsRoom) {
  reset(0xA010 + 20);  // room for "localhost:fromExe" but not for our name after it
  listPeer();
  const Calls failedCycle{OpenLock,
                          Identify,
                          WaitLock,
                          OpenSegment,
                          MapSegment,
                          BackoffHeld,
                          Unmap,
                          CloseSegment,
                          Release,
                          CloseLock,
                          "write(Registering failed\n)",
                          Pause};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(cycle(), "Registering failed\n");
    EXPECT_EQ(host().calls, failedCycle);
    EXPECT_EQ(lastResult, CycleOk);
    EXPECT_FALSE(state.registered);
  }
  host().segment.resize(0xA010 + 64);
  EXPECT_EQ(cycle(), "A022h: localhost:toExe (myself)\n");
  EXPECT_TRUE(state.registered);
}

TEST_F(PollCycleTest, TheReplyWaitsForTheRecipientThenGoesOutOnce) {
  markRegistered();
  putInboundCall();
  EXPECT_EQ(cycle(),
            "Received: timestamp=1000 (current=0), size=48\nMessage: hello\n"
            "Recipient not connected\n");
  EXPECT_EQ(host().calls,
            (Calls{OpenLock, Identify, WaitLock, OpenSegment, MapSegment, "GetTickCount()",
                   BackoffHeld, Unmap, CloseSegment, Release, CloseLock,
                   "write(Received: timestamp=1000 (current=0), size=48\nMessage: hello\n"
                   "Recipient not connected\n)",
                   Pause}));
  EXPECT_EQ(slotSize(), 0u);  // acknowledged even though the reply cannot go yet
  EXPECT_EQ(state.pendingReply, ReplyText);

  // The acknowledged call still lies in the slot: it re-arms the same reply, silently.
  EXPECT_EQ(cycle(), "Recipient not connected\n");
  listPeer();
  EXPECT_EQ(cycle(), "Written: timestamp=220, size=57\nMessage sent\n");
  EXPECT_FALSE(state.pendingReply);
  // The reply is taken by the movie; nothing more goes out.
  putU32(host().segment, 12, 0);
  EXPECT_EQ(cycle(), "");
  EXPECT_EQ(cycle(), "");
}

TEST_F(PollCycleTest, ThePendingReplyWaitsForASlotTakenBySomeoneElse) {
  listPeer();
  markRegistered();
  state.pendingReply = ReplyText;
  putCall(host().segment, "localhost:other", "localhost", "swfSays", "not ours", 55);
  const auto foreign = host().segment;
  EXPECT_EQ(cycle(), "");
  EXPECT_EQ(cycle(), "");
  EXPECT_EQ(host().segment, foreign);
  EXPECT_EQ(state.pendingReply, ReplyText);

  putU32(host().segment, 12, 0);  // its receiver takes it
  EXPECT_EQ(cycle(), "Written: timestamp=20, size=57\nMessage sent\n");
}

TEST_F(PollCycleTest, CallsArrivingWhileAReplyWaitsShareThatReply) {
  markRegistered();
  putInboundCall("one");
  cycle();
  putInboundCall("two");
  EXPECT_EQ(cycle(),
            "Received: timestamp=1000 (current=110), size=46\nMessage: two\n"
            "Recipient not connected\n");
  listPeer();
  EXPECT_EQ(cycle(), "Written: timestamp=220, size=57\nMessage sent\n");
  putU32(host().segment, 12, 0);
  EXPECT_EQ(cycle(), "");
}

// The player's lock is never held while the bridge writes: in every path the cycle's one write
// comes after the lock's release and the close of its handle, and before the back-off and the
// pause. A reader that stops reading can then stall the bridge, never the player.
TEST_F(PollCycleTest, EachPathWritesOnceAfterGivingTheLockBackAndBeforeItsPauses) {
  struct Case {
    const char* what;
    std::function<void()> setUp;
    std::string output;
  };
  const Case cases[] = {
      {"call answered",
       [this] {
         listPeer();
         markRegistered();
         putInboundCall();
       },
       "Received: timestamp=1000 (current=0), size=48\nMessage: hello\n"
       "Written: timestamp=0, size=57\nMessage sent\n"},
      {"recipient missing", [this] { markRegistered(); }, "Recipient not connected\n"},
      {"registering failed",
       [this] {
         reset(0xA010 + 20);
         listPeer();
       },
       "Registering failed\n"},
      {"abandoned", [this] { host().waitResults = {WaitAbandoned}; }, "Wait abandoned\n"},
      {"timeout", [this] { host().waitResults = {WaitTimeout}; }, "Wait timeout\n"},
      {"no lock", [this] { host().lockExists = false; }, "."},
  };
  for (const Case& c : cases) {
    reset();
    c.setUp();
    EXPECT_EQ(cycle(), c.output) << c.what;
    const Calls& calls = host().calls;
    const auto write = std::find(calls.begin(), calls.end(), "write(" + c.output + ")");
    ASSERT_NE(write, calls.end()) << c.what;
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& call) { return call.rfind("write(", 0) == 0; }),
              1)
        << c.what;
    // Before it, the lock's last call: the close of its handle, or the wait where there was no
    // handle to close. After it, nothing but the pauses, taken without the lock.
    const std::string& before = write[-1];
    EXPECT_TRUE(before == CloseLock ||
                (!host().lockExists && before.rfind("WaitForSingleObjectEx(none", 0) == 0))
        << c.what << ": " << before;
    for (auto after = write + 1; after != calls.end(); ++after) {
      EXPECT_TRUE(*after == "Sleep(100)" || *after == Pause) << c.what << ": " << *after;
    }
    EXPECT_EQ(calls.back(), Pause) << c.what;
    EXPECT_EQ(host().lockDepth, 0) << c.what;
  }
}

TEST_F(PollCycleTest, ACycleThatPrintsNothingWritesNothing) {
  listPeer();
  markRegistered();
  EXPECT_EQ(cycle(), "");
  EXPECT_EQ(host().calls, (Calls{OpenLock, Identify, WaitLock, OpenSegment, MapSegment, Unmap,
                                 CloseSegment, Release, CloseLock, Pause}));
}

// The most a cycle can print: the registration, a call with the widest numbers and the longest
// text, the reply, and every detach step failing. It fits the cycle's buffer whole.
TEST_F(PollCycleTest, TheLongestOutputOfACycleFitsItsBuffer) {
  listPeer();
  const std::string text(255, 't');
  putInboundCall(text.c_str());
  putU32(host().segment, 8, 0x80000000u);
  putU32(host().segment, 12, 0x80000000u);
  host().clock = 0x80000000u;
  host().failCall("UnmapViewOfFile");
  host().failCall("ReleaseMutex");
  host().failCall("CloseHandle", 1);
  host().failCall("CloseHandle", 2);
  const std::string expected =
      "A022h: localhost:toExe (myself)\n"
      "Received: timestamp=-2147483648 (current=-2147483648), size=-2147483648\n"
      "Message: " +
      text +
      "\n"
      "Written: timestamp=-2147483648, size=57\n"
      "Message sent\n"
      "UnmapViewOfFile failed\nCloseHandle failed\nReleaseMutex failed\nCloseHandle failed\n";
  EXPECT_EQ(cycle(), expected);
  EXPECT_EQ(expected.size(), 503u);  // the bound the buffer's size is reckoned from
  EXPECT_LE(expected.size(), CycleOutput::Capacity / 2);
}

// Output that cannot be written is dropped; the cycle goes on and the next one writes its own.
TEST_F(PollCycleTest, AFailedWriteIsDroppedAndTheNextCycleWritesItsOwn) {
  host().failCall("write");
  EXPECT_EQ(cycle(), "");
  EXPECT_EQ(lastResult, CycleOk);
  EXPECT_TRUE(state.registered);
  EXPECT_EQ(cycle(), "Recipient not connected\n");
}

// --- a player's end during the wait, and the lock that stands without its segment -----------

// A lock met before that the bridge owns with no segment under the name: the player has gone
// while the bridge waited, its lock alive only through the bridge's handle. The cycle prints
// nothing, gives the lock back and backs off without it; the series ends with whatever the
// next cycles find. Only a second of such cycles ends the run, with the documented line.
TEST_F(PollCycleTest, ALockMetBeforeWithoutItsSegmentEndsTheRunOnlyASecondLater) {
  // The first cycle of the series reads the clock once; each later one also before its wait.
  const Calls firstGraceCycle{OpenLock,  Identify, WaitLock,  OpenSegment,  AskWhy,
                              ReadClock, Release,  CloseLock, "Sleep(100)", Pause};
  const Calls graceCycle{OpenLock,  Identify, ReadClock, WaitLock,     OpenSegment, AskWhy,
                         ReadClock, Release,  CloseLock, "Sleep(100)", Pause};
  ASSERT_EQ(cycle(), "A010h: localhost:toExe (myself)\nRecipient not connected\n");
  host().segmentExists = false;
  const std::uint32_t goneAt = host().clock;
  int graceCycles = 0;
  for (;;) {
    const std::string output = cycle();
    if (lastResult != CycleOk) {
      EXPECT_EQ(output, "MapViewOfFile failed\n");
      break;
    }
    ++graceCycles;
    EXPECT_EQ(output, "") << "cycle " << graceCycles;
    EXPECT_EQ(host().calls, graceCycles == 1 ? firstGraceCycle : graceCycle)
        << "cycle " << graceCycles;
    EXPECT_EQ(host().lockDepth, 0);
    ASSERT_LT(graceCycles, 20) << "the lock without its segment never ended the run";
  }
  EXPECT_EQ(lastResult, ViewFailed);
  // The ending cycle reads the clock too, and then fails as a missing segment always did.
  EXPECT_EQ(host().calls, (Calls{OpenLock, Identify, ReadClock, WaitLock, OpenSegment, AskWhy,
                                 ReadClock, "MapViewOfFile(none,0xF001F,0,0,0)", Release, CloseLock,
                                 "write(MapViewOfFile failed\n)", Pause}));
  // Each grace cycle takes 110 ms: the tenth after the segment went is a second on.
  EXPECT_EQ(graceCycles, 10);
  EXPECT_GE(host().clock - goneAt - CyclePauseMs, SegmentGraceMs);
  EXPECT_EQ(host().lockDepth, 0);
}

// The second counts only the time the lock was seen without its segment, not a wait for it
// that another participant made long: whoever owned the lock meanwhile may have been a new
// player, who on Windows opens the lock that still lives (no identity tells it) and can end
// again within that wait. However long a wait in the series, and wherever it comes, the run ends
// at the same cycle as without it, with the failed mapping.
TEST_F(PollCycleTest, ALongWaitInTheSeriesDoesNotCountTowardsTheSecond) {
  for (const int longAt : {2, 5, 10}) {
    reset();
    ASSERT_EQ(cycle(), "A010h: localhost:toExe (myself)\nRecipient not connected\n");
    host().segmentExists = false;
    int cycles = 0;
    std::string output;
    while (lastResult == CycleOk && cycles < 20) {
      ++cycles;
      host().onCall = [&](const std::string& call) {
        if (cycles == longAt && call == WaitLock) host().clock += 1500;
      };
      output = cycle();
      host().onCall = nullptr;
      if (lastResult == CycleOk) {
        EXPECT_EQ(output, "") << "long wait at " << longAt << ", cycle " << cycles;
      }
    }
    EXPECT_EQ(lastResult, ViewFailed) << "long wait at " << longAt;
    EXPECT_EQ(output, "MapViewOfFile failed\n") << "long wait at " << longAt;
    // Each cycle without it takes 110 ms besides the wait: the eleventh is a second after the
    // first, as when nobody else holds the lock.
    EXPECT_EQ(cycles, 11) << "long wait at " << longAt;
    EXPECT_EQ(host().lockDepth, 0) << "long wait at " << longAt;
  }
}

// Whatever comes between breaks the series: no lock (the player has gone: a dot), a segment
// again, a wait that did not own the lock, another lock object with its segment (a new player).
// The second is counted afresh from the next cycle without the segment, also for a lock met
// again after a cycle without any.
TEST_F(PollCycleTest, AnyOtherCycleBetweenStartsTheSecondAfresh) {
  struct Case {
    const char* what;
    std::function<void()> between;
    std::string output;
    bool clearRegistry;
  };
  const Case cases[] = {
      {"no lock", [this] { host().lockExists = false; }, ".", false},
      {"the segment back", [this] { host().segmentExists = true; }, "Recipient not connected\n",
       true},
      {"a busy lock", [this] { host().waitResults = {WaitTimeout}; }, "Wait timeout\n", true},
      {"another lock object with its segment",
       [this] {
         host().lockIdentity = ObjectIdentity{0x2A, 2};
         host().segmentExists = true;
       },
       "A010h: localhost:toExe (myself)\nRecipient not connected\n", true},
  };
  for (const Case& c : cases) {
    reset();
    host().lockIdentity = ObjectIdentity{0x2A, 1};
    ASSERT_EQ(cycle(), "A010h: localhost:toExe (myself)\nRecipient not connected\n") << c.what;
    if (c.clearRegistry) std::fill(host().segment.begin(), host().segment.end(), 0);
    host().segmentExists = false;
    for (int i = 0; i < 8; ++i) ASSERT_EQ(cycle(), "") << c.what;  // 880 ms without it
    c.between();
    EXPECT_EQ(cycle(), c.output) << c.what;
    EXPECT_EQ(lastResult, CycleOk) << c.what;
    host().lockExists = true;
    host().segmentExists = false;
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(cycle(), "") << c.what << ": the second counts anew, cycle " << i;
      EXPECT_EQ(lastResult, CycleOk) << c.what;
    }
    EXPECT_EQ(cycle(), "MapViewOfFile failed\n") << c.what;
  }
}

// Only a segment that is not there gets the second. One that is there but another user's, or
// that cannot be opened or mapped for the system's own reason, ends the run at once, as a
// failed mapping, also under a lock met before.
TEST_F(PollCycleTest, ASegmentThatIsThereButUnusableEndsTheRunAtOnce) {
  const std::uint32_t tooManyFiles = ErrnoError | 24;
  struct Case {
    const char* what;
    std::function<void()> setUp;
    std::optional<ObjectFailure> named;
  };
  const Case cases[] = {
      {"another user's",
       [this] {
         host().segmentExists = false;
         host().missingSegmentError = ErrorAccessDenied;
       },
       std::nullopt},
      {"no descriptor left to open it",
       [&] { host().failCall("OpenFileMappingA", 1, tooManyFiles); },
       ObjectFailure{ForeignObject::Segment, false, tooManyFiles}},
      {"no memory to map it", [this] { host().failCall("MapViewOfFile", 1, ErrnoError | 12); },
       ObjectFailure{ForeignObject::Segment, true, ErrnoError | 12}},
  };
  for (const Case& c : cases) {
    reset();
    ASSERT_EQ(cycle(), "A010h: localhost:toExe (myself)\nRecipient not connected\n") << c.what;
    c.setUp();
    EXPECT_EQ(cycle(), "MapViewOfFile failed\n") << c.what;
    EXPECT_EQ(lastResult, ViewFailed) << c.what;
    EXPECT_EQ(std::count(host().calls.begin(), host().calls.end(), ReadClock), 0) << c.what;
    EXPECT_EQ(host().lockDepth, 0) << c.what;
    EXPECT_EQ(state.failureNotice, c.named.value_or(ObjectFailure{})) << c.what;
  }
}

// Linux: a player replacing a killed one renames its segment and then its lock over the old
// ones while it holds the old lock, and gives that back only then. A cycle that got the old
// lock then finds another object under the lock's name, or none yet: the segment it opened is
// the new player's, not under the lock it holds. It touches nothing of it, says nothing, and
// takes the new player as new: the next cycle registers with it.
TEST_F(PollCycleTest, ASegmentOpenedUnderALockNoLongerNamedIsLeftAlone) {
  struct Case {
    const char* what;
    std::optional<ObjectIdentity> underName;
  };
  const Case cases[] = {
      {"another lock under the name", ObjectIdentity{0x2A, 2}},
      {"no lock under the name yet", std::nullopt},
  };
  for (const Case& c : cases) {
    reset();
    host().lockIdentity = ObjectIdentity{0x2A, 1};
    ASSERT_EQ(cycle(), "A010h: localhost:toExe (myself)\nRecipient not connected\n") << c.what;
    ASSERT_TRUE(state.registered);
    // The new player's segment, with its movie listening and a call for the bridge.
    std::fill(host().segment.begin(), host().segment.end(), 0);
    listPeer();
    putInboundCall();
    const auto before = host().segment;
    host().lockNameTakenOver = true;
    host().lockUnderName = c.underName;
    EXPECT_EQ(cycle(), "") << c.what;
    EXPECT_EQ(lastResult, CycleOk) << c.what;
    EXPECT_EQ(host().calls, (Calls{OpenLock, Identify, WaitLock, OpenSegment, LookUpLock,
                                   CloseSegment, Release, CloseLock, Pause}))
        << c.what;
    EXPECT_EQ(host().segment, before) << c.what;
    EXPECT_FALSE(state.registered) << c.what;
    EXPECT_EQ(host().lockDepth, 0) << c.what;

    // The next cycle opens the new lock, and the name stands for it.
    host().lockIdentity = ObjectIdentity{0x2A, 2};
    host().lockNameTakenOver = false;
    const std::string now = std::to_string(host().clock);
    EXPECT_EQ(cycle(), "A022h: localhost:toExe (myself)\nReceived: timestamp=1000 (current=" + now +
                           "), size=48\nMessage: hello\nWritten: timestamp=" + now +
                           ", size=57\nMessage sent\n")
        << c.what;
    EXPECT_TRUE(state.registered) << c.what;
    EXPECT_EQ(host().calls.at(4), LookUpLock) << c.what;
  }
}

// The lock's name is looked up once per cycle that opened the segment, and only where the
// platform tells identities: without one (Windows) a cycle's calls stay as they always were.
TEST_F(PollCycleTest, TheLocksNameIsLookedUpOnlyWhereIdentitiesAreTold) {
  for (const bool told : {false, true}) {
    reset();
    if (told) host().lockIdentity = ObjectIdentity{0x2A, 1};
    listPeer();
    markRegistered();
    EXPECT_EQ(cycle(), "") << told;
    EXPECT_EQ(std::count(host().calls.begin(), host().calls.end(), LookUpLock), told ? 1 : 0)
        << told;
  }
}

// A lock that cannot be opened for the system's own reason (no descriptor left, no memory to
// map its mutex) is still no player: a dot, as before. But the reason is noted, once per
// change, never taken for a lock that is not there nor for another user's.
TEST_F(PollCycleTest, ALockThatCannotBeOpenedIsNamedOncePerChangeOfReason) {
  const std::uint32_t tooManyFiles = ErrnoError | 24;
  const std::uint32_t noMemory = ErrnoError | 12;
  struct Step {
    std::optional<std::uint32_t> failure;  // the open's error; none: the lock opens
    ObjectFailure noted;
  };
  const ObjectFailure files{ForeignObject::Lock, false, tooManyFiles};
  const ObjectFailure memory{ForeignObject::Lock, false, noMemory};
  const Step steps[] = {
      {tooManyFiles, files},    // told
      {tooManyFiles, {}},       // and not again
      {noMemory, memory},       // another reason: told
      {std::nullopt, {}},       // the lock opens
      {noMemory, memory},       // the same reason after a change: told again
      {ErrorFileNotFound, {}},  // not there: only a dot
      {ErrorAccessDenied, {}},  // another user's: the other notice
  };
  int number = 0;
  for (const Step& step : steps) {
    ++number;
    if (step.failure) host().failCall("OpenMutexA", 1, *step.failure);
    const std::string output = cycle();
    if (step.failure) {
      EXPECT_EQ(output, ".") << "step " << number;
      EXPECT_EQ(host().calls.at(1), AskWhy) << "step " << number;
    }
    EXPECT_EQ(lastResult, CycleOk) << "step " << number;
    EXPECT_EQ(state.failureNotice, step.noted) << "step " << number;
    state.failureNotice = ObjectFailure{};  // as the entry does once it has told it
  }
  EXPECT_EQ(state.foreignNotice, ForeignObject::Lock);
}

// A lock that opens but cannot be taken (on Linux a robust mutex left unrecoverable, or bytes
// that are no usable mutex: the wait fails, neither owned nor timed out) is no player either: a
// dot and the back-off, cycle after cycle, polling on. Its reason is noted once, as for a lock
// that cannot be opened, and again only after a cycle that took the lock.
TEST_F(PollCycleTest, ALockThatCannotBeTakenIsNamedOnceAndPollingGoesOn) {
  const std::uint32_t unrecoverable = ErrnoError | 131;
  const ObjectFailure noted{ForeignObject::Lock, false, unrecoverable, /*taking=*/true};
  listPeer();
  markRegistered();
  for (int round = 0; round < 2; ++round) {
    for (int number = 1; number <= 3; ++number) {
      host().failCall("WaitForSingleObjectEx", 1, unrecoverable);
      EXPECT_EQ(cycle(), ".") << round << " " << number;
      EXPECT_EQ(lastResult, CycleOk);
      EXPECT_EQ(host().lockDepth, 0);
      EXPECT_EQ(std::count(host().calls.begin(), host().calls.end(), "Sleep(100)"), 1);
      EXPECT_EQ(state.failureNotice, number == 1 ? noted : ObjectFailure{}) << number;
      state.failureNotice = ObjectFailure{};  // as the entry does once it has told it
    }
    EXPECT_EQ(cycle(), "") << "the lock taken again";
  }
}

}  // namespace
}  // namespace vantrel::testing
