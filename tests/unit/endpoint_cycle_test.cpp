#include "library/endpoint_cycle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "channel/settings.h"
#include "channel/slot_decoder.h"
#include "library/endpoint_control.h"
#include "platform/exit_status.h"
#include "platform/foreign_object.h"
#include "platform/name_mark.h"
#include "tests/support/case_trace.h"
#include "tests/support/host_double.h"
#include "tests/support/segment_image.h"
#include "vantrel/endpoint.h"

namespace vantrel::testing {
namespace {

using Calls = std::vector<std::string>;

const std::string OpenLock = "OpenMutexA(0x1F0001,0,MacromediaMutexOmega)";
const std::string Identify = "GetFileInformationByHandle(lock)";
const std::string WaitSlice = "WaitForSingleObject(lock,20)";
const std::string OpenSegment = "OpenFileMappingA(0xF001F,0,MacromediaFMOmega)";
const std::string LookUpLock = "GetNamedObjectIdentity(MacromediaMutexOmega)";
const std::string MapSegment = "MapViewOfFile(segment,0xF001F,0,0,0)";
const std::string Unmap = "UnmapViewOfFile(view)";
const std::string CloseSegment = "CloseHandle(segment)";
const std::string Release = "ReleaseMutex(lock)";
const std::string CloseLock = "CloseHandle(lock)";
const std::string Tick = "GetTickCount()";
const std::string Pause = "pause(10)";
const std::string BackOff = "backOff(100)";

// The endpoint's side of the cycle: pauses and back-offs are recorded into the host double's
// calls, with the lock's state, and move its clock; sends and a stop request are set by a test.
class ControlDouble final : public CycleControl {
 public:
  // Keeps a reference to the host double, which therefore has to outlive it; the fixture's member
  // order and reset() see to that.
  explicit ControlDouble(HostDouble& host) : host_(host) {}

  // Hands a send over now, on the double's clock.
  std::uint64_t send(std::string to, std::string method, std::string text,
                     std::uint64_t player = 0) {
    sends.push_back(QueuedSend{++lastId_, std::move(to), std::move(method), std::move(text),
                               host_.clock, player});
    return lastId_;
  }

  int stopStatus() override {
    ++stopLooks;
    return stopAfterLooks >= 0 && stopLooks > stopAfterLooks ? stopWith : 0;
  }
  std::deque<QueuedSend> takeSends() override {
    std::deque<QueuedSend> taken;
    taken.swap(sends);
    if (afterTake) afterTake();
    return taken;
  }
  void sendsLeftQueue(std::size_t count) override { leftQueue += count; }
  bool callsHeld() override { return held; }
  void backOff(std::uint32_t milliseconds) override { wait("backOff", milliseconds); }
  void pause(std::uint32_t milliseconds) override { wait("pause", milliseconds); }

  std::deque<QueuedSend> sends;
  int stopLooks = 0;
  int stopAfterLooks = -1;  // a stop request once this many looks have found none
  int stopWith = 130;
  bool held = false;
  std::size_t leftQueue = 0;
  std::function<void()> afterTake;  // runs as each takeSends() has taken the sends

 private:
  void wait(const char* what, std::uint32_t milliseconds) {
    // Nothing sleeps here: the wait is written into the trace and the clock jumps ahead, so time
    // limits pass at once. The "[lock held]" suffix makes a wait under the player's lock visible,
    // and also makes the entry differ from the plain Pause and BackOff strings.
    host_.calls.push_back(std::string(what) + "(" + std::to_string(milliseconds) + ")" +
                          (host_.lockDepth > 0 ? " [lock held]" : ""));
    host_.clock += milliseconds;
  }

  HostDouble& host_;
  std::uint64_t lastId_ = 0;
};

std::string kindName(EventKind kind) {
  switch (kind) {
    case EventKind::Listening:
      return "Listening";
    case EventKind::NoPlayer:
      return "NoPlayer";
    case EventKind::PlayerGone:
      return "PlayerGone";
    case EventKind::RegistryFull:
      return "RegistryFull";
    case EventKind::Call:
      return "Call";
    case EventKind::Ignored:
      return "Ignored";
    case EventKind::Sent:
      return "Sent";
    case EventKind::Unsent:
      return "Unsent";
    case EventKind::Notice:
      return "Notice";
    case EventKind::Taken:
      return "Taken";
  }
  return "?";
}

std::vector<std::string> kindsOf(const std::vector<Event>& events) {
  std::vector<std::string> names;
  for (const Event& event : events) names.push_back(kindName(event.kind));
  return names;
}

class EndpointCycleTest : public ::testing::Test {
 protected:
  EndpointCycleTest() {
    options.name = "app:inbox";
    linuxLike();
  }
  // The cycle's cases are Linux's, where a lock tells its identity.
  void linuxLike() { store->lockIdentity = ObjectIdentity{0x2A, 1}; }

  // Runs one cycle; its events go to events, each also recorded into the calls as it is handed
  // out, and its status to lastStatus.
  std::vector<Event> cycle() {
    host().calls.clear();
    // The lock under the name: the one the cycle opens, unless a test has set another, or none.
    host().lockNameTakenOver = nameIdentity != host().lockIdentity;
    host().lockUnderName = nameIdentity;
    if (!cycle_) cycle_.emplace(host(), control(), options);
    std::vector<Event> events;
    lastStatus = cycle_->runOnce([&](const Event& event) {
      host().calls.push_back("event(" + kindName(event.kind) + ")" +
                             (host().lockDepth > 0 ? " [lock held]" : ""));
      events.push_back(event);
    });
    return events;
  }
  static std::vector<std::string> kinds(const std::vector<Event>& events) {
    std::vector<std::string> names;
    for (const Event& event : events) names.push_back(kindName(event.kind));
    return names;
  }
  std::uint32_t slotTimestamp() { return getU32(host().segment, 8); }
  std::uint32_t slotSize() { return getU32(host().segment, 12); }
  // Plays the recipient: takes what lies in the slot.
  void takeSlot() {
    putU32(host().segment, 12, 0);
    putU32(host().segment, 8, 0);
  }

  // A fresh double, control and cycle, for a case of a table.
  void reset() {
    cycle_.reset();
    controlStore.reset();
    store.emplace();
    linuxLike();
    controlStore.emplace(*store);
    nameIdentity = store->lockIdentity;
  }
  HostDouble& host() { return *store; }
  ControlDouble& control() { return *controlStore; }

  // Declared in the order of dependence, host before control before cycle, so that destruction,
  // which runs backwards, does not leave one of them with a dangling reference.
  std::optional<HostDouble> store{std::in_place};
  std::optional<ControlDouble> controlStore{std::in_place, *store};
  EndpointOptions options;
  // What the lock's name leads to at the moment. The cycle compares it with the identity of the
  // lock it has opened, and leaves the segment alone when the two differ.
  std::optional<ObjectIdentity> nameIdentity = ObjectIdentity{0x2A, 1};
  std::optional<EndpointCycle> cycle_;
  int lastStatus = 12345;
};

TEST_F(EndpointCycleTest, ACycleRegistersAndHandsItOutOnlyAfterTheRelease) {
  putRegistry(host().segment, {"localhost:fromExe"});
  const auto events = cycle();
  EXPECT_EQ(lastStatus, 0);
  EXPECT_EQ(host().calls,
            (Calls{Tick, OpenLock, Identify, WaitSlice, OpenSegment, LookUpLock, MapSegment, Tick,
                   Unmap, CloseSegment, Release, CloseLock, "event(Listening)", Pause}));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].registryOffset, 0xA022);
  EXPECT_EQ(std::string(host().segment.begin() + 0xA022, host().segment.begin() + 0xA02B),
            "app:inbox");
  EXPECT_EQ(host().segment[0xA02B], 0);
  // Listed once: the next cycle neither writes it again nor says so again.
  EXPECT_TRUE(cycle().empty());
}

TEST_F(EndpointCycleTest, ACallToTheNameIsAcknowledgedAndTakenOrIgnored) {
  struct Case {
    const char* what;
    std::vector<std::string> domains;
    std::vector<std::string> methods;
    const char* domain;
    const char* method;
    EventKind kind;
  };
  const Case cases[] = {
      {"any method from the default domain",
       {"localhost"},
       {},
       "localhost",
       "swfSays",
       EventKind::Call},
      {"a method given", {"localhost"}, {"a", "ping"}, "localhost", "ping", EventKind::Call},
      {"another domain accepted",
       {"localhost", "example.org"},
       {},
       "example.org",
       "m",
       EventKind::Call},
      {"a domain not accepted", {"localhost"}, {}, "example.org", "ping", EventKind::Ignored},
      {"a domain's prefix", {"localhost"}, {}, "localhos", "ping", EventKind::Ignored},
      {"a method not taken", {"localhost"}, {"pong"}, "localhost", "ping", EventKind::Ignored},
  };
  for (const Case& c : cases) {
    const CaseTrace trace(c.what);
    reset();
    options.acceptedDomains = c.domains;
    options.methods = c.methods;
    putCall(host().segment, "app:inbox", c.domain, c.method, "hello", 4321);
    const auto events = cycle();
    ASSERT_EQ(kinds(events), (std::vector<std::string>{"Listening", kindName(c.kind)}));
    const ReceivedCall& call = events[1].call;
    EXPECT_EQ(call.to, "app:inbox");
    EXPECT_EQ(call.domain, c.domain);
    EXPECT_EQ(call.method, c.method);
    EXPECT_EQ(call.text, "hello");
    EXPECT_EQ(call.timestamp, 4321u);
    EXPECT_EQ(events[1].detail.empty(), c.kind == EventKind::Call);
    // Acknowledged either way, as a receiver does: timestamp and size to 0.
    EXPECT_EQ(slotSize(), 0u);
    EXPECT_EQ(slotTimestamp(), 0u);
    // Taken once: the body stays, but an acknowledged call is not taken again.
    EXPECT_TRUE(cycle().empty());
  }
}

// A callback that throws: the exception leaves the cycle after the lock's release and the close
// of its handle, the events it did not see come first from the next cycle, in their order, and
// the endpoint goes on: its sends are written, and a stop still ends it.
TEST_F(EndpointCycleTest, ACallbackThatThrowsLeavesAfterTheReleaseWithTheCycleWhole) {
  struct Thrown {};
  putRegistry(host().segment, {"peer:box"});
  putCall(host().segment, "app:inbox", "localhost", "m", "first", 1);
  cycle_.emplace(host(), control(), options);
  host().calls.clear();
  std::vector<std::string> seen;
  int throwsLeft = 1;
  const auto deliver = [&](const Event& event) {
    seen.push_back(kindName(event.kind) + (host().lockDepth > 0 ? " [lock held]" : ""));
    if (throwsLeft > 0 && event.kind == EventKind::Listening) {
      --throwsLeft;
      throw Thrown{};
    }
  };
  EXPECT_THROW(cycle_->runOnce(deliver), Thrown);
  EXPECT_EQ(host().lockDepth, 0);
  EXPECT_EQ(host().calls, (Calls{Tick, OpenLock, Identify, WaitSlice, OpenSegment, LookUpLock,
                                 MapSegment, Tick, Unmap, CloseSegment, Release, CloseLock}));
  EXPECT_EQ(seen, std::vector<std::string>{"Listening"});
  // The call acknowledged in that cycle is handed out by the next, before its own events.
  EXPECT_EQ(slotSize(), 0u);
  control().send("peer:box", "m", "answer");
  seen.clear();
  EXPECT_EQ(cycle_->runOnce(deliver), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"Call", "Sent"}));
  EXPECT_NE(slotSize(), 0u);  // the send written
  // A throw at the run's end: the run is over all the same, and what follows is handed out.
  takeSlot();
  control().send("peer:box", "m", "late");
  control().stopAfterLooks = 0;
  control().stopLooks = 0;
  seen.clear();
  throwsLeft = 0;
  const auto throwOnUnsent = [&](const Event& event) {
    seen.push_back(kindName(event.kind));
    if (seen.size() == 1) throw Thrown{};
  };
  EXPECT_THROW(cycle_->runOnce(throwOnUnsent), Thrown);
  EXPECT_EQ(cycle_->runOnce(deliver), 130);
  EXPECT_EQ(cycle_->runOnce(deliver), 130);
  // The late send's Unsent, then the written one's outcome, seen taken by the stop's region.
  EXPECT_EQ(seen, (std::vector<std::string>{"Unsent", "Taken"}));
  EXPECT_EQ(host().lockDepth, 0);
}

TEST_F(EndpointCycleTest, TheAddresseeIsComparedAsBytes) {
  const std::string withZero("app:inbox\0x", 11);
  const std::string cases[] = {"app:inbo", "app:inbox2", withZero, "APP:INBOX", ""};
  for (const std::string& addressee : cases) {
    const CaseTrace trace(addressee);
    reset();
    putCall(host().segment, addressee, "localhost", "m", "t", 77);
    const std::size_t size = slotSize();
    EXPECT_EQ(kinds(cycle()), std::vector<std::string>{"Listening"});
    EXPECT_EQ(slotSize(), size);  // left for whoever it is for
    EXPECT_EQ(slotTimestamp(), 77u);
  }
}

TEST_F(EndpointCycleTest, SendsAreWrittenInTheirOrderEachOnceTheSlotIsFree) {
  putRegistry(host().segment, {"peer:box"});
  host().clock = 5000;
  const std::uint64_t first = control().send("peer:box", "one", "1");
  const std::uint64_t second = control().send("peer:box", "two", std::string(255, 'x'));
  std::vector<std::string> methods;
  std::vector<std::uint64_t> taken;
  for (std::uint64_t id : {first, second}) {
    const auto events = cycle();
    for (const Event& event : events) {
      if (event.kind == EventKind::Taken) taken.push_back(event.sendId);
    }
    const auto sent = std::find_if(events.begin(), events.end(),
                                   [](const Event& e) { return e.kind == EventKind::Sent; });
    ASSERT_NE(sent, events.end());
    EXPECT_EQ(sent->sendId, id);
    EXPECT_EQ(sent->timestamp, slotTimestamp());
    EXPECT_EQ(slotTimestamp(),
              host().clock - CyclePauseMs);  // read under the lock, before the pause
    const auto slot = decodeSlot(host().view());
    ASSERT_TRUE(slot.complete());
    EXPECT_EQ(*slot.size, static_cast<std::uint32_t>(slot.argument().next() - 16));
    EXPECT_EQ(slot.addressee().bytes(), "peer:box");
    EXPECT_EQ(slot.domain().bytes(), "localhost");
    methods.emplace_back(slot.method().bytes());
    // Nothing more while the slot holds the call.
    EXPECT_TRUE(cycle().empty());
    takeSlot();
  }
  EXPECT_EQ(methods, (std::vector<std::string>{"one", "two"}));
  // Each seen taken, once: the first in the cycle that wrote the second.
  const auto last = cycle();
  ASSERT_EQ(kinds(last), std::vector<std::string>{"Taken"});
  taken.push_back(last[0].sendId);
  EXPECT_EQ(taken, (std::vector<std::uint64_t>{first, second}));
  EXPECT_TRUE(cycle().empty());
}

TEST_F(EndpointCycleTest, ASendNotWrittenWithinTheLimitIsReportedWithWhatKeptIt) {
  struct Case {
    const char* what;
    bool lockExists;
    bool listed;
    bool slotBusy;
    UnsentReason reason;
  };
  const Case cases[] = {
      {"no player", false, true, false, UnsentReason::NoPlayer},
      {"the recipient not listed", true, false, false, UnsentReason::NotListening},
      {"the slot taken by another call", true, true, true, UnsentReason::SlotBusy},
  };
  for (const Case& c : cases) {
    const CaseTrace trace(c.what);
    reset();
    options.sendTimeLimitMs = 300;
    host().lockExists = c.lockExists;
    if (c.listed) putRegistry(host().segment, {"peer:box"});
    if (c.slotBusy) putCall(host().segment, "someone:else", "localhost", "m", "t", 9);
    const std::uint64_t id = control().send("peer:box", "m", "t");
    std::vector<Event> unsent;
    for (int i = 0; i < 100 && unsent.empty(); ++i) {
      for (const Event& event : cycle()) {
        EXPECT_NE(event.kind, EventKind::Sent);
        if (event.kind == EventKind::Unsent) unsent.push_back(event);
      }
    }
    ASSERT_EQ(unsent.size(), 1u);
    EXPECT_EQ(unsent[0].sendId, id);
    EXPECT_EQ(unsent[0].unsent, c.reason);
    EXPECT_GT(host().clock, 300u);
    // Nothing of it was written: the slot holds what it held.
    const auto slot = decodeSlot(host().view());
    EXPECT_EQ(slot.complete() ? std::string(slot.addressee().bytes()) : std::string(),
              c.slotBusy ? "someone:else" : "");
  }
}

TEST_F(EndpointCycleTest, AValueOver255BytesIsRefusedAndTheNextGoesOn) {
  putRegistry(host().segment, {"peer:box"});
  const std::string longest(255, 'v');
  const std::string over(256, 'v');
  // This addressee is not in the registry either, yet the reason expected is TooLong and not
  // NotListening: the length is judged first, and without waiting for the time limit.
  const std::uint64_t longTo = control().send(over, "m", "t");
  const std::uint64_t longMethod = control().send("peer:box", over, "t");
  const std::uint64_t longText = control().send("peer:box", "m", over);
  const std::uint64_t fits = control().send("peer:box", longest, longest);
  const auto events = cycle();
  // The three refusals come before Listening, and none of them holds up the fourth send, which
  // goes out in the same cycle.
  ASSERT_EQ(kinds(events),
            (std::vector<std::string>{"Unsent", "Unsent", "Unsent", "Listening", "Sent"}));
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(events[i].unsent, UnsentReason::TooLong);
  EXPECT_EQ(events[0].sendId, longTo);
  EXPECT_EQ(events[1].sendId, longMethod);
  EXPECT_EQ(events[2].sendId, longText);
  EXPECT_EQ(events[4].sendId, fits);
  const auto slot = decodeSlot(host().view());
  ASSERT_TRUE(slot.complete());
  EXPECT_EQ(slot.method().bytes(), longest);
  EXPECT_EQ(slot.argument().bytes(), longest);
}

TEST_F(EndpointCycleTest, AWrittenCallNobodyTakesIsTakenBackAfterTheLimit) {
  options.sendTimeLimitMs = 100;
  // The recipient has to be listed or the call would not be written at all. What is missing is
  // somebody to empty the slot.
  putRegistry(host().segment, {"gone:name"});
  const std::uint64_t id = control().send("gone:name", "m", "hello");
  ASSERT_EQ(kinds(cycle()), (std::vector<std::string>{"Listening", "Sent"}));
  EXPECT_NE(slotSize(), 0u);
  std::vector<Event> events;
  // At 10 ms a cycle, 20 cycles cover 200 ms, twice the limit. The send then gets a second event
  // under the same id: first Sent, then Unsent.
  for (int i = 0; i < 20 && events.empty(); ++i) events = cycle();
  ASSERT_EQ(kinds(events), std::vector<std::string>{"Unsent"});
  EXPECT_EQ(events[0].sendId, id);
  EXPECT_EQ(events[0].unsent, UnsentReason::NotTaken);
  // Taken back: the slot is free, and the body's first byte is zero, so no receiver mistakes
  // what still lies there for a call.
  EXPECT_EQ(slotSize(), 0u);
  EXPECT_EQ(slotTimestamp(), 0u);
  EXPECT_EQ(host().segment[16], 0);
  EXPECT_GT(host().clock, 100u);
}

// Whatever becomes of a written call, exactly one outcome follows its Sent, and nothing after.
// A call whose player went before it was seen taken may have been delivered: PlayerGone says so,
// also when a new player's slot, empty, is the next one looked at.
TEST_F(EndpointCycleTest, AWrittenCallEndsInExactlyOneOutcome) {
  enum class Then {
    Taken,
    PlayerEnds,
    NewLockAtOnce,
    NewPlayerAfterAGap,
    ObjectsTakenOver,
    NobodyTakesIt
  };
  struct Case {
    const char* what;
    bool identified;  // Linux tells the lock's identity; Windows does not
    Then then;
    const char* outcome;
    UnsentReason reason;
  };
  const Case cases[] = {
      {"taken", true, Then::Taken, "Taken", UnsentReason::NotListening},
      {"taken, Windows", false, Then::Taken, "Taken", UnsentReason::NotListening},
      {"the player ends", true, Then::PlayerEnds, "Unsent", UnsentReason::PlayerGone},
      {"the player ends, Windows", false, Then::PlayerEnds, "Unsent", UnsentReason::PlayerGone},
      {"a new lock under the name", true, Then::NewLockAtOnce, "Unsent", UnsentReason::PlayerGone},
      {"a new player after a gap, Windows", false, Then::NewPlayerAfterAGap, "Unsent",
       UnsentReason::PlayerGone},
      // A Windows player that starts while a participant still holds the old objects gets them,
      // and clears them: no gap, no new identity, only the name's entry gone.
      {"a new player on the old objects, Windows", false, Then::ObjectsTakenOver, "Unsent",
       UnsentReason::PlayerGone},
      {"nobody takes it", true, Then::NobodyTakesIt, "Unsent", UnsentReason::NotTaken},
  };
  for (const Case& c : cases) {
    const CaseTrace trace(c.what);
    reset();
    if (!c.identified) host().lockIdentity.reset();
    options.sendTimeLimitMs = 300;
    putRegistry(host().segment, {"peer:box"});
    const std::uint64_t id = control().send("peer:box", "m", "t");
    ASSERT_EQ(kinds(cycle()), (std::vector<std::string>{"Listening", "Sent"}));
    std::vector<Event> outcomes;
    const auto collect = [&](const std::vector<Event>& events) {
      for (const Event& event : events) {
        EXPECT_NE(event.kind, EventKind::Sent);
        if (event.kind == EventKind::Taken || event.kind == EventKind::Unsent) {
          outcomes.push_back(event);
        }
      }
    };
    // A new player's segment: an empty slot, its registry listing the recipient.
    const auto newSegment = [&] {
      std::fill(host().segment.begin(), host().segment.end(), 0);
      putRegistry(host().segment, {"peer:box"});
    };
    switch (c.then) {
      case Then::Taken:
        takeSlot();
        break;
      case Then::PlayerEnds:
        host().lockExists = false;
        break;
      case Then::NewLockAtOnce:
        host().lockIdentity = ObjectIdentity{0x2A, 2};
        nameIdentity = host().lockIdentity;
        newSegment();
        break;
      case Then::NewPlayerAfterAGap:
        host().lockExists = false;
        collect(cycle());
        host().lockExists = true;
        newSegment();
        break;
      case Then::ObjectsTakenOver:
        newSegment();
        break;
      case Then::NobodyTakesIt:
        break;
    }
    for (int i = 0; i < 60; ++i) collect(cycle());
    ASSERT_EQ(kinds(outcomes), std::vector<std::string>{c.outcome});
    EXPECT_EQ(outcomes[0].sendId, id);
    if (outcomes[0].kind == EventKind::Unsent) {
      EXPECT_EQ(outcomes[0].unsent, c.reason);
    }
  }
}

// Each player met gets the next generation, on its Listening and its calls; a send that names one
// goes only into that player's segment, and ends as PlayerGone, unwritten, once it is not there.
TEST_F(EndpointCycleTest, ASendForAPlayerIsNeverWrittenIntoAnothersSegment) {
  for (const bool identified : {true, false}) {
    const CaseTrace trace(identified ? "the lock tells its identity"
                                     : "no identity, as on Windows");
    reset();
    if (!identified) host().lockIdentity.reset();
    putRegistry(host().segment, {"peer:box"});
    putCall(host().segment, "app:inbox", "localhost", "m", "question", 5);
    auto events = cycle();
    ASSERT_EQ(kinds(events), (std::vector<std::string>{"Listening", "Call"}));
    EXPECT_EQ(events[0].player, 1u);
    EXPECT_EQ(events[1].player, 1u);
    // The player is killed before the answer is handed over; the next one comes.
    host().lockExists = false;
    cycle();
    const std::uint64_t late = control().send("peer:box", "answer", "for the first", 1);
    host().lockExists = true;
    if (identified) host().lockIdentity = nameIdentity = ObjectIdentity{0x2A, 2};
    std::fill(host().segment.begin(), host().segment.end(), 0);
    putRegistry(host().segment, {"peer:box"});
    putCall(host().segment, "app:inbox", "localhost", "m", "second's", 6);
    events = cycle();
    ASSERT_EQ(kinds(events), (std::vector<std::string>{"Unsent", "Listening", "Call"}));
    EXPECT_EQ(events[0].sendId, late);
    EXPECT_EQ(events[0].unsent, UnsentReason::PlayerGone);
    EXPECT_EQ(events[1].player, 2u);
    EXPECT_EQ(events[2].player, 2u);
    EXPECT_EQ(slotSize(), 0u);  // the second player's slot got nothing of the first's answer
    // Its own answer, and one for any player, go in.
    const std::uint64_t own = control().send("peer:box", "answer", "for the second", 2);
    events = cycle();
    ASSERT_EQ(kinds(events), std::vector<std::string>{"Sent"});
    EXPECT_EQ(events[0].sendId, own);
    takeSlot();
    const std::uint64_t any = control().send("peer:box", "note", "anyone", 0);
    EXPECT_EQ(cycle()[1].sendId, any);
    takeSlot();
    // A generation never met, or one queued while its player goes, is not written either.
    const std::uint64_t unknown = control().send("peer:box", "m", "t", 7);
    events = cycle();
    // Refused as soon as the cycle takes it, before the region that sees the last one taken.
    ASSERT_EQ(kinds(events), (std::vector<std::string>{"Unsent", "Taken"}));
    EXPECT_EQ(events[0].sendId, unknown);
    EXPECT_EQ(events[0].unsent, UnsentReason::PlayerGone);
    host().waitResults.assign(250, WaitTimeout);  // the lock busy: the send waits in the queue
    const std::uint64_t waiting = control().send("peer:box", "m", "t", 2);
    EXPECT_TRUE(cycle().empty());
    host().lockExists = false;
    events = cycle();
    ASSERT_EQ(kinds(events), (std::vector<std::string>{"PlayerGone", "NoPlayer", "Unsent"}));
    EXPECT_EQ(events[2].sendId, waiting);
    EXPECT_EQ(events[2].unsent, UnsentReason::PlayerGone);
  }
}

// At a stop, a written call not seen taken is settled in one more region that waits 100 ms at
// most for the lock: taken back (the slot free for everyone), seen taken, or, without the lock,
// left and reported stopped. A failed cycle touches the objects no more.
TEST_F(EndpointCycleTest, AStopTakesItsWrittenCallBackOrSaysItLeftIt) {
  struct Case {
    const char* what;
    bool lockBusy;
    bool takenMeanwhile;
    bool failed;
    const char* outcome;
    bool slotFree;
  };
  const Case cases[] = {
      {"the lock comes", false, false, false, "Unsent", true},
      {"taken meanwhile", false, true, false, "Taken", true},
      {"the lock stays busy", true, false, false, "Unsent", false},
      {"a failed cycle", false, false, true, "Unsent", false},
  };
  for (const Case& c : cases) {
    const CaseTrace trace(c.what);
    reset();
    putRegistry(host().segment, {"dead:name"});
    const std::uint64_t id = control().send("dead:name", "m", "t");
    ASSERT_EQ(kinds(cycle()), (std::vector<std::string>{"Listening", "Sent"}));
    if (c.takenMeanwhile) takeSlot();
    if (c.lockBusy) host().waitResults.assign(250, WaitTimeout);
    if (c.failed) {
      host().failCall("UnmapViewOfFile");
    } else {
      control().stopAfterLooks = control().stopLooks;  // asked for before the next cycle
    }
    const auto events = cycle();
    EXPECT_NE(lastStatus, 0);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(kindName(events.back().kind), c.outcome);
    EXPECT_EQ(events.back().sendId, id);
    if (events.back().kind == EventKind::Unsent) {
      EXPECT_EQ(events.back().unsent, UnsentReason::Stopped);
    }
    EXPECT_EQ(slotSize() == 0, c.slotFree);
    EXPECT_EQ(host().lockDepth, 0);
    // Five slices of 20 ms at most while the lock stays busy, and no more regions after.
    EXPECT_EQ(std::count(host().calls.begin(), host().calls.end(), WaitSlice),
              c.lockBusy && !c.failed ? 5 : 1);
    EXPECT_TRUE(cycle().empty());
  }
}

// A steady sender to a name that nobody serves takes each call back in time, and then writes
// nothing for a back-off, so that the slot is free for the player and everyone else.
// A send handed over while the stop settles its written call is not taken into a queue that has
// been reported already: it would end with no outcome at all.
TEST_F(EndpointCycleTest, TheStopsRegionTakesNoSendsItCannotReport) {
  putRegistry(host().segment, {"dead:name"});
  control().send("dead:name", "m", "t");
  ASSERT_EQ(kinds(cycle()), (std::vector<std::string>{"Listening", "Sent"}));
  int takes = 0;
  std::uint64_t late = 0;
  control().afterTake = [&] {
    if (++takes == 1) late = control().send("dead:name", "m", "late");
  };
  control().stopAfterLooks = control().stopLooks;
  const auto events = cycle();
  EXPECT_NE(lastStatus, 0);
  const bool reported = std::any_of(events.begin(), events.end(), [&](const Event& event) {
    return event.kind == EventKind::Unsent && event.sendId == late;
  });
  // Either it got its outcome, or it is still with the control, as one handed over after the end.
  EXPECT_TRUE(reported || (control().sends.size() == 1 && control().sends[0].id == late));
  EXPECT_EQ(slotSize(), 0u);  // the written call taken back all the same
}

TEST_F(EndpointCycleTest, AfterATakeBackNothingIsWrittenForABackOff) {
  options.sendTimeLimitMs = 100;
  putRegistry(host().segment, {"dead:name"});
  const std::uint64_t first = control().send("dead:name", "m", "1");
  ASSERT_EQ(kinds(cycle()), (std::vector<std::string>{"Listening", "Sent"}));
  const auto has = [](const std::vector<Event>& events, EventKind kind) {
    return std::any_of(events.begin(), events.end(),
                       [kind](const Event& event) { return event.kind == kind; });
  };
  // A steady sender: a send handed over before every cycle.
  std::vector<Event> events;
  for (int i = 0; i < 30 && !has(events, EventKind::Unsent); ++i) {
    control().send("dead:name", "m", "more");
    events = cycle();
    if (!has(events, EventKind::Unsent)) {
      EXPECT_TRUE(events.empty());
    }
  }
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0].kind, EventKind::Unsent);
  EXPECT_EQ(events[0].sendId, first);
  EXPECT_EQ(events[0].unsent, UnsentReason::NotTaken);
  EXPECT_FALSE(has(events, EventKind::Sent));
  EXPECT_EQ(slotSize(), 0u);
  // The back-off comes after the release and the hand-out.
  EXPECT_EQ(Calls(host().calls.end() - 2, host().calls.end()), (Calls{BackOff, Pause}));
  // The next cycle, a back-off later, writes again: a send still in time.
  control().send("dead:name", "m", "more");
  EXPECT_TRUE(has(cycle(), EventKind::Sent));
}

// While the program's events wait for room, calls to the name stay in the slot and nothing is
// written, but a written call is still taken back at its limit.
TEST_F(EndpointCycleTest, WhileHeldCallsStayInTheSlotAndNothingNewIsWritten) {
  options.sendTimeLimitMs = 200;
  putRegistry(host().segment, {"dead:name", "peer:box"});
  control().send("dead:name", "m", "t");
  ASSERT_EQ(kinds(cycle()), (std::vector<std::string>{"Listening", "Sent"}));
  control().held = true;
  const std::uint64_t queued = control().send("peer:box", "m", "t");
  std::vector<Event> seen;
  for (int i = 0; i < 30; ++i) {
    for (const Event& event : cycle()) seen.push_back(event);
  }
  ASSERT_EQ(kinds(seen), (std::vector<std::string>{"Unsent", "Unsent"}));
  EXPECT_EQ(seen[0].unsent, UnsentReason::NotTaken);
  EXPECT_EQ(seen[1].sendId, queued);
  EXPECT_EQ(seen[1].unsent, UnsentReason::Queued);  // listed, the slot free: held back
  putCall(host().segment, "app:inbox", "localhost", "m", "wait", 3);
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(cycle().empty());
  EXPECT_EQ(slotTimestamp(), 3u);  // the call to the name lies there, unacknowledged
  control().held = false;
  EXPECT_EQ(kinds(cycle()), std::vector<std::string>{"Call"});
}

// A send's reason is its own recipient's and the slot's state when its limit ran out, whatever
// its place in the queue.
TEST_F(EndpointCycleTest, EachUnsentSaysWhatHeldThatCallBack) {
  struct Case {
    const char* what;
    std::vector<std::string> recipients;
    bool slotBusy;
    std::vector<UnsentReason> reasons;
  };
  using R = UnsentReason;
  const Case cases[] = {
      {"two unlisted names, the slot free",
       {"no:one", "no:two"},
       false,
       {R::NotListening, R::NotListening}},
      {"three to one unlisted name",
       {"no:one", "no:one", "no:one"},
       false,
       {R::NotListening, R::NotListening, R::NotListening}},
      {"behind an unlisted one, a listed one",
       {"no:one", "peer:box"},
       false,
       {R::NotListening, R::Queued}},
      {"the slot busy with another's call",
       {"peer:box", "no:one", "peer:box"},
       true,
       {R::SlotBusy, R::NotListening, R::SlotBusy}},
  };
  for (const Case& c : cases) {
    const CaseTrace trace(c.what);
    reset();
    options.sendTimeLimitMs = 300;
    putRegistry(host().segment, {"peer:box"});
    if (c.slotBusy) putCall(host().segment, "someone:else", "localhost", "m", "t", 9);
    for (const std::string& to : c.recipients) control().send(to, "m", "t");
    std::vector<UnsentReason> reasons;
    for (int i = 0; i < 100 && reasons.size() < c.recipients.size(); ++i) {
      for (const Event& event : cycle()) {
        EXPECT_NE(event.kind, EventKind::Sent);
        if (event.kind == EventKind::Unsent) reasons.push_back(event.unsent);
      }
    }
    EXPECT_EQ(reasons, c.reasons);
  }
}

TEST_F(EndpointCycleTest, TheNameIsListedAgainWithEachNewPlayer) {
  EXPECT_EQ(kinds(cycle()), std::vector<std::string>{"Listening"});
  // A new player's lock, another object, and its new registry.
  host().lockIdentity = ObjectIdentity{0x2A, 2};
  // Both identities change together: the lock opened is still the one under the name, but not the
  // one of the cycle before. That alone marks a new player, and the loss of the old one is
  // reported before the new listing.
  nameIdentity = host().lockIdentity;
  std::fill(host().segment.begin(), host().segment.end(), 0);
  putRegistry(host().segment, {"movie:one", "movie:two"});
  auto events = cycle();
  ASSERT_EQ(kinds(events), (std::vector<std::string>{"PlayerGone", "Listening"}));
  // Two names of nine bytes, each with its zero, fill 20 bytes (0x14) from 0xA010, so the entry
  // goes to 0xA024.
  EXPECT_EQ(events[1].registryOffset, 0xA024);
  // No lock for a while, then a player: no player said once, and listed again.
  host().lockExists = false;
  EXPECT_EQ(kinds(cycle()), (std::vector<std::string>{"PlayerGone", "NoPlayer"}));
  EXPECT_TRUE(cycle().empty());
  // The lock returns with the same identity as before. Its absence was enough to end the listing,
  // so the name is written again, this time at the start of an empty registry.
  host().lockExists = true;
  std::fill(host().segment.begin(), host().segment.end(), 0);
  events = cycle();
  ASSERT_EQ(kinds(events), std::vector<std::string>{"Listening"});
  EXPECT_EQ(events[0].registryOffset, 0xA010);
  // The same player, its entry wiped behind the endpoint's back: not written again.
  std::fill(host().segment.begin() + 0xA010, host().segment.end(), 0);
  EXPECT_TRUE(cycle().empty());
  EXPECT_EQ(host().segment[0xA010], 0);
}

// Windows tells no identity of a lock: a new player that opens its predecessor's lock, still
// alive through a holder's handle, makes a new registry under it, and the own entry gone is the
// only sign. The name is listed again, as with any new player; on Linux (the other tests) the
// lock's identity tells, and a vanished entry stays away.
TEST_F(EndpointCycleTest, WithoutTheLocksIdentityAVanishedEntryIsANewPlayer) {
  host().lockIdentity.reset();
  nameIdentity.reset();
  putRegistry(host().segment, {"localhost:fromExe"});
  ASSERT_EQ(kinds(cycle()), std::vector<std::string>{"Listening"});
  EXPECT_TRUE(cycle().empty());
  std::fill(host().segment.begin(), host().segment.end(), 0);
  putRegistry(host().segment, {"movie:one"});
  const auto events = cycle();
  ASSERT_EQ(kinds(events), (std::vector<std::string>{"PlayerGone", "Listening"}));
  EXPECT_EQ(events[1].registryOffset, 0xA01A);
  EXPECT_TRUE(cycle().empty());
}

// A player that ended during the first wait for its lock leaves its lock without its segment.
// Where the lock tells its identity, the name shows the end at once: no lock under it, or
// another, is a player gone, however long it lasts, never the failed mapping.
TEST_F(EndpointCycleTest, ALockNoLongerUnderItsNameWithoutItsSegmentIsAPlayerGone) {
  const std::optional<ObjectIdentity> names[] = {std::nullopt, ObjectIdentity{0x2A, 9}};
  for (const auto& underName : names) {
    const CaseTrace trace(underName ? "another lock under the name" : "none under the name");
    reset();
    host().segmentExists = false;
    nameIdentity = underName;
    EXPECT_EQ(kinds(cycle()), std::vector<std::string>{"NoPlayer"});
    for (int i = 0; i < 30; ++i) {
      EXPECT_TRUE(cycle().empty());
      EXPECT_EQ(lastStatus, 0);
    }
    EXPECT_EQ(host().lockDepth, 0);
  }
}

TEST_F(EndpointCycleTest, ALockThatIsNoLongerTheOneUnderTheNameLeavesTheSegmentAlone) {
  putCall(host().segment, "app:inbox", "localhost", "m", "t", 5);
  nameIdentity = ObjectIdentity{0x2A, 7};
  const auto image = host().segment;
  EXPECT_TRUE(cycle().empty());
  EXPECT_EQ(host().calls, (Calls{Tick, OpenLock, Identify, WaitSlice, OpenSegment, LookUpLock,
                                 CloseSegment, Release, CloseLock, Pause}));
  EXPECT_EQ(host().segment, image);
  // The next cycle opens the new player's lock and registers with it.
  host().lockIdentity = nameIdentity;
  EXPECT_EQ(kinds(cycle()), (std::vector<std::string>{"Listening", "Call"}));
}

TEST_F(EndpointCycleTest, BackOffsAndPausesComeAfterTheReleaseAndNeverInside) {
  struct Case {
    const char* what;
    bool lockExists;
    bool fillRegistry;
    std::uint32_t wait;
    bool backOff;
  };
  const Case cases[] = {
      {"no lock", false, false, WaitObject0, true},
      {"a full registry", true, true, WaitObject0, true},
      {"an abandoned lock", true, false, WaitAbandoned, true},
      {"listed", true, false, WaitObject0, false},
  };
  for (const Case& c : cases) {
    const CaseTrace trace(c.what);
    reset();
    host().lockExists = c.lockExists;
    host().waitResults = {c.wait};
    if (c.fillRegistry) std::fill(host().segment.begin() + 0xA010, host().segment.end() - 1, 'f');
    cycle();
    EXPECT_EQ(lastStatus, 0);
    EXPECT_EQ(host().lockDepth, 0);
    for (const std::string& call : host().calls) {
      EXPECT_EQ(call.find("[lock held]"), std::string::npos) << call;
    }
    const Calls tail(host().calls.end() - (c.backOff ? 2 : 1), host().calls.end());
    EXPECT_EQ(tail, c.backOff ? (Calls{BackOff, Pause}) : Calls{Pause});
  }
}

TEST_F(EndpointCycleTest, AStopCutsTheLockWaitShortBetweenSlices) {
  control().send("peer:box", "m", "t");
  host().waitResults = {WaitTimeout, WaitTimeout, WaitTimeout, WaitTimeout};
  // The fourth look finds the request, after the third slice, so the fourth timeout queued above
  // is not used. The lock was not acquired, hence no ReleaseMutex in the trace, and no pause
  // follows either.
  control().stopAfterLooks = 3;  // the look before the cycle, and two between slices
  const auto events = cycle();
  EXPECT_EQ(lastStatus, 130);
  EXPECT_EQ(host().calls, (Calls{Tick, OpenLock, Identify, WaitSlice, WaitSlice, WaitSlice,
                                 CloseLock, "event(Unsent)"}));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].unsent, UnsentReason::Stopped);
  // Over: every later cycle says so at once, touching nothing.
  EXPECT_TRUE(cycle().empty());
  EXPECT_EQ(lastStatus, 130);
  EXPECT_TRUE(host().calls.empty());
}

TEST_F(EndpointCycleTest, ABusyLockIsWaitedForFiveSecondsInSlices) {
  // 250 slices of 20 ms make the five seconds. Giving up is no error: the segment is not opened,
  // the status stays 0, and the next cycle may try again.
  host().waitResults.assign(250, WaitTimeout);
  cycle();
  EXPECT_EQ(std::count(host().calls.begin(), host().calls.end(), WaitSlice), 250);
  EXPECT_EQ(std::count(host().calls.begin(), host().calls.end(), OpenSegment), 0);
  EXPECT_EQ(host().calls.back(), Pause);
  EXPECT_EQ(lastStatus, 0);
}

TEST_F(EndpointCycleTest, ALockWithoutItsSegmentIsAPlayerGoneUntilItStandsASecond) {
  EXPECT_EQ(kinds(cycle()), std::vector<std::string>{"Listening"});
  host().segmentExists = false;
  // The bound of 20 ends the loop should the status stay 0.
  std::vector<std::vector<std::string>> seen;
  while (lastStatus == 0 && seen.size() < 20) seen.push_back(kinds(cycle()));
  EXPECT_EQ(seen.front(), (std::vector<std::string>{"PlayerGone", "NoPlayer"}));
  EXPECT_EQ(seen.back(), std::vector<std::string>{"Notice"});
  EXPECT_EQ(lastStatus, ViewFailed);
  // Each cycle without its segment takes the back-off and its pause: 110 ms on the clock.
  EXPECT_EQ(seen.size(), 11u);
  EXPECT_EQ(host().lockDepth, 0);
}

TEST_F(EndpointCycleTest, ALockGoneInBetweenStartsTheSecondAgain) {
  host().segmentExists = false;
  // Eight cycles are 880 ms, short of a second. Without the restart, the 17 cycles of this test
  // would reach 1870 ms and end the run.
  for (int i = 0; i < 8; ++i) cycle();
  host().lockExists = false;
  cycle();
  host().lockExists = true;
  for (int i = 0; i < 8; ++i) cycle();
  EXPECT_EQ(lastStatus, 0);
}

TEST_F(EndpointCycleTest, AnotherUsersObjectsAreAbsentAndSaidOnce) {
  for (const bool lock : {true, false}) {
    const CaseTrace trace(lock ? "the lock" : "the segment");
    reset();
    if (lock) {
      host().lockExists = false;
      host().missingLockError = ErrorAccessDenied;
    } else {
      host().segmentExists = false;
      host().missingSegmentError = ErrorAccessDenied;
    }
    auto events = cycle();
    ASSERT_EQ(kinds(events), (std::vector<std::string>{"Notice", "NoPlayer"}));
    EXPECT_EQ(events[0].detail.rfind(
                  foreignObjectReason(lock ? ForeignObject::Lock : ForeignObject::Segment), 0),
              0u)
        << events[0].detail;
    EXPECT_TRUE(cycle().empty());
    // Gone for a cycle, and back: said again.
    std::uint32_t& error = lock ? host().missingLockError : host().missingSegmentError;
    error = ErrorFileNotFound;
    cycle();
    error = ErrorAccessDenied;
    EXPECT_EQ(kinds(cycle()), std::vector<std::string>{"Notice"});
    EXPECT_EQ(lastStatus, 0);
  }
}

TEST_F(EndpointCycleTest, ALockThatCannotBeOpenedForAnotherReasonIsSaidOnce) {
  host().lockExists = false;
  host().missingLockError = 24;  // as Windows' ERROR_TOO_MANY_OPEN_FILES, or Linux's EMFILE
  auto events = cycle();
  ASSERT_EQ(kinds(events), (std::vector<std::string>{"Notice", "NoPlayer"}));
  EXPECT_EQ(events[0].detail.rfind("the player's lock MacromediaMutexOmega cannot be opened: ", 0),
            0u)
      << events[0].detail;
  EXPECT_TRUE(cycle().empty());
  host().missingLockError = ErrorFileNotFound;
  EXPECT_TRUE(cycle().empty());
  host().missingLockError = 24;
  EXPECT_EQ(kinds(cycle()), std::vector<std::string>{"Notice"});
}

TEST_F(EndpointCycleTest, AFailedDetachEndsTheRunWithTheBridgesStatus) {
  struct Case {
    const char* operation;
    int nth;
    int status;
  };
  const Case cases[] = {{"MapViewOfFile", 1, ViewFailed},
                        {"UnmapViewOfFile", 1, UnmapFailed},
                        {"CloseHandle", 1, SegmentCloseFailed},
                        {"ReleaseMutex", 1, LockReleaseFailed},
                        {"CloseHandle", 2, LockCloseFailed}};
  for (const Case& c : cases) {
    const CaseTrace trace(c.operation);
    reset();
    host().failCall(c.operation, c.nth);
    control().send("peer:box", "m", "t");
    const auto events = cycle();
    EXPECT_EQ(lastStatus, c.status);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, EventKind::Unsent);
    EXPECT_EQ(events.back().unsent, UnsentReason::Stopped);
  }
}

TEST_F(EndpointCycleTest, AnAccessOutsideTheViewEndsTheRunAfterTheRelease) {
  // The tick read under the lock happens while the view is mapped, so throwing there stands in for
  // a bad access in the middle of the work. The unmap and the release still have to follow.
  host().onCall = [this](const std::string& call) {
    if (call == "GetTickCount()" && host().lockDepth > 0) throw ViewBoundsError("test");
  };
  cycle();
  EXPECT_EQ(lastStatus, InternalErrorExit);
  EXPECT_EQ(host().lockDepth, 0);
  EXPECT_NE(std::find(host().calls.begin(), host().calls.end(), Unmap), host().calls.end());
}

// Each thread binds its own view: two cycles on two images in two threads each take only their
// own call and register in their own registry.
TEST(EndpointCycleThreads, TwoEndpointsInTwoThreadsDoNotInterfere) {
  struct Side {
    HostDouble host;
    EndpointOptions options;
    std::vector<Event> events;
  };
  Side sides[2];
  sides[0].options.name = "first:name";
  sides[1].options.name = "second:longer-name";
  putRegistry(sides[0].host.segment, {"x"});
  putRegistry(sides[1].host.segment, {"abc", "def"});
  std::vector<std::thread> threads;
  for (Side& side : sides) {
    threads.emplace_back([&side] {
      ControlDouble control(side.host);
      EndpointCycle cycle(side.host, control, side.options);
      for (int i = 0; i < 2000; ++i) {
        putCall(side.host.segment, side.options.name, "localhost", "m", std::to_string(i), 1);
        side.host.calls.clear();
        ASSERT_EQ(cycle.runOnce([&](const Event& event) { side.events.push_back(event); }), 0);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (Side& side : sides) {
    const CaseTrace trace(side.options.name);
    ASSERT_EQ(side.events.size(), 2001u);
    EXPECT_EQ(side.events[0].kind, EventKind::Listening);
    for (std::size_t i = 1; i < side.events.size(); ++i) {
      ASSERT_EQ(side.events[i].kind, EventKind::Call);
      EXPECT_EQ(side.events[i].call.to, side.options.name);
      EXPECT_EQ(side.events[i].call.text, std::to_string(i - 1));
    }
  }
  EXPECT_EQ(sides[0].events[0].registryOffset, 0xA012);
  EXPECT_EQ(sides[1].events[0].registryOffset, 0xA018);
}

// The mark's name comes from a 64-bit FNV-1a hash of the name's bytes, all of them.
TEST(NameMarkTest, TheMarksNameHashesEveryByteOfTheName) {
  // With no bytes to mix in, FNV-1a returns its 64-bit starting value.
  EXPECT_EQ(nameHash(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(nameHash("a"), 0xaf63dc4c8601ec8cULL);
  EXPECT_NE(endpointMarkName("app:inbox"), endpointMarkName("app:inbo"));
  // The length of 3 keeps the byte after the zero, so the two names differ there and nowhere else.
  EXPECT_NE(endpointMarkName(std::string("a\0b", 3)), endpointMarkName(std::string("a\0c", 3)));
  EXPECT_EQ(endpointMarkName("app:inbox"), endpointMarkName("app:inbox"));
}

// An endpoint opened on a host layer of its program's own reaches the player's objects through
// that one alone: it lists its name in the double's registry, takes the call in the double's
// slot, writes its send there, and asks the double what is under the lock's name. (The mark on
// the name is the platform's: each test takes a name of its own.)
class EndpointOnAHostTest : public ::testing::Test {
 protected:
  EndpointOnAHostTest() {
    host.lockIdentity = ObjectIdentity{0x2A, 1};
    options.name = std::string("vantrel-test:") +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name();
    options.host = &host;
  }
  std::unique_ptr<Endpoint> open() {
    OpenResult opened = Endpoint::open(options);
    EXPECT_NE(opened.endpoint, nullptr) << opened.problem;
    return std::move(opened.endpoint);
  }
  std::vector<Event> step(Endpoint& endpoint) {
    std::vector<Event> events;
    EXPECT_EQ(endpoint.step(events), 0);
    return events;
  }
  bool called(const std::string& call) const {
    return std::find(host.calls.begin(), host.calls.end(), call) != host.calls.end();
  }

  HostDouble host;
  EndpointOptions options;
};

TEST_F(EndpointOnAHostTest, TheEndpointListsTakesAndSendsThroughTheHostItIsGiven) {
  putRegistry(host.segment, {"peer:box"});
  putCall(host.segment, options.name, "localhost", "m", "hello", 9);
  const std::unique_ptr<Endpoint> endpoint = open();
  ASSERT_NE(endpoint, nullptr);
  auto events = step(*endpoint);
  ASSERT_EQ(kindsOf(events), (std::vector<std::string>{"Listening", "Call"}));
  EXPECT_EQ(events[0].registryOffset, 0xA019);
  EXPECT_EQ(events[1].call.text, "hello");
  EXPECT_TRUE(called(OpenLock));
  EXPECT_TRUE(called("GetNamedObjectIdentity(MacromediaMutexOmega)"));

  const std::optional<std::uint64_t> id = endpoint->send("peer:box", "one", "1");
  ASSERT_TRUE(id.has_value());
  events = step(*endpoint);
  ASSERT_EQ(kindsOf(events), std::vector<std::string>{"Sent"});
  EXPECT_EQ(events[0].sendId, *id);
  const auto slot = decodeSlot(host.view());
  ASSERT_TRUE(slot.complete());
  EXPECT_EQ(slot.addressee().bytes(), "peer:box");
  EXPECT_EQ(slot.method().bytes(), "one");
}

TEST_F(EndpointOnAHostTest, ALockNoLongerUnderTheNameIsToldByTheHostItIsGiven) {
  putCall(host.segment, options.name, "localhost", "m", "t", 5);
  host.lockNameTakenOver = true;
  host.lockUnderName = ObjectIdentity{0x2A, 7};
  const auto image = host.segment;
  const std::unique_ptr<Endpoint> endpoint = open();
  ASSERT_NE(endpoint, nullptr);
  EXPECT_TRUE(step(*endpoint).empty());
  EXPECT_FALSE(called(MapSegment));
  EXPECT_EQ(host.segment, image);
  // The next cycle opens the new player's lock, the one under the name, and lists with it.
  host.lockIdentity = host.lockUnderName;
  EXPECT_EQ(kindsOf(step(*endpoint)), (std::vector<std::string>{"Listening", "Call"}));
}

// The queue a program hands its sends to: bounded, counted from 1, taken whole in order.
TEST(EndpointControlTest, TheQueueIsBoundedAndKeepsItsOrder) {
  HostDouble host;
  host.clock = 77;
  EndpointControl control(host, 3);
  EXPECT_EQ(control.push("a", "m", "1"), std::optional<std::uint64_t>(1));
  EXPECT_EQ(control.push("a", "m", "2"), std::optional<std::uint64_t>(2));
  EXPECT_EQ(control.push("a", "m", "3"), std::optional<std::uint64_t>(3));
  EXPECT_EQ(control.push("a", "m", "4"), std::nullopt);
  const auto taken = control.takeSends();
  ASSERT_EQ(taken.size(), 3u);
  EXPECT_EQ(taken[0].text, "1");
  EXPECT_EQ(taken[2].text, "3");
  EXPECT_EQ(taken[0].handedOverAt, 77u);
  // Taken by the cycle, they still wait to be written: no room until they leave its queue.
  EXPECT_EQ(control.push("a", "m", "5"), std::nullopt);
  control.sendsLeftQueue(1);
  // Room again once one has left; ids go on.
  EXPECT_EQ(control.push("a", "m", "5", 9), std::optional<std::uint64_t>(4));
  EXPECT_EQ(control.push("a", "m", "6"), std::nullopt);
  const auto next = control.takeSends();
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].player, 9u);
}

TEST(EndpointControlTest, AStopRequestKeepsTheFirstStatusAndEndsAPause) {
  HostDouble host;
  EndpointControl control(host, 1);
  EXPECT_EQ(control.stopStatus(), 0);
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    control.requestStop(7);
  });
  // A back-off of a minute ends with the request.
  control.backOff(60000);
  stopper.join();
  EXPECT_EQ(control.stopStatus(), 7);
  EXPECT_FALSE(control.requestStop(8));
  EXPECT_EQ(control.stopStatus(), 7);
}

// A status of 0 cannot stop anything: refused, and the endpoint goes on.
TEST(EndpointControlTest, AStopRequestOfZeroIsRefused) {
  HostDouble host;
  EndpointControl control(host, 1);
  EXPECT_FALSE(control.requestStop(0));
  EXPECT_EQ(control.stopStatus(), 0);
  EXPECT_TRUE(control.requestStop(5));
  EXPECT_EQ(control.stopStatus(), 5);
}

// The public header's statuses are the cycle's, each named; the version is one in three forms.
TEST(EndpointContract, StatusesAreNamedAndTheVersionIsOne) {
  const std::pair<int, const char*> named[] = {
      {StepGoOn, "going on"},
      {StepMapFailed, "the player's segment could not be mapped"},
      {StepUnmapFailed, "unmapping the player's segment failed"},
      {StepSegmentCloseFailed, "closing the segment's handle failed"},
      {StepReleaseFailed, "releasing the player's lock failed"},
      {StepLockCloseFailed, "closing the lock's handle failed"},
      {StepInternalError, "internal error: a segment access outside the view was stopped"},
      {130, "stopped with status 130"},
      {-7, "stopped with status -7"},
  };
  for (const auto& [status, text] : named) EXPECT_EQ(stepStatusText(status), text) << status;
  EXPECT_EQ(StepMapFailed, ViewFailed);
  EXPECT_EQ(StepInternalError, InternalErrorExit);
  EXPECT_STREQ(libraryVersion(), VANTREL_VERSION_STRING);
  EXPECT_EQ(std::string(VANTREL_VERSION_STRING), std::to_string(VANTREL_VERSION_MAJOR) + "." +
                                                     std::to_string(VANTREL_VERSION_MINOR) + "." +
                                                     std::to_string(VANTREL_VERSION_PATCH));
  EXPECT_STREQ(libraryVersion(), VANTREL_PROJECT_VERSION);
}

TEST(EndpointControlTest, ASendEndsThePauseEarly) {
  HostDouble host;
  EndpointControl control(host, 4);
  std::thread sender([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    control.push("a", "m", "t");
  });
  // A pause of a minute ends with the send.
  control.pause(60000);
  sender.join();
  // The send that ended the pause is still in the queue, and waking for it does not count as a
  // stop.
  EXPECT_EQ(control.takeSends().size(), 1u);
  EXPECT_EQ(control.stopStatus(), 0);
}

}  // namespace
}  // namespace vantrel::testing
