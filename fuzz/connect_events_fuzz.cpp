// vantrel-connect's output: any event, with any bytes in its values and any JSON as its id,
// written as one line of valid UTF-8 JSON whose values read back as the same bytes.
//
// Input: the kind and the unsent reason (one byte each), the timestamp and the registry offset
// (four bytes each, little-endian), then six values (to, domain, method, text, detail, the
// endpoint's name), each one length byte and its bytes, then the id as JSON text (none when it
// does not parse). Short inputs leave the rest empty.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "connect/event_lines.h"
#include "connect/json_scan.h"
#include "fuzz/json_line_check.h"

namespace {

class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  std::uint8_t byte() {
    if (bytes_.empty()) return 0;
    const auto value = static_cast<std::uint8_t>(bytes_.front());
    bytes_.remove_prefix(1);
    return value;
  }
  std::uint32_t word() {
    std::uint32_t value = 0;
    for (int shift = 0; shift < 32; shift += 8)
      value |= static_cast<std::uint32_t>(byte()) << shift;
    return value;
  }
  std::string value() {
    const std::size_t length = std::min<std::size_t>(byte(), bytes_.size());
    std::string text(bytes_.substr(0, length));
    bytes_.remove_prefix(length);
    return text;
  }
  std::string_view rest() const { return bytes_; }

 private:
  std::string_view bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantrel;
  using testing::lineFailed;
  using testing::writtenBytes;
  Reader reader(std::string_view(reinterpret_cast<const char*>(data), size));
  Event event;
  event.kind = static_cast<EventKind>(reader.byte() % 10);
  event.unsent = static_cast<UnsentReason>(reader.byte() % 8);
  event.timestamp = reader.word();
  event.player = std::uint64_t{reader.word()} << 32 | reader.word();
  event.call.timestamp = event.timestamp;
  event.registryOffset = static_cast<std::int32_t>(reader.word());
  event.sendId = event.timestamp;
  event.call.to = reader.value();
  event.call.domain = reader.value();
  event.call.method = reader.value();
  event.call.text = reader.value();
  event.detail = reader.value();
  const std::string name = reader.value();
  const std::string_view idText = reader.rest();
  // The id as the session keeps it: the member's own text, taken from a line that parsed, no
  // deeper than a call line may nest.
  connect::SendOrigin origin{event.timestamp, std::nullopt};
  const std::string callLine = "{\"id\":" + std::string(idText) + "}";
  nlohmann::json id;
  if (connect::nestingDepth(callLine) <= 64) {
    const nlohmann::json parsedCall = nlohmann::json::parse(callLine, nullptr, false);
    if (parsedCall.is_object()) {
      id = parsedCall["id"];
      origin.id = connect::memberText(callLine, "id");
    }
  }

  const std::string line = connect::eventLine(event, name, &origin);
  const nlohmann::json parsed = testing::checkedLine(line);
  switch (event.kind) {
    case EventKind::Call:
    case EventKind::Ignored:
      if (writtenBytes(parsed, "to", line) != event.call.to ||
          writtenBytes(parsed, "domain", line) != event.call.domain ||
          writtenBytes(parsed, "method", line) != event.call.method ||
          writtenBytes(parsed, "text", line) != event.call.text ||
          parsed["timestamp"] != event.call.timestamp) {
        lineFailed("a call's value came back changed", line);
      }
      if (event.kind == EventKind::Call && parsed["player"] != event.player) {
        lineFailed("the player changed", line);
      }
      break;
    case EventKind::Listening:
    case EventKind::RegistryFull:
      if (writtenBytes(parsed, "name", line) != name) lineFailed("the name changed", line);
      break;
    case EventKind::Sent:
    case EventKind::Taken:
    case EventKind::Unsent:
      if (origin.id.has_value() != parsed.contains("id")) lineFailed("id lost or made up", line);
      if (origin.id && parsed["id"] != id) lineFailed("id not equal", line);
      break;
    case EventKind::Notice:
      if (writtenBytes(parsed, "detail", line) != event.detail) lineFailed("detail changed", line);
      break;
    default:
      break;
  }
  // The free texts as error and notice lines too.
  testing::checkedLine(connect::errorLine(event.timestamp, event.detail));
  testing::checkedLine(connect::noticeLine(event.call.text));
  return 0;
}
