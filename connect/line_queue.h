// The lines waiting to be written out, between the threads that make them and the one that
// writes them. Bounded by the makers: a maker waits for room (waitForRoom) before it adds more,
// and the writer takes what there is. Nothing here blocks but the waits, each with a limit, so
// that a caller can look at its requests to stop between two of them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace vantrel::connect {

class LineQueue {
 public:
  explicit LineQueue(std::size_t limit) : limit_(limit) {}

  // Adds a line whether or not there is room: a maker asks waitForRoom first.
  void push(std::string line);
  // True once there is room (fewer than limit lines wait), false after timeout without.
  bool waitForRoom(std::chrono::milliseconds timeout);
  // The oldest line; none after timeout with nothing there.
  std::optional<std::string> pop(std::chrono::milliseconds timeout);
  std::size_t size() const;

 private:
  const std::size_t limit_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> lines_;
};

}  // namespace vantrel::connect
