// The lines waiting to be written out, between the threads that make them and the one that
// writes them. Bounded by the makers: a maker waits for room (waitForRoom) before it adds more,
// and the writer takes what there is. The waits have no time limit and wake only for a change:
// close() tells the writer that no more lines will come, release() lets the makers go on
// without room (at a stop, when the writer may never take another line).
#pragma once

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
  const std::size_t limit_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> lines_;
  bool closed_ = false;
  bool released_ = false;
};

}  // namespace vantrel::connect
