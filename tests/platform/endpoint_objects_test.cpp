// Endpoints on the platform's real kernel objects, made by the player's side in this process:
// two endpoints in two threads talking through the one slot, the mark per name, a replaced
// player, and a stop while another holds the lock. The same tests on Linux and under Wine.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "channel/settings.h"
#include "platform/bridge_presence.h"
#include "platform/host_objects.h"
#include "platform/player_objects.h"
#include "vantrel/endpoint.h"

namespace vantrel {
namespace {

using participant::PlayerObjects;
using Clock = std::chrono::steady_clock;

// A refused open is recorded as a non-fatal failure and still returns null, so callers check the
// pointer before using it. A notice on an otherwise good open fails the test too.
std::unique_ptr<Endpoint> openOn(const std::string& name) {
  EndpointOptions options;
  options.name = name;
  OpenResult opened = Endpoint::open(options);
  EXPECT_NE(opened.endpoint, nullptr) << opened.problem;
  EXPECT_EQ(opened.notice, "");
  // The endpoint is a member of a local object, so it is not moved implicitly on return, and a
  // unique_ptr cannot be copied.
  return std::move(opened.endpoint);
}

// Steps until an event of kind comes, for at most ten seconds; whether it came.
bool stepUntil(Endpoint& endpoint, EventKind kind, std::vector<Event>* seen = nullptr) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  // The deadline is looked at only between steps, so a step that blocks is not cut short by it. A
  // step that returns a stop status ends the search early with false.
  while (Clock::now() < deadline) {
    std::vector<Event> events;
    if (endpoint.step(events) != 0) return false;
    for (const Event& event : events) {
      // Recorded before the kind is compared, so on success the wanted event is the last in seen.
      // Later events of the same step are dropped.
      if (seen != nullptr) seen->push_back(event);
      if (event.kind == kind) return true;
    }
  }
  return false;
}

// The player's objects exist before each test body opens an endpoint. A test can reset and
// recreate them to play a player that leaves and another that comes.
class EndpointObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string whyNot;
    objects = PlayerObjects::create(participant::PlayerSegmentLength, &whyNot);
    ASSERT_NE(objects, nullptr) << whyNot;
  }
  std::unique_ptr<PlayerObjects> objects;
};

TEST_F(EndpointObjectsTest, TwoEndpointsInTwoThreadsTalkThroughTheOneSlot) {
  const std::unique_ptr<Endpoint> a = openOn("vantrel-test:a");
  const std::unique_ptr<Endpoint> b = openOn("vantrel-test:b");
  ASSERT_TRUE(a && b);
  std::vector<Event> seenByA;
  std::vector<Event> seenByB;
  // Handed over before anyone listens: it waits for b to be listed.
  const auto ping = a->send("vantrel-test:b", "ping", std::string("\xff\x00 bytes", 8));
  ASSERT_TRUE(ping.has_value());
  std::thread threadB([&] {
    const int status = b->run([&](const Event& event) {
      seenByB.push_back(event);
      if (event.kind == EventKind::Call) {
        // The reply goes back only if the call came with the domain "localhost". Otherwise a gets
        // no pong, never asks for its stop with 6, and the watchdog's 99 fails the test.
        EXPECT_TRUE(b->send(event.call.domain == "localhost" ? "vantrel-test:a" : "nobody", "pong",
                            event.call.text)
                        .has_value());
      }
      // Seen taken by a: a stop before would take the answer back.
      if (event.kind == EventKind::Taken) b->requestStop(5);
    });
    EXPECT_EQ(status, 5);
  });
  std::thread threadA([&] {
    const int status = a->run([&](const Event& event) {
      seenByA.push_back(event);
      if (event.kind == EventKind::Call) a->requestStop(6);
    });
    EXPECT_EQ(status, 6);
  });
  // Whatever happens, the threads end.
  std::thread watchdog([&] {
    // At most 200 sleeps of 50 ms, so about ten seconds, and less once both endpoints have a stop
    // status.
    for (int i = 0; i < 200 && (a->stopStatus() == 0 || b->stopStatus() == 0); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Also reached after a normal end, perhaps before run has returned. The expected 5 and 6
    // therefore rely on the first stop request being kept over a later one.
    a->requestStop(99);
    b->requestStop(99);
  });
  // The vectors of seen events have no lock: each is written by one thread and read here only
  // after the joins.
  threadA.join();
  threadB.join();
  watchdog.join();

  const auto find = [](const std::vector<Event>& events, EventKind kind) {
    for (const Event& event : events) {
      if (event.kind == kind) return &event;
    }
    // The cast gives both returns of the lambda the same type, which its deduced return type
    // requires.
    return static_cast<const Event*>(nullptr);
  };
  ASSERT_NE(find(seenByA, EventKind::Sent), nullptr);
  EXPECT_EQ(find(seenByA, EventKind::Sent)->sendId, *ping);
  const Event* received = find(seenByB, EventKind::Call);
  ASSERT_NE(received, nullptr);
  EXPECT_EQ(received->call.to, "vantrel-test:b");
  EXPECT_EQ(received->call.method, "ping");
  // The length 8 is given because the second byte is zero: built from the bare literal, the string
  // would end after one byte.
  EXPECT_EQ(received->call.text, std::string("\xff\x00 bytes", 8));
  const Event* answer = find(seenByA, EventKind::Call);
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer->call.method, "pong");
  EXPECT_EQ(answer->call.text, std::string("\xff\x00 bytes", 8));
  EXPECT_EQ(find(seenByA, EventKind::Unsent), nullptr);
  EXPECT_EQ(find(seenByB, EventKind::Unsent), nullptr);
}

TEST_F(EndpointObjectsTest, ASecondEndpointOnANameIsRefusedWhileTheFirstLives) {
  std::unique_ptr<Endpoint> first = openOn("vantrel-test:once");
  ASSERT_NE(first, nullptr);
  EndpointOptions options;
  options.name = "vantrel-test:once";
  OpenResult second = Endpoint::open(options);
  EXPECT_EQ(second.endpoint, nullptr);
  EXPECT_NE(second.problem.find("vantrel-test:once"), std::string::npos) << second.problem;
  // Another name is another mark.
  EXPECT_NE(openOn("vantrel-test:other"), nullptr);
  // Destroying the endpoint must free its name, so the same name opens again at once.
  first.reset();
  EXPECT_NE(openOn("vantrel-test:once"), nullptr);
}

TEST_F(EndpointObjectsTest, AnEndpointOnTheBridgesNameHoldsTheBridgesMark) {
  const std::unique_ptr<Endpoint> endpoint = openOn(std::string(OwnName));
  ASSERT_NE(endpoint, nullptr);
  const BridgeClaim bridge = claimBridgePresence();
  EXPECT_TRUE(bridge.refused);
  EXPECT_EQ(bridge.presence, nullptr);
}

TEST_F(EndpointObjectsTest, TheNameIsListedAgainWithANewPlayer) {
  const std::unique_ptr<Endpoint> endpoint = openOn("vantrel-test:again");
  ASSERT_NE(endpoint, nullptr);
  // The endpoint has to be listening first, so that losing the objects shows up as a player that
  // went.
  ASSERT_TRUE(stepUntil(*endpoint, EventKind::Listening));
  objects.reset();
  std::vector<Event> seen;
  ASSERT_TRUE(stepUntil(*endpoint, EventKind::NoPlayer, &seen));
  // The first event after the objects went must be the loss itself, ahead of the NoPlayer that
  // ended the search.
  EXPECT_EQ(seen.front().kind, EventKind::PlayerGone);
  objects = PlayerObjects::create();
  ASSERT_NE(objects, nullptr);
  seen.clear();
  ASSERT_TRUE(stepUntil(*endpoint, EventKind::Listening, &seen));
  EXPECT_EQ(seen.back().registryOffset, 0xA010);
}

TEST_F(EndpointObjectsTest, AStopEndsTheWaitForALockHeldElsewhere) {
  const std::unique_ptr<Endpoint> endpoint = openOn("vantrel-test:stop");
  ASSERT_NE(endpoint, nullptr);
  HostObjects& host = platformHostObjects();
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false;
  bool letGo = false;
  // The lock is recursive for its owning thread, so a thread other than the one that steps has to
  // hold it. Otherwise the step would get it at once.
  std::thread holder([&] {
    const Handle lock = host.OpenMutexA(MutexAllAccess, false, LockName.data());
    ASSERT_NE(lock, nullptr);
    ASSERT_EQ(host.WaitForSingleObject(lock, 5000), WaitObject0);
    std::unique_lock<std::mutex> guard(mutex);
    held = true;
    changed.notify_all();
    // Bounded, so that a stop that fails to end the step is reported after 20 seconds and the lock
    // is given back, rather than both sides waiting for good.
    changed.wait_for(guard, std::chrono::seconds(20), [&] { return letGo; });
    EXPECT_TRUE(letGo) << "the stop did not end the endpoint's wait";
    guard.unlock();
    host.ReleaseMutex(lock);
    host.CloseHandle(lock);
  });
  {
    std::unique_lock<std::mutex> guard(mutex);
    // The step must not begin until the lock is taken, or it could find it free.
    changed.wait(guard, [&] { return held; });
  }
  std::thread stopper([&] {
    // Gives the step below time to be waiting for the lock when the stop arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    endpoint->requestStop(9);
  });
  std::vector<Event> events;
  const int status = endpoint->step(events);
  {
    // Still held elsewhere: the stop, not the lock, ended the wait.
    const std::lock_guard<std::mutex> guard(mutex);
    EXPECT_FALSE(letGo);
    letGo = true;
  }
  changed.notify_all();
  stopper.join();
  holder.join();
  EXPECT_EQ(status, 9);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(endpoint->stopStatus(), 9);
}

}  // namespace
}  // namespace vantrel
