#include "connect/event_lines.h"

#include "connect/field_bytes.h"

namespace vantrel::connect {
namespace {

// Ordered, so that "event" comes first and every event reads the same way.
using Line = nlohmann::ordered_json;

void putBytes(Line& line, const std::string& name, const std::string& bytes) {
  if (isUtf8(bytes)) {
    line[name] = bytes;
  } else {
    line[name + "_hex"] = lowerHex(bytes);
  }
}

void putCall(Line& line, const ReceivedCall& call) {
  putBytes(line, "to", call.to);
  putBytes(line, "domain", call.domain);
  putBytes(line, "method", call.method);
  putBytes(line, "text", call.text);
  line["timestamp"] = call.timestamp;
}

void putOrigin(Line& line, const SendOrigin* origin) {
  if (origin == nullptr) return;
  if (origin->id) line["id"] = *origin->id;
  line["line"] = origin->line;
}

std::string finished(const Line& line) {
  // Every string put in is valid UTF-8 (the bytes that are not go as hexadecimal, and ids come
  // from a parser that accepts UTF-8 only); replace keeps dump() from throwing all the same.
  return line.dump(/*indent=*/-1, /*indent_char=*/' ', /*ensure_ascii=*/false,
                   nlohmann::ordered_json::error_handler_t::replace) +
         "\n";
}

}  // namespace

std::string_view unsentReasonWord(UnsentReason reason) {
  switch (reason) {
    case UnsentReason::NotListening: return "not-listening";
    case UnsentReason::SlotBusy: return "slot-busy";
    case UnsentReason::NotTaken: return "not-taken";
    case UnsentReason::TooLong: return "too-long";
    case UnsentReason::NoPlayer: return "no-player";
    case UnsentReason::Stopped: return "stopped";
    case UnsentReason::PlayerGone: return "player-gone";
    case UnsentReason::Queued: return "queued";
  }
  return "unknown";
}

std::string eventLine(const Event& event, const std::string& name, const SendOrigin* origin) {
  Line line;
  switch (event.kind) {
    case EventKind::Listening:
      line["event"] = "listening";
      putBytes(line, "name", name);
      line["offset"] = event.registryOffset;
      line["player"] = event.player;
      break;
    case EventKind::NoPlayer:
      line["event"] = "no-player";
      break;
    case EventKind::PlayerGone:
      line["event"] = "player-gone";
      break;
    case EventKind::RegistryFull:
      line["event"] = "registry-full";
      putBytes(line, "name", name);
      break;
    case EventKind::Call:
      line["event"] = "call";
      putCall(line, event.call);
      line["player"] = event.player;
      break;
    case EventKind::Ignored:
      line["event"] = "ignored";
      putCall(line, event.call);
      putBytes(line, "reason", event.detail);
      break;
    case EventKind::Sent:
      line["event"] = "sent";
      putOrigin(line, origin);
      line["timestamp"] = event.timestamp;
      break;
    case EventKind::Unsent:
      line["event"] = "unsent";
      putOrigin(line, origin);
      line["reason"] = std::string(unsentReasonWord(event.unsent));
      break;
    case EventKind::Notice:
      line["event"] = "notice";
      putBytes(line, "detail", event.detail);
      break;
    case EventKind::Taken:
      line["event"] = "taken";
      putOrigin(line, origin);
      break;
  }
  return finished(line);
}

std::string errorLine(std::uint64_t lineNumber, std::string_view reason) {
  Line line;
  line["event"] = "error";
  line["line"] = lineNumber;
  putBytes(line, "reason", std::string(reason));
  return finished(line);
}

std::string tooLongLine(const SendOrigin& origin, std::string_view field) {
  Line line;
  line["event"] = "unsent";
  putOrigin(line, &origin);
  line["reason"] = std::string(unsentReasonWord(UnsentReason::TooLong));
  line["field"] = std::string(field);
  return finished(line);
}

std::string noticeLine(std::string_view detail) {
  Line line;
  line["event"] = "notice";
  putBytes(line, "detail", std::string(detail));
  return finished(line);
}

}  // namespace vantrel::connect
