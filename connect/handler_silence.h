// The hint for a handler's first mistake: one that does not flush its lines (Python with its
// default buffering, writing to a pipe) leaves every call unanswered, with nothing to say why.
// The session tells this watch each call it has handed to the handler and each time it has read
// something back; once calls handed over have met silence for the limit, the watch says so,
// once for the run. A handler that is merely quiet, with no call waiting on it, is never told
// about.
//
// A thread of its own waits on a condition variable, with a deadline only while a call waits:
// nothing here polls, and the session's threads only note their news.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

namespace vantrel::connect {

// The line said, without its newline.
inline constexpr std::string_view HandlerSilenceHint =
    "vantrel-connect: the handler was handed calls and has written nothing back for 5 s; a "
    "handler must flush each line it writes (Python: print(..., flush=True))";

// How long calls handed over may meet silence before the hint.
inline constexpr std::chrono::milliseconds HandlerSilenceLimit{5000};

class HandlerSilenceWatch {
 public:
  using Clock = std::chrono::steady_clock;

  // tell is called at most once, from the watch's own thread.
  HandlerSilenceWatch(std::chrono::milliseconds limit, std::function<void()> tell);
  ~HandlerSilenceWatch();
  HandlerSilenceWatch(const HandlerSilenceWatch&) = delete;
  HandlerSilenceWatch& operator=(const HandlerSilenceWatch&) = delete;

  // A call was written to the handler's input, its write begun at writeBegan. A handler may
  // answer before the writer gets to say so: a read since writeBegan is that answer.
  void callHanded(Clock::time_point writeBegan);
  // Something came back from the handler's output.
  void lineRead();

 private:
  void watch();

  const std::chrono::milliseconds limit_;
  const std::function<void()> tell_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // Since when the first call handed over after the last read has waited; none while no call
  // waits.
  std::optional<Clock::time_point> waitingSince_;
  std::optional<Clock::time_point> lastRead_;
  bool told_ = false;
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace vantrel::connect
