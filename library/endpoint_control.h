// What one endpoint's cycle takes from the threads around it: the sends handed over, in a
// bounded queue, and the stop request; and the back-off and pause that either of them ends
// early. send() and requestStop() may come from any thread; the cycle takes the queue's contents
// before it opens the lock, so it never waits for this queue's mutex while it owns the lock.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "library/endpoint_cycle.h"
#include "platform/platform.h"

namespace vantrel {

class EndpointControl final : public CycleControl {
 public:
  // The clock of sends' hand-over is host's, the one the cycle measures their limit on.
  EndpointControl(HostObjects& host, std::size_t queueLimit) : host_(host), limit_(queueLimit) {}

  // The send's id, counted from 1; none when queueLimit sends wait already (handed over and
  // neither written nor ended).
  std::optional<std::uint64_t> push(std::string to, std::string method, std::string text,
                                    std::uint64_t player = 0);
  // While held, the cycle leaves calls in the slot and writes no send.
  void holdCalls(bool hold) { held_.store(hold); }

  // Notes the first request and ends a pause or back-off at once; false when status is 0,
  // which cannot stop, or a request came before.
  bool requestStop(int status);
  int ownStopStatus() const { return stop_.load(); }
  // How many sends were handed over so far.
  std::uint64_t handedOver();

  int stopStatus() override;
  std::deque<QueuedSend> takeSends() override;
  void sendsLeftQueue(std::size_t count) override;
  bool callsHeld() override { return held_.load(); }
  void backOff(std::uint32_t milliseconds) override;
  void pause(std::uint32_t milliseconds) override;

 private:
  using Clock = std::chrono::steady_clock;
  // Waits until the deadline, or until ends() holds once a send or a stop request wakes it. A
  // stop signal, which no handler can tell the condition variable, is seen when the wait ends:
  // within a back-off and a pause, as the bridge sees it there, without waking every few ms.
  template <typename Ends>
  void waitUntil(Clock::time_point deadline, Ends ends);

  HostObjects& host_;
  const std::size_t limit_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<QueuedSend> sends_;
  std::uint64_t lastId_ = 0;
  std::size_t waiting_ = 0;  // handed over, not yet written or ended
  std::atomic<int> stop_{0};
  std::atomic<bool> held_{false};
};

}  // namespace vantrel
