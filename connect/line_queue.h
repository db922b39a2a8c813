// The lines waiting to be written out, between the threads that make them and the one that
// writes them. Bounded by the makers: a maker waits for room (waitForRoom) before it adds more,
// or, where it must not wait, adds its line all the same and is told through onFull that the
// queue is full (and again once it is not), so that it makes no more than it must; the writer
// takes what there is. Nothing here blocks but the waits, each with a limit, so that a caller
// can look at its requests to stop between two of them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace vantrel::connect {

class LineQueue {
 public:
  // onFull(true) once limit lines wait, onFull(false) once fewer wait again: called under the
  // queue's mutex, so that the two never pass each other; it must neither wait nor use the
  // queue.
  explicit LineQueue(std::size_t limit, std::function<void(bool)> onFull = {})
      : limit_(limit), onFull_(std::move(onFull)) {}

  // Adds a line whether or not there is room: a maker that may wait asks waitForRoom first.
  void push(std::string line);
  // True once there is room (fewer than limit lines wait), false after timeout without.
  bool waitForRoom(std::chrono::milliseconds timeout);
  // The oldest line; none after timeout with nothing there.
  std::optional<std::string> pop(std::chrono::milliseconds timeout);
  std::size_t size() const;

 private:
  // Under the mutex: tells onFull_ when the queue has become full or no longer is.
  void noteFullness();

  const std::size_t limit_;
  const std::function<void(bool)> onFull_;
  bool full_ = false;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> lines_;
};

}  // namespace vantrel::connect
