/*
 * Queues calls and events in memory and lets one writer thread turn them into lines and put them
 * in a file. Callers append items under a mutex; the writer swaps the whole queue out, feeds it to
 * RecordingLines without the lock, and writes whatever lines that has ready. finish() posts the
 * last word through the same mutex and condition variable, then waits a bounded time for the
 * writer's answer. The state is held by shared_ptr on both sides, so either may go first.
 */
#include "connect/recording.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>

#include "connect/recording_lines.h"

namespace vantrel::connect {
namespace {

struct HandedOver {
  std::uint64_t id;
  std::string to, method, text;
};
struct Happened {
  Event event;
  double atMs;
};
using Item = std::variant<HandedOver, Happened>;

// Reads whatever errno holds now, so callers set it to 0 before the stream operation; a failure
// that leaves it at 0 adds no text.
std::string errnoText() {
  return errno != 0 ? std::string(" (") + std::strerror(errno) + ")" : std::string();
}

}  // namespace

struct Recording::State {
  State(std::string filePath, std::string name, std::ofstream stream)
      : path(std::move(filePath)), file(std::move(stream)), lines(std::move(name)) {}

  void add(Item item) {
    {
      const std::lock_guard<std::mutex> guard(mutex);
      // With 4096 items waiting, the next one is dropped and those already queued stay. Only a
      // flag is set here, so the caller does no output; the writer reports it.
      if (items.size() >= Backlog) {
        overflowed = true;
        return;
      }
      items.push_back(std::move(item));
    }
    changed.notify_all();
  }

  // The writer's alone, from here on.
  void sayOnce(const std::string& what) {
    // Atomic because finish() calls this too, while the writer may still be running. One flag
    // serves all the messages: whichever problem comes first is the only one reported.
    if (said.exchange(true)) return;
    std::fprintf(stderr, "vantrel-connect: %s\n", what.c_str());
    std::fflush(stderr);
  }

  void write(const std::string& line) {
    if (broken) return;
    errno = 0;
    file.write(line.data(), static_cast<std::streamsize>(line.size()));
    // Flushed line by line, so that a failure shows in the check below while errno still belongs
    // to it.
    file.flush();
    if (!file) {
      // A line half written leaves the rest unreadable: nothing more is written after it.
      broken = true;
      sayOnce("cannot write the recording " + path + errnoText() +
              ": its lines from here on are dropped");
    }
  }

  void writeAll() {
    std::deque<Item> taken;
    for (;;) {
      std::optional<bool> finishing;
      bool overflowedNow = false;
      {
        std::unique_lock<std::mutex> guard(mutex);
        changed.wait(guard, [&] { return !items.empty() || finished; });
        // The swap leaves items empty, so the backlog counts afresh while this batch is worked on.
        // Taken under the same lock as finished, the last batch holds everything added before
        // finish() set it.
        taken.swap(items);
        finishing = finished;
        overflowedNow = overflowed;
        overflowed = false;
      }
      for (Item& item : taken) {
        if (auto* handed = std::get_if<HandedOver>(&item)) {
          lines.handedOver(handed->id, std::move(handed->to), std::move(handed->method),
                           std::move(handed->text));
        } else {
          const auto& happened = std::get<Happened>(item);
          lines.event(happened.event, happened.atMs);
        }
      }
      taken.clear();
      if (overflowedNow)
        sayOnce("the recording " + path + " falls behind: lines of it are dropped");
      // Tests whether a value is there, not the value: finish(false) ends the loop just as
      // finish(true) does.
      if (finishing) lines.finish(*finishing);
      for (const std::string& line : lines.takeReady()) write(line);
      if (finishing) break;
    }
    {
      const std::lock_guard<std::mutex> guard(mutex);
      // Means the writer is done, even if writes failed and lines were dropped.
      written = true;
    }
    changed.notify_all();
  }

  const std::string path;
  std::ofstream file;
  RecordingLines lines;
  std::atomic<bool> said{false};
  bool broken = false;
  const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

  std::mutex mutex;  // guards what follows
  std::condition_variable changed;
  std::deque<Item> items;
  bool overflowed = false;
  std::optional<bool> finished;  // set by finish(): settled
  bool written = false;          // the writer is done
};

std::unique_ptr<Recording> Recording::open(const std::string& path, const std::string& name,
                                           std::string& problem) {
  // The argument is UTF-8 on both platforms; a path made from it opens the file by its wide
  // name on Windows.
  const std::filesystem::path file(std::u8string(path.begin(), path.end()));
  errno = 0;
  std::ofstream stream(file, std::ios::binary | std::ios::trunc);
  if (!stream) {
    problem = "cannot create the recording " + path + errnoText();
    return nullptr;
  }
  return std::unique_ptr<Recording>(
      new Recording(std::make_shared<State>(path, name, std::move(stream))));
}

// The thread captures the shared state and not this, so it can outlast the Recording. state_ is
// declared before writer_ and so is set when the lambda copies it.
Recording::Recording(std::shared_ptr<State> state)
    : state_(std::move(state)), writer_([state = state_] { state->writeAll(); }) {}

Recording::~Recording() { finish(false); }

void Recording::handedOver(std::uint64_t id, const std::string& to, const std::string& method,
                           const std::string& text) {
  state_->add(HandedOver{id, to, method, text});
}

void Recording::onEvent(const Event& event) {
  switch (event.kind) {
    case EventKind::Listening:
    case EventKind::Call:
    case EventKind::Sent:
    case EventKind::Unsent:
    case EventKind::Taken:
      break;
    default:
      return;  // not part of the conversation
  }
  // Timed here and not in the writer, so that a backlog does not shift the event's time.
  const std::chrono::duration<double, std::milli> at =
      std::chrono::steady_clock::now() - state_->start;
  state_->add(Happened{event, at.count()});
}

void Recording::finish(bool settled) {
  if (finished_) return;
  finished_ = true;
  bool written = false;
  {
    std::unique_lock<std::mutex> guard(state_->mutex);
    state_->finished = settled;
    state_->changed.notify_all();
    // The wait gives up the mutex, which the writer needs to take the last items and to set
    // written.
    written = state_->changed.wait_for(guard, std::chrono::milliseconds(FinishLimitMs),
                                       [&] { return state_->written; });
  }
  if (written) {
    writer_.join();
    return;
  }
  // A writer still in a write past the limit (a file that takes nothing) is left to end with
  // the process; it holds its own share of the state.
  writer_.detach();
  state_->sayOnce("the recording " + state_->path + " takes nothing: its last lines are dropped");
}

}  // namespace vantrel::connect
