// --record FILE: the conversation written to a file by a thread of its own. The endpoint's
// callback and the thread that reads the calls only hand their part over (a short lock, no
// wait): a slow, failing or full file never holds up a cycle. What the writer cannot keep up
// with, or cannot write, is dropped, and said once on standard error; a writer stuck in a write
// at the end is left behind, so that it cannot keep the command from ending either.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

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
  // in flight. Writes what is left, waiting for the writer at most FinishLimitMs.
  void finish(bool settled);

  // How many items may wait for the writer before more are dropped.
  static constexpr std::size_t Backlog = 4096;
  static constexpr int FinishLimitMs = 1000;

 private:
  struct State;
  explicit Recording(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;  // shared with the writer, which may outlive this
  std::thread writer_;
  bool finished_ = false;
};

}  // namespace vantrel::connect
