#include "connect/recording_lines.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "connect/event_lines.h"
#include "connect/field_bytes.h"

namespace vantrel::connect {
namespace {

// Ordered, so that every line reads "event" and "ms" first.
using Line = nlohmann::ordered_json;

Line started(const char* event, double ms) {
  Line line;
  line["event"] = event;
  line["ms"] = static_cast<std::int64_t>(std::llround(ms));
  return line;
}

std::string finished(const Line& line) {
  // Every string put in is UTF-8 (other bytes go as hexadecimal); replace keeps dump() from
  // throwing all the same.
  return line.dump(-1, ' ', false, Line::error_handler_t::replace) + "\n";
}

}  // namespace

double RecordingLines::since(double atMs) const {
  // Nothing is received before the listing; a send given up before it counts as at 0.
  if (!zeroMs_ || atMs < *zeroMs_) return 0;
  return atMs - *zeroMs_;
}

void RecordingLines::handedOver(std::uint64_t id, std::string to, std::string method,
                                std::string text) {
  Send& send = sends_[id];
  send.to = std::move(to);
  send.method = std::move(method);
  send.text = std::move(text);
}

void RecordingLines::settle(std::uint64_t id, const char* outcome, std::string reason) {
  Send& send = sends_[id];
  if (send.outcome) return;
  send.outcome = outcome;
  send.reason = std::move(reason);
  if (written_ == id) written_.reset();
}

void RecordingLines::event(const Event& event, double atMs) {
  switch (event.kind) {
    case EventKind::Listening: {
      if (!zeroMs_) zeroMs_ = atMs;
      Line line = started("listening", since(atMs));
      putBytes(line, "name", name_);
      entries_.push_back(Entry{finished(line), std::nullopt, 0});
      break;
    }
    case EventKind::Call: {
      Line line = started("call", since(atMs));
      putBytes(line, "to", event.call.to);
      putBytes(line, "domain", event.call.domain);
      putBytes(line, "method", event.call.method);
      putBytes(line, "text", event.call.text);
      entries_.push_back(Entry{finished(line), std::nullopt, 0});
      break;
    }
    case EventKind::Sent:
      sends_[event.sendId];
      written_ = event.sendId;
      entries_.push_back(Entry{{}, event.sendId, since(atMs)});
      break;
    case EventKind::Unsent: {
      const auto known = sends_.find(event.sendId);
      // Written before (then the entry stands at the time it was written), or given up unwritten.
      const bool wasWritten = known != sends_.end() && written_ == event.sendId;
      if (!wasWritten) entries_.push_back(Entry{{}, event.sendId, since(atMs)});
      settle(event.sendId, "unsent", std::string(unsentReasonWord(event.unsent)));
      break;
    }
    case EventKind::Taken:
      settle(event.sendId, "taken");
      break;
    default:
      break;
  }
}

void RecordingLines::finish(bool settled) {
  for (auto& [id, send] : sends_) {
    if (!send.outcome) {
      send.outcome = settled ? "taken" : "unsent";
      if (!settled) send.reason = std::string(unsentReasonWord(UnsentReason::Stopped));
    }
  }
  written_.reset();
  // A send whose values never came cannot be written out: it is left out.
  std::erase_if(entries_,
                [&](const Entry& entry) { return entry.send && !sends_[*entry.send].to; });
}

std::optional<std::string> RecordingLines::sendLine(const Entry& entry) const {
  const auto found = sends_.find(*entry.send);
  if (found == sends_.end()) return std::nullopt;
  const Send& send = found->second;
  if (!send.outcome || !send.to) return std::nullopt;
  Line line = started("send", entry.ms);
  putBytes(line, "to", *send.to);
  putBytes(line, "method", *send.method);
  putBytes(line, "text", *send.text);
  line["outcome"] = *send.outcome;
  if (*send.outcome == "unsent") line["reason"] = send.reason;
  return finished(line);
}

std::vector<std::string> RecordingLines::takeReady() {
  std::vector<std::string> ready;
  while (!entries_.empty()) {
    Entry& front = entries_.front();
    if (front.send) {
      auto line = sendLine(front);
      if (!line) break;
      ready.push_back(std::move(*line));
      sends_.erase(*front.send);
    } else {
      ready.push_back(std::move(front.line));
    }
    entries_.pop_front();
  }
  return ready;
}

}  // namespace vantrel::connect
