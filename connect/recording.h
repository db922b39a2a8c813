// --record FILE: the conversation written to a file by a thread of its own. The endpoint's
// callback and the thread that reads the calls only hand their part over (a short lock, no
// wait): a slow, failing or full file never holds up a cycle. What the writer cannot keep up
// with, or cannot write, is dropped, and said once on standard error.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>

#include "connect/recording_lines.h"
#include "vantrel/endpoint.h"

namespace vantrel::connect {

class Recording {
 public:
  // Creates path anew (an existing file is replaced) and starts the writer; none, with problem
  // set, when the file cannot be created. name: the endpoint's connection name.
  static std::unique_ptr<Recording> open(const std::string& path, const std::string& name,
                                         std::string& problem);
  ~Recording();
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

  // From the thread that hands calls to the endpoint, once send() has given the id.
  void handedOver(std::uint64_t id, const std::string& to, const std::string& method,
                  const std::string& text);
  // From the endpoint's event callback.
  void onEvent(const Event& event);
  // Once the endpoint's run is over and nothing more is handed over; settled: no send was left
  // in flight. Writes what is left and ends the writer.
  void finish(bool settled);

  // How many items may wait for the writer before more are dropped.
  static constexpr std::size_t Backlog = 4096;

 private:
  struct HandedOver {
    std::uint64_t id;
    std::string to, method, text;
  };
  struct Happened {
    Event event;
    double atMs;
  };
  using Item = std::variant<HandedOver, Happened>;

  Recording(std::string path, std::string name, std::ofstream file);
  void add(Item item);
  void writeAll();
  void write(const std::string& line);
  void sayOnce(const std::string& what);

  const std::string path_;
  std::ofstream file_;
  RecordingLines lines_;  // the writer's alone
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Item> items_;
  bool overflowed_ = false;
  std::optional<bool> finished_;  // set by finish(): settled
  bool broken_ = false;           // the writer's: a write failed, nothing more is written
  bool said_ = false;             // the writer's
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::thread writer_;
};

}  // namespace vantrel::connect
