#include "connect/line_queue.h"

namespace vantrel::connect {

void LineQueue::noteFullness() {
  const bool full = lines_.size() >= limit_;
  if (full == full_) return;
  full_ = full;
  if (onFull_) onFull_(full);
}

void LineQueue::push(std::string line) {
  {
    const std::lock_guard<std::mutex> guard(mutex_);
    lines_.push_back(std::move(line));
    noteFullness();
  }
  changed_.notify_all();
}

bool LineQueue::waitForRoom() {
  std::unique_lock<std::mutex> guard(mutex_);
  changed_.wait(guard, [&] { return lines_.size() < limit_ || released_; });
  return lines_.size() < limit_;
}

std::optional<std::string> LineQueue::pop() {
  std::unique_lock<std::mutex> guard(mutex_);
  changed_.wait(guard, [&] { return !lines_.empty() || closed_; });
  if (lines_.empty()) return std::nullopt;
  std::string line = std::move(lines_.front());
  lines_.pop_front();
  noteFullness();
  guard.unlock();
  changed_.notify_all();
  return line;
}

void LineQueue::close() {
  {
    const std::lock_guard<std::mutex> guard(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

void LineQueue::release() {
  {
    const std::lock_guard<std::mutex> guard(mutex_);
    released_ = true;
  }
  changed_.notify_all();
}

std::size_t LineQueue::size() const {
  const std::lock_guard<std::mutex> guard(mutex_);
  return lines_.size();
}

}  // namespace vantrel::connect
