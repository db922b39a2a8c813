#include "connect/connect_session.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "connect/call_line.h"
#include "connect/event_lines.h"
#include "connect/handler_silence.h"
#include "connect/line_queue.h"
#include "connect/line_splitter.h"
#include "connect/stop_signal_watch.h"
#include "platform/platform.h"

namespace vantrel::connect {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// How long the handler's output may stay open (by a process it started) once it has ended.
constexpr milliseconds HandlerOutputGrace{500};
// How long the events left at a stop may wait for their reader.
constexpr milliseconds FinalWriteLimit{100};
// Outcomes that may still follow a sent call (taken, taken back, gone with its player): the
// latest few are kept.
constexpr std::size_t RecentSentLimit = 64;

// Through the guarded writer: a standard error that nobody reads gives way to a request to end.
void complain(const std::string& line) {
  static_cast<void>(standardError().write("vantrel-connect: " + line + "\n"));
}

// The states of a run, as connect_session.h describes them.
enum class Phase { Serving, Settling, Draining, Stopping, Ending };

class Session {
 public:
  Session(Endpoint& endpoint, SessionStreams streams, std::size_t backlog)
      : endpoint_(endpoint),
        streams_(streams),
        // A full backlog holds the endpoint's calls rather than its cycles, which go on: see
        // onEvent.
        events_(backlog, [&endpoint](bool full) { endpoint.holdCalls(full); }) {}

  int run(std::string firstLine) {
    if (!firstLine.empty()) events_.push(std::move(firstLine));
    // The hint for a handler that never answers, made before the threads that feed it.
    if (streams_.handler != nullptr) {
      silence_.emplace(HandlerSilenceLimit, [] {
        static_cast<void>(standardError().write(std::string(HandlerSilenceHint) + "\n"));
      });
    }
    const StopSignalWatch signals([this](int status) { stop(status); });
    std::thread writer([this] { writeEvents(); });
    std::thread reader([this] { readCalls(); });
    std::thread handlerWatch;
    if (streams_.handler != nullptr) handlerWatch = std::thread([this] { watchHandler(); });

    int status = cycle();
    if (status == 0) {
      enter(Phase::Draining);
      status = drain();
    } else {
      enter(Phase::Stopping);
      status = stopStatusAfter(status);
      stop(status);
      finalWrite();
    }
    enter(Phase::Ending);
    writer.join();
    streams_.calls.cancel();
    reader.join();
    if (streams_.handler != nullptr) {
      endHandlerOnce();
      handlerWatch.join();
    }
    if (streams_.recording != nullptr) streams_.recording->finish(endpoint_.sendsInFlight() == 0);
    return status;
  }

 private:
  // Serving and Settling: the cycles, until a stop (its status) or until the calls have ended
  // and every one has its outcome (0).
  int cycle() {
    // Each event handed out as the cycle gives the lock back, before its pause: a call reaches
    // its reader without waiting for the pause.
    const std::function<void(const Event&)> handOut = [this](const Event& event) {
      onEvent(event);
    };
    for (;;) {
      const int status = endpoint_.step(handOut);
      const std::lock_guard<std::mutex> guard(mutex_);
      ++cycles_;
      // A reader that found the send queue full looks again.
      if (readerWaits_) changed_.notify_all();
      if (status != 0) return status;
      if (!callsEnded_) continue;
      phase_ = Phase::Settling;
      // A handler's status is what the run ends with: its end is waited for too.
      const bool handlerDone = streams_.handler == nullptr || handlerStatus_.has_value();
      if (handlerDone && endpoint_.sendsInFlight() == 0) return 0;
    }
  }

  // Draining: every event written, unless a stop cuts it short. The run's status.
  int drain() {
    events_.close();
    {
      std::unique_lock<std::mutex> guard(mutex_);
      changed_.wait(guard, [&] { return writerDone_ || stop_ != 0; });
      if (stop_ == 0) return handlerStatus_.value_or(0);
    }
    finalWrite();
    const std::lock_guard<std::mutex> guard(mutex_);
    return stop_;
  }

  // What a run that the cycles ended ends with: the stop request's status, or 1 for a failed
  // run, which is said on standard error.
  int stopStatusAfter(int cycleStatus) {
    {
      const std::lock_guard<std::mutex> guard(mutex_);
      if (stop_ != 0) return stop_;
    }
    if (const int requested = endpoint_.stopStatus(); requested != 0) return requested;
    complain("the run failed: " +
             (lastNotice_.empty() ? "status " + std::to_string(cycleStatus) : lastNotice_));
    return 1;
  }

  // Stopping: the events left get FinalWriteLimit to be taken, then the write is cancelled.
  void finalWrite() {
    events_.close();
    std::unique_lock<std::mutex> guard(mutex_);
    if (!changed_.wait_for(guard, FinalWriteLimit, [&] { return writerDone_; })) {
      guard.unlock();
      streams_.events.cancel();
    }
  }

  void enter(Phase phase) {
    const std::lock_guard<std::mutex> guard(mutex_);
    phase_ = phase;
  }

  // A stop, from any thread: the first one's status counts. Every wait of the session ends at
  // once, and a handler is asked to end right away.
  void stop(int status) {
    bool ask = false;
    {
      const std::lock_guard<std::mutex> guard(mutex_);
      if (stop_ == 0) stop_ = status;
      if (streams_.handler != nullptr && !askedAt_) {
        askedAt_ = Clock::now();
        ask = !handlerStatus_;
      }
    }
    endpoint_.requestStop(status);
    events_.release();
    streams_.calls.cancel();
    if (ask) streams_.handler->askToEnd();
    changed_.notify_all();
  }

  bool stopped() {
    const std::lock_guard<std::mutex> guard(mutex_);
    return stop_ != 0;
  }

  // Ending, handler mode: its input closed (the writer has ended), then its end awaited, for
  // what is left of its grace since it was asked, then ended outright.
  void endHandlerOnce() {
    HandlerProcess& handler = *streams_.handler;
    handler.closeEvents();
    std::unique_lock<std::mutex> guard(mutex_);
    if (handlerStatus_) return;
    if (!askedAt_) {
      askedAt_ = Clock::now();
      guard.unlock();
      handler.askToEnd();
      guard.lock();
    }
    if (!changed_.wait_until(guard, *askedAt_ + HandlerGraceTime,
                             [&] { return handlerStatus_.has_value(); })) {
      guard.unlock();
      handler.endNow();
    }
  }

  // Its own thread, handler mode: the handler's end, and then the end of its output.
  void watchHandler() {
    const int status = streams_.handler->awaitEnd();
    std::unique_lock<std::mutex> guard(mutex_);
    handlerStatus_ = status;
    changed_.notify_all();
    if (!changed_.wait_for(guard, HandlerOutputGrace, [&] { return callsEnded_ || stop_ != 0; })) {
      guard.unlock();
      // A process the handler started holds its output open: its calls have ended all the same.
      streams_.calls.cancel();
    }
  }

  // Adds a line once there is room, or at once when the run is stopping.
  void emit(std::string line) {
    events_.waitForRoom();
    events_.push(std::move(line));
  }

  // Never waits: the cycles go on while the backlog is full, with the endpoint's calls held
  // (left in the slot) and no send written, so that only the outcomes of the sends handed over
  // (the send queue's limit and the one written) can pass the backlog, and no more sends come
  // until it has room (takeLine waits for it).
  void onEvent(const Event& event) {
    if (streams_.recording != nullptr) streams_.recording->onEvent(event);
    std::optional<SendOrigin> origin;
    if (event.kind == EventKind::Sent || event.kind == EventKind::Unsent ||
        event.kind == EventKind::Taken) {
      const std::lock_guard<std::mutex> guard(originsMutex_);
      origin = takeOrigin(event);
    }
    if (event.kind == EventKind::Notice) lastNotice_ = event.detail;
    events_.push(eventLine(event, endpoint_.options().name, origin ? &*origin : nullptr));
  }

  // Under originsMutex_: where the send came from. A sent call stays among the recent ones,
  // for the outcome that may follow it.
  std::optional<SendOrigin> takeOrigin(const Event& event) {
    const auto waiting = waiting_.find(event.sendId);
    if (waiting != waiting_.end()) {
      SendOrigin origin = std::move(waiting->second);
      waiting_.erase(waiting);
      if (event.kind == EventKind::Sent) {
        recentSent_.emplace_back(event.sendId, origin);
        if (recentSent_.size() > RecentSentLimit) recentSent_.pop_front();
      }
      return origin;
    }
    for (auto recent = recentSent_.begin(); recent != recentSent_.end(); ++recent) {
      if (recent->first != event.sendId) continue;
      SendOrigin origin = std::move(recent->second);
      recentSent_.erase(recent);
      return origin;
    }
    return std::nullopt;
  }

  // Its own thread: the calls, until their end, or a stop.
  void readCalls() {
    LineSplitter splitter(MaxLineBytes);
    const auto onLine = [this](std::string_view line, bool overlong) { takeLine(line, overlong); };
    std::string bytes;
    for (;;) {
      bytes.clear();
      if (streams_.calls.read(bytes) != ReadResult::Data) break;
      if (silence_) silence_->lineRead();
      splitter.feed(bytes, onLine);
      if (stopped()) break;
    }
    // Cancelled without a stop: the handler has ended, and its output with it.
    if (!stopped()) splitter.finish(onLine);
    {
      const std::lock_guard<std::mutex> guard(mutex_);
      callsEnded_ = true;
    }
    changed_.notify_all();
  }

  void takeLine(std::string_view line, bool overlong) {
    ++lineNumber_;
    if (overlong) {
      emit(errorLine(lineNumber_, "line longer than " + std::to_string(MaxLineBytes) + " bytes"));
      return;
    }
    LineReading reading = readCallLine(line);
    if (!reading.call) {
      emit(errorLine(lineNumber_, reading.refusal));
      return;
    }
    CallLine& call = *reading.call;
    SendOrigin origin{lineNumber_, std::move(call.id)};
    for (const auto& [field, value] : {std::pair<const char*, const std::string*>{"to", &call.to},
                                       {"method", &call.method},
                                       {"text", &call.text}}) {
      if (value->size() > MaxValueBytes) {
        emit(tooLongLine(origin, field));
        return;
      }
    }
    // No send while the backlog is full: its outcome would pass the backlog.
    events_.waitForRoom();
    for (;;) {
      {
        // The origin is stored under the id before the cycle thread, which takes it with the
        // send's outcome, can look for it.
        const std::lock_guard<std::mutex> guard(originsMutex_);
        if (const auto id = endpoint_.send(call.to, call.method, call.text, call.player)) {
          waiting_.emplace(*id, origin);
          if (streams_.recording != nullptr) {
            streams_.recording->handedOver(*id, call.to, call.method, call.text);
          }
          return;
        }
      }
      // The endpoint's queue is full: nothing more is read until a cycle has taken from it.
      std::unique_lock<std::mutex> guard(mutex_);
      const std::uint64_t seen = cycles_;
      readerWaits_ = true;
      changed_.wait(guard,
                    [&] { return cycles_ != seen || stop_ != 0 || phase_ >= Phase::Draining; });
      readerWaits_ = false;
      if (stop_ != 0 || phase_ >= Phase::Draining) break;
    }
    Event unsent;
    unsent.kind = EventKind::Unsent;
    unsent.unsent = UnsentReason::Stopped;
    emit(eventLine(unsent, endpoint_.options().name, &origin));
  }

  // Its own thread: the events, until the queue is closed and written, or the write cancelled.
  void writeEvents() {
    bool broken = false;
    while (const auto line = events_.pop()) {
      if (broken) continue;
      std::string_view rest = *line;
      const auto writeBegan = HandlerSilenceWatch::Clock::now();
      while (!rest.empty()) {
        const WriteResult result = streams_.events.write(rest);
        if (result == WriteResult::Written) continue;
        if (result == WriteResult::Cancelled) {
          finishWriting();
          return;
        }
        broken = true;
        // A handler that closed its input may still send calls: its end is what ends the run.
        // Standard output gone or failing: nobody is left to tell anything.
        if (streams_.handler == nullptr) {
          if (result == WriteResult::Failed) {
            complain("cannot write the events: " + streams_.events.problem());
          }
          stop(result == WriteResult::Gone ? readerGoneStatus() : 1);
        }
        break;
      }
      // A call handed to the handler is one that it owes an answer, or at least a line.
      if (silence_ && rest.empty() && line->rfind(R"({"event":"call",)", 0) == 0) {
        silence_->callHanded(writeBegan);
      }
    }
    finishWriting();
  }

  void finishWriting() {
    {
      const std::lock_guard<std::mutex> guard(mutex_);
      writerDone_ = true;
    }
    changed_.notify_all();
  }

  Endpoint& endpoint_;
  SessionStreams streams_;
  LineQueue events_;

  // The run's state, under mutex_; changed_ tells of every change.
  std::mutex mutex_;
  std::condition_variable changed_;
  Phase phase_ = Phase::Serving;
  int stop_ = 0;                              // the first stop's status
  std::uint64_t cycles_ = 0;                  // cycles run
  bool readerWaits_ = false;                  // for room in the endpoint's send queue
  bool callsEnded_ = false;                   // the reader has handed over its last call
  bool writerDone_ = false;                   // the writer has ended
  std::optional<int> handlerStatus_;          // once the handler has ended
  std::optional<Clock::time_point> askedAt_;  // when the handler was asked to end

  // Where each send came from, under originsMutex_.
  std::mutex originsMutex_;
  std::map<std::uint64_t, SendOrigin> waiting_;
  std::deque<std::pair<std::uint64_t, SendOrigin>> recentSent_;

  std::uint64_t lineNumber_ = 0;  // the reader's
  std::string lastNotice_;        // the cycle thread's: what a failed run said last
  // Handler mode: the hint for a handler that never answers.
  std::optional<HandlerSilenceWatch> silence_;
};

}  // namespace

int runSession(Endpoint& endpoint, SessionStreams streams, std::size_t backlog,
               std::string firstLine) {
  Session session(endpoint, streams, backlog);
  return session.run(std::move(firstLine));
}

}  // namespace vantrel::connect
