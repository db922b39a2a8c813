// The lines waiting to be written out, between the threads that make them and the one that
// writes them. Bounded by the makers: a maker waits for room (waitForRoom) before it adds more,
// or, where it must not wait, adds its line all the same and is told through onFull that the
// queue is full (and again once it is not), so that it makes no more than it must; the writer
// takes what there is. The waits have no time limit and wake only for a change:
// close() tells the writer that no more lines will come, release() lets the makers go on
// without room (at a stop, when the writer may never take another line).
#pragma once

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
  // Waits until fewer than limit lines wait (true) or the queue is released (false).
  bool waitForRoom();
  // The oldest line, waiting for one; none once the queue is closed and empty.
  std::optional<std::string> pop();
  // No more lines will come.
  void close();
  // From now on waitForRoom returns at once.
  void release();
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
  bool closed_ = false;
  bool released_ = false;
};

}  // namespace vantrel::connect
