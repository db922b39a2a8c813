#include "connect/recording.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace vantrel::connect {

std::unique_ptr<Recording> Recording::open(const std::string& path, const std::string& name,
                                           std::string& problem) {
  // The argument is UTF-8 on both platforms; a path made from it opens the file by its wide
  // name on Windows.
  const std::filesystem::path file(std::u8string(path.begin(), path.end()));
  errno = 0;
  std::ofstream stream(file, std::ios::binary | std::ios::trunc);
  if (!stream) {
    problem = "cannot create the recording " + path +
              (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string());
    return nullptr;
  }
  return std::unique_ptr<Recording>(new Recording(path, name, std::move(stream)));
}

Recording::Recording(std::string path, std::string name, std::ofstream file)
    : path_(std::move(path)), file_(std::move(file)), lines_(std::move(name)) {
  writer_ = std::thread([this] { writeAll(); });
}

Recording::~Recording() {
  if (writer_.joinable()) finish(false);
}

void Recording::add(Item item) {
  {
    const std::lock_guard<std::mutex> guard(mutex_);
    if (items_.size() >= Backlog) {
      overflowed_ = true;
      return;
    }
    items_.push_back(std::move(item));
  }
  changed_.notify_one();
}

void Recording::handedOver(std::uint64_t id, const std::string& to, const std::string& method,
                           const std::string& text) {
  add(HandedOver{id, to, method, text});
}

void Recording::onEvent(const Event& event) {
  switch (event.kind) {
    case EventKind::Listening:
    case EventKind::Call:
    case EventKind::Sent:
    case EventKind::Unsent:
    case EventKind::PlayerGone:
      break;
    default:
      return;  // not part of the conversation
  }
  const std::chrono::duration<double, std::milli> at = std::chrono::steady_clock::now() - start_;
  add(Happened{event, at.count()});
}

void Recording::finish(bool settled) {
  {
    const std::lock_guard<std::mutex> guard(mutex_);
    if (!finished_) finished_ = settled;
  }
  changed_.notify_one();
  if (writer_.joinable()) writer_.join();
}

void Recording::sayOnce(const std::string& what) {
  if (said_) return;
  said_ = true;
  std::fprintf(stderr, "vantrel-connect: %s\n", what.c_str());
  std::fflush(stderr);
}

void Recording::write(const std::string& line) {
  if (broken_) return;
  errno = 0;
  file_.write(line.data(), static_cast<std::streamsize>(line.size()));
  file_.flush();
  if (!file_) {
    // A line half written leaves the rest unreadable: nothing more is written after it.
    broken_ = true;
    sayOnce("cannot write the recording " + path_ +
            (errno != 0 ? std::string(" (") + std::strerror(errno) + ")" : std::string()) +
            ": its lines from here on are dropped");
  }
}

void Recording::writeAll() {
  std::deque<Item> taken;
  for (;;) {
    std::optional<bool> finishing;
    bool overflowed = false;
    {
      std::unique_lock<std::mutex> guard(mutex_);
      changed_.wait(guard, [&] { return !items_.empty() || finished_; });
      taken.swap(items_);
      finishing = finished_;
      overflowed = overflowed_;
      overflowed_ = false;
    }
    for (Item& item : taken) {
      if (auto* handed = std::get_if<HandedOver>(&item)) {
        lines_.handedOver(handed->id, std::move(handed->to), std::move(handed->method),
                          std::move(handed->text));
      } else {
        const auto& happened = std::get<Happened>(item);
        lines_.event(happened.event, happened.atMs);
      }
    }
    taken.clear();
    if (overflowed) sayOnce("the recording " + path_ + " falls behind: lines of it are dropped");
    if (finishing) lines_.finish(*finishing);
    for (const std::string& line : lines_.takeReady()) write(line);
    if (finishing) return;
  }
}

}  // namespace vantrel::connect
