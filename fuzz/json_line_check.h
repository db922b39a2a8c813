// What every line that vantrel-connect writes must be, checked by its fuzz targets: one line
// ending in "\n", valid UTF-8, a JSON object that parses back; a value in it read back as the
// bytes it stands for, from FIELD or FIELD_hex.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "connect/field_bytes.h"

namespace vantrel::testing {

[[noreturn]] inline void lineFailed(const char* what, const std::string& line) {
  std::fprintf(stderr, "%s: %s\n", what, line.c_str());
  std::abort();
}

inline nlohmann::json checkedLine(const std::string& line) {
  if (line.empty() || line.back() != '\n' || line.find('\n') != line.size() - 1) {
    lineFailed("not one line", line);
  }
  if (!connect::isUtf8(line)) lineFailed("not UTF-8", line);
  nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) lineFailed("not a JSON object", line);
  if (!parsed.contains("event") || !parsed["event"].is_string()) lineFailed("no event", line);
  return parsed;
}

// The bytes of name in a written line: exactly one of name and name_hex.
inline std::string writtenBytes(const nlohmann::json& parsed, const std::string& name,
                                const std::string& line) {
  const bool plain = parsed.contains(name);
  const bool hex = parsed.contains(name + "_hex");
  if (plain == hex) lineFailed("not exactly one of a field and its _hex", line);
  const nlohmann::json& value = plain ? parsed[name] : parsed[name + "_hex"];
  if (!value.is_string()) lineFailed("a value that is not a string", line);
  const std::string& text = value.get_ref<const std::string&>();
  if (plain) return text;
  const auto bytes = connect::bytesFromHex(text);
  if (!bytes || connect::lowerHex(*bytes) != text) lineFailed("hex not lower-case pairs", line);
  if (connect::isUtf8(*bytes)) lineFailed("UTF-8 sent as hex", line);
  return *bytes;
}

}  // namespace vantrel::testing
