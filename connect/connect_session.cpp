#include "connect/connect_session.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "connect/call_line.h"
#include "connect/event_lines.h"
#include "connect/line_queue.h"
#include "connect/line_splitter.h"

namespace vantrel::connect {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// The stop this session asks for itself once the calls have ended and every one handed over
// has its outcome: no process status can be this, so it cannot be taken for a signal's.
constexpr int CallsEndedStatus = 0x10000;
// How often the threads look at the requests to stop while they wait.
constexpr milliseconds Look{100};
// How long the handler's output may stay open (by a process it started) once it has ended.
constexpr milliseconds HandlerOutputGrace{500};
// How long the events left at a stop may wait for their reader.
constexpr milliseconds FinalWriteLimit{1000};
// Outcomes that may still follow a sent call (taken, taken back, gone with its player): the
// latest few are kept.
constexpr std::size_t RecentSentLimit = 64;

class Session {
 public:
  Session(Endpoint& endpoint, SessionStreams streams, std::size_t backlog)
      : endpoint_(endpoint),
        streams_(streams),
        // A full backlog holds the endpoint's calls rather than its cycles, which go on: see
        // onEvent.
        events_(backlog, [&endpoint](bool full) { endpoint.holdCalls(full); }) {}

  int run() {
    std::thread writer([this] { writeEvents(); });
    std::thread reader([this] { readCalls(); });
    const int status = endpoint_.run([this](const Event& event) { onEvent(event); });
    finishing_ = true;
    finishDeadline_ = Clock::now() + FinalWriteLimit;
    reader.join();
    // The writer ends once the queue is written or its reader has stalled past the limit;
    // on Windows it may sit in a write that nobody takes, and is left to end with the process.
    const auto writerGiveUp = Clock::now() + FinalWriteLimit + Look * 5;
    while (!writerDone_ && Clock::now() < writerGiveUp) std::this_thread::sleep_for(milliseconds{5});
    HandlerProcess* handler = streams_.handler;
    if (!writerDone_) {
      // The writer holds this session; the process ends under it, the handler ended first.
      const int handlerStatus = handler != nullptr ? endHandler(*handler) : 0;
      std::fflush(nullptr);
      std::_Exit(status == CallsEndedStatus ? handlerStatus : status);
    }
    writer.join();
    if (handler == nullptr) return status == CallsEndedStatus ? 0 : status;
    handler->closeEvents();
    const int handlerStatus = endHandler(*handler);
    return status == CallsEndedStatus ? handlerStatus : status;
  }

 private:
  bool stopping() const { return endpoint_.stopStatus() != 0; }

  // Adds a line once there is room, or at once when the run is stopping.
  void emit(std::string line) {
    while (!events_.waitForRoom(Look) && !stopping()) {
    }
    events_.push(std::move(line));
  }

  // Never waits: the cycles go on while the backlog is full, with the endpoint's calls held
  // (left in the slot) and no send written, so that only the outcomes of the sends handed over
  // (the send queue's limit and the one written) can pass the backlog, and no more sends come
  // until it has room (takeLine waits for it).
  void onEvent(const Event& event) {
    std::optional<SendOrigin> origin;
    if (event.kind == EventKind::Sent || event.kind == EventKind::Unsent ||
        event.kind == EventKind::Taken) {
      const std::lock_guard<std::mutex> guard(originsMutex_);
      origin = takeOrigin(event);
    }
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

  void readCalls() {
    LineSplitter splitter(MaxLineBytes);
    const auto onLine = [this](std::string_view line, bool overlong) { takeLine(line, overlong); };
    std::optional<Clock::time_point> handlerEnded;
    std::string bytes;
    while (!stopping()) {
      bytes.clear();
      const ReadResult result = streams_.calls.read(bytes, Look);
      if (result == ReadResult::Data) splitter.feed(bytes, onLine);
      if (result == ReadResult::End || result == ReadResult::Failed) break;
      if (streams_.handler != nullptr && !handlerEnded &&
          streams_.handler->waitForEnd(milliseconds{0})) {
        handlerEnded = Clock::now();
      }
      if (handlerEnded && Clock::now() - *handlerEnded > HandlerOutputGrace) break;
    }
    if (stopping()) return;
    splitter.finish(onLine);
    // Every call handed over is done first: written and taken, or reported unsent. A handler's
    // status is what the run ends with, so it is waited for too.
    while (!stopping()) {
      const bool settled = endpoint_.sendsInFlight() == 0;
      if (settled && (streams_.handler == nullptr || streams_.handler->waitForEnd(Look))) {
        endpoint_.requestStop(CallsEndedStatus);
        return;
      }
      std::this_thread::sleep_for(milliseconds{10});
    }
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
    while (!events_.waitForRoom(Look) && !stopping()) {
    }
    // The endpoint counts its sends from 1 in the order given, and only this thread sends: the
    // origin is in place before the send's outcome can come.
    {
      const std::lock_guard<std::mutex> guard(originsMutex_);
      waiting_[nextSendId_] = origin;
    }
    for (;;) {
      const auto id = endpoint_.send(call.to, call.method, call.text, call.player);
      if (id) {
        nextSendId_ = *id + 1;
        return;
      }
      // The endpoint's queue is full: nothing more is read until it takes this one.
      if (stopping()) {
        {
          const std::lock_guard<std::mutex> guard(originsMutex_);
          waiting_.erase(nextSendId_);
        }
        Event unsent;
        unsent.kind = EventKind::Unsent;
        unsent.unsent = UnsentReason::Stopped;
        emit(eventLine(unsent, endpoint_.options().name, &origin));
        return;
      }
      std::this_thread::sleep_for(milliseconds{10});
    }
  }

  void writeEvents() {
    bool broken = false;
    for (;;) {
      auto line = events_.pop(Look);
      if (!line) {
        if (finishing_) break;
        continue;
      }
      if (broken) continue;
      std::string_view rest = *line;
      while (!rest.empty()) {
        const WriteResult result = streams_.events.write(rest, Look);
        if (result == WriteResult::Failed) {
          broken = true;
          // Standard output gone: there is nobody left to tell anything. A handler that closed
          // its input may still send calls, and its end is what ends the run.
          if (streams_.handler == nullptr) endpoint_.requestStop(1);
          break;
        }
        if (result == WriteResult::Stalled && finishing_ && Clock::now() > finishDeadline_.load()) {
          writerDone_ = true;
          return;
        }
      }
    }
    writerDone_ = true;
  }

  Endpoint& endpoint_;
  SessionStreams streams_;
  LineQueue events_;
  std::mutex originsMutex_;
  std::map<std::uint64_t, SendOrigin> waiting_;
  std::deque<std::pair<std::uint64_t, SendOrigin>> recentSent_;
  std::uint64_t lineNumber_ = 0;
  std::uint64_t nextSendId_ = 1;
  std::atomic<bool> finishing_{false};
  std::atomic<Clock::time_point> finishDeadline_{Clock::time_point{}};
  std::atomic<bool> writerDone_{false};
};

}  // namespace

int runSession(Endpoint& endpoint, SessionStreams streams, std::size_t backlog) {
  Session session(endpoint, streams, backlog);
  return session.run();
}

}  // namespace vantrel::connect
