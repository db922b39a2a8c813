#include "connect/call_line.h"

#include "connect/field_bytes.h"
#include "connect/json_scan.h"

namespace vantrel::connect {
namespace {

using nlohmann::json;

// The bytes of the value that the object holds as name or as name_hex: exactly one of the two,
// a string, and for the hexadecimal form whole pairs of digits.
std::optional<std::string> valueBytes(const json& object, const std::string& name,
                                      std::string& refusal) {
  const auto plain = object.find(name);
  const auto hex = object.find(name + "_hex");
  if (plain != object.end() && hex != object.end()) {
    refusal = "both \"" + name + "\" and \"" + name + "_hex\" given";
    return std::nullopt;
  }
  if (plain == object.end() && hex == object.end()) {
    refusal = "no \"" + name + "\" field";
    return std::nullopt;
  }
  const bool isHex = hex != object.end();
  const json& value = isHex ? *hex : *plain;
  const std::string field = isHex ? name + "_hex" : name;
  if (!value.is_string()) {
    refusal = "\"" + field + "\" is not a string";
    return std::nullopt;
  }
  const auto& text = value.get_ref<const std::string&>();
  if (!isHex) return text;
  auto bytes = bytesFromHex(text);
  if (!bytes) refusal = "\"" + field + "\" is not hexadecimal digits in pairs";
  return bytes;
}

}  // namespace

LineReading readCallLine(std::string_view line) {
  LineReading reading;
  if (line.size() > MaxLineBytes) {
    reading.refusal = "line longer than " + std::to_string(MaxLineBytes) + " bytes";
    return reading;
  }
  // Before any parse: a deeper line would be built, and its id copied and written, by recursion.
  if (nestingDepth(line) > MaxNesting) {
    reading.refusal = "nested deeper than " + std::to_string(MaxNesting) + " levels";
    return reading;
  }
  // The non-throwing parse: a line that is not JSON comes back discarded.
  const json parsed = json::parse(line.begin(), line.end(), /*cb=*/nullptr,
                                  /*allow_exceptions=*/false);
  if (parsed.is_discarded()) {
    reading.refusal = "not JSON";
    return reading;
  }
  if (!parsed.is_object()) {
    reading.refusal = "not a JSON object";
    return reading;
  }
  CallLine call;
  for (const auto& [name, into] : {std::pair<const char*, std::string*>{"to", &call.to},
                                   {"method", &call.method},
                                   {"text", &call.text}}) {
    auto bytes = valueBytes(parsed, name, reading.refusal);
    if (!bytes) return reading;
    *into = std::move(*bytes);
  }
  // The id as it was written: a parsed number of more than 64 bits would come back rounded.
  call.id = memberText(line, "id");
  if (const auto player = parsed.find("player"); player != parsed.end()) {
    // A whole number as the events give it; 1.0 or -1 is no generation.
    if (!player->is_number_unsigned()) {
      reading.refusal = "\"player\" is not a whole number from 0";
      return reading;
    }
    call.player = player->get<std::uint64_t>();
  }
  reading.call = std::move(call);
  return reading;
}

}  // namespace vantrel::connect
