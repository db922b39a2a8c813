// What --record writes: the conversation as one JSON object per line, in the order it happened,
// each with its milliseconds since the endpoint's name was first listed ("ms"):
//   {"event":"listening","ms":0,"name":NAME}
//   {"event":"call","ms":N,"to":NAME,"domain":D,"method":M,"text":T}      a call received
//   {"event":"send","ms":N,"to":T,"method":M,"text":T,"outcome":"taken"}  a call sent, taken
//   {"event":"send","ms":N,"to":T,"method":M,"text":T,"outcome":"unsent","reason":R}
// A value that is not UTF-8 comes as FIELD_hex, as on the command's streams. A send's ms is
// when it was written into the slot, or, for one never written, when it was given up.
//
// The lines come out in the order of their events, each once it is complete: a send once its
// outcome is known and its call's values have come from the thread that handed it over (they
// may come after its first event). Nothing here touches a file or a clock; the caller passes
// the time of each event, and takes the finished lines.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "vantrel/endpoint.h"

namespace vantrel::connect {

class RecordingLines {
 public:
  explicit RecordingLines(std::string name) : name_(std::move(name)) {}

  // The values of send id, as handed to the endpoint.
  void handedOver(std::uint64_t id, std::string to, std::string method, std::string text);

  // An event of the endpoint, at atMs on the caller's monotonic clock.
  void event(const Event& event, double atMs);

  // The run is over: a send whose outcome never came is taken when nothing was left in flight
  // (settled), and unsent ("stopped") otherwise; one whose values never came is dropped.
  void finish(bool settled);

  // The lines complete so far, in order, each ending in "\n"; each is given once.
  std::vector<std::string> takeReady();

 private:
  struct Send {
    std::optional<std::string> to, method, text;
    std::optional<std::string> outcome;  // "taken" or "unsent"
    std::string reason;
  };
  struct Entry {
    std::string line;                   // a listing or a call: complete when made
    std::optional<std::uint64_t> send;  // a send: its id, complete once known
    double ms = 0;
  };

  double since(double atMs) const;
  void settle(std::uint64_t id, const char* outcome, std::string reason = {});
  std::optional<std::string> sendLine(const Entry& entry) const;

  std::string name_;
  std::optional<double> zeroMs_;
  std::deque<Entry> entries_;
  std::map<std::uint64_t, Send> sends_;
  std::optional<std::uint64_t> written_;  // the send last written, while its outcome is open
};

}  // namespace vantrel::connect
