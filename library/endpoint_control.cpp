#include "library/endpoint_control.h"

#include <algorithm>
#include <utility>

#include "vantrel/endpoint.h"

namespace vantrel {
namespace {

// A pause that a send ends lasts at least this long, so that the player still gets its lock.
constexpr std::chrono::milliseconds ShortestPause{1};

}  // namespace

std::optional<std::uint64_t> EndpointControl::push(std::string to, std::string method,
                                                   std::string text, std::uint64_t player) {
  const std::uint32_t now = host_.GetTickCount();
  std::uint64_t id = 0;
  {
    const std::lock_guard<std::mutex> guard(mutex_);
    if (waiting_ >= limit_) return std::nullopt;
    ++waiting_;
    id = ++lastId_;
    sends_.push_back(
        QueuedSend{id, std::move(to), std::move(method), std::move(text), now, player});
  }
  changed_.notify_all();
  return id;
}

bool EndpointControl::requestStop(int status) {
  if (status == 0) return false;
  int none = 0;
  if (!stop_.compare_exchange_strong(none, status)) return false;
  // Taken and given back, so that a waiter between its look and its wait cannot miss the news.
  { const std::lock_guard<std::mutex> guard(mutex_); }
  changed_.notify_all();
  return true;
}

std::uint64_t EndpointControl::handedOver() {
  const std::lock_guard<std::mutex> guard(mutex_);
  return lastId_;
}

int EndpointControl::stopStatus() {
  if (const int own = stop_.load(); own != 0) return own;
  return stopSignalStatus();
}

std::deque<QueuedSend> EndpointControl::takeSends() {
  const std::lock_guard<std::mutex> guard(mutex_);
  std::deque<QueuedSend> taken;
  taken.swap(sends_);
  return taken;
}

void EndpointControl::sendsLeftQueue(std::size_t count) {
  const std::lock_guard<std::mutex> guard(mutex_);
  waiting_ -= std::min(count, waiting_);
}

template <typename Ends>
void EndpointControl::waitUntil(Clock::time_point deadline, Ends ends) {
  std::unique_lock<std::mutex> guard(mutex_);
  // ends() runs with mutex_ owned, so it may read sends_.
  while (!ends()) {
    const auto now = Clock::now();
    if (now >= deadline) return;
    changed_.wait_until(guard, deadline);
  }
}

void EndpointControl::backOff(std::uint32_t milliseconds) {
  // A new send wakes this wait but does not end it.
  waitUntil(Clock::now() + std::chrono::milliseconds(milliseconds),
            [this] { return stopStatus() != 0; });
}

void EndpointControl::pause(std::uint32_t milliseconds) {
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::milliseconds(milliseconds);
  // One wait while nothing comes, as the bridge's pause is one sleep; a send that ends it
  // sooner than ShortestPause waits out the rest of that.
  waitUntil(deadline, [this] { return stopStatus() != 0 || !sends_.empty(); });
  waitUntil(std::min(deadline, start + ShortestPause), [this] { return stopStatus() != 0; });
}

}  // namespace vantrel
