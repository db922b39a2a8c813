#include "connect/handler_silence.h"

#include <utility>

namespace vantrel::connect {

HandlerSilenceWatch::HandlerSilenceWatch(std::chrono::milliseconds limit,
                                         std::function<void()> tell)
    : limit_(limit), tell_(std::move(tell)), thread_([this] { watch(); }) {}

HandlerSilenceWatch::~HandlerSilenceWatch() {
  {
    const std::lock_guard<std::mutex> guard(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void HandlerSilenceWatch::callHanded(Clock::time_point writeBegan) {
  {
    const std::lock_guard<std::mutex> guard(mutex_);
    if (told_ || waitingSince_ || (lastRead_ && *lastRead_ >= writeBegan)) return;
    waitingSince_ = writeBegan;
  }
  changed_.notify_all();
}

void HandlerSilenceWatch::lineRead() {
  const std::lock_guard<std::mutex> guard(mutex_);
  lastRead_ = Clock::now();
  // Nothing to wake for: the watch finds the wait gone when its deadline comes.
  waitingSince_.reset();
}

void HandlerSilenceWatch::watch() {
  std::unique_lock<std::mutex> guard(mutex_);
  while (!ending_ && !told_) {
    if (!waitingSince_) {
      changed_.wait(guard);
      continue;
    }
    const Clock::time_point deadline = *waitingSince_ + limit_;
    if (Clock::now() < deadline) {
      changed_.wait_until(guard, deadline);
      continue;
    }
    told_ = true;
    guard.unlock();
    tell_();
    return;
  }
}

}  // namespace vantrel::connect
