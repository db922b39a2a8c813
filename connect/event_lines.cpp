#include "connect/event_lines.h"

#include "connect/field_bytes.h"

namespace vantrel::connect {
namespace {

// Ordered, so that "event" comes first and every event reads the same way.
using Line = nlohmann::ordered_json;

void putCall(Line& line, const ReceivedCall& call) {
  putBytes(line, "to", call.to);
  putBytes(line, "domain", call.domain);
  putBytes(line, "method", call.method);
  putBytes(line, "text", call.text);
  line["timestamp"] = call.timestamp;
}

void putOrigin(Line& line, const SendOrigin* origin) {
  if (origin == nullptr) return;
  line["line"] = origin->line;
}

// With origin, its id goes in as the text it was written as, right after "event".
std::string finished(const Line& line, const SendOrigin* origin = nullptr) {
  // Every string put in is valid UTF-8 (the bytes that are not go as hexadecimal); replace keeps
  // dump() from throwing all the same.
  std::string text = line.dump(/*indent=*/-1, /*indent_char=*/' ', /*ensure_ascii=*/false,
                               nlohmann::ordered_json::error_handler_t::replace);
  if (origin != nullptr && origin->id) {
    // {"event":"WORD" is the line's start: every event word is plain ASCII.
    const std::size_t afterEvent = text.find('"', sizeof "{\"event\":\"" - 1) + 1;
    // The id's text came from a line that the parser took: valid JSON in UTF-8.
    text.insert(afterEvent, ",\"id\":" + *origin->id);
  }
  return text + "\n";
}

}  // namespace

void putBytes(nlohmann::ordered_json& line, const std::string& name, const std::string& bytes) {
  if (isUtf8(bytes)) {
    line[name] = bytes;
  } else {
    line[name + "_hex"] = lowerHex(bytes);
  }
}

std::string_view unsentReasonWord(UnsentReason reason) {
  switch (reason) {
    case UnsentReason::NotListening:
      return "not-listening";
    case UnsentReason::SlotBusy:
      return "slot-busy";
    case UnsentReason::NotTaken:
      return "not-taken";
    case UnsentReason::TooLong:
      return "too-long";
    case UnsentReason::NoPlayer:
      return "no-player";
    case UnsentReason::Stopped:
      return "stopped";
    case UnsentReason::PlayerGone:
      return "player-gone";
    case UnsentReason::Queued:
      return "queued";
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
      return finished(line, origin);
    case EventKind::Unsent:
      line["event"] = "unsent";
      putOrigin(line, origin);
      line["reason"] = std::string(unsentReasonWord(event.unsent));
      return finished(line, origin);
    case EventKind::Notice:
      line["event"] = "notice";
      putBytes(line, "detail", event.detail);
      break;
    case EventKind::Taken:
      line["event"] = "taken";
      putOrigin(line, origin);
      return finished(line, origin);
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
  return finished(line, &origin);
}

// Has the same form as a Notice in eventLine, for text that comes without an Event.
std::string noticeLine(std::string_view detail) {
  Line line;
  line["event"] = "notice";
  putBytes(line, "detail", std::string(detail));
  return finished(line);
}

}  // namespace vantrel::connect
