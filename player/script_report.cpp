/*
 * Builds the text of the replay's diff lines. The shown functions turn names, texts and steps into
 * printable words, and the line functions put the mark and the script's line number before them
 * through lineOf(). Bytes are checked for UTF-8 before they are quoted, so arbitrary bytes from
 * the segment can be shown.
 */
#include "player/script_report.h"

#include <nlohmann/json.hpp>

#include "connect/field_bytes.h"

namespace vantrel::player {
namespace {

// Leaves non-ASCII characters as they are. dump() throws on invalid UTF-8, so callers check
// isUtf8() first.
std::string quoted(std::string_view bytes) {
  return nlohmann::json(std::string(bytes)).dump(-1, ' ', false);
}

std::string lineOf(const char* mark, std::size_t line, std::string_view what) {
  return std::string(mark) + "line " + std::to_string(line) + ": " + std::string(what);
}

}  // namespace

std::string shownName(std::string_view bytes) {
  if (!connect::isUtf8(bytes)) return "hex:" + connect::lowerHex(bytes);
  // A quoted form longer than the bytes plus two quotes means something was escaped: a, tab, b is
  // 3 bytes but 6 quoted, not 5. An empty name is quoted so that it stays visible.
  const bool plain = !bytes.empty() && bytes.find_first_of(" \"\\") == std::string_view::npos &&
                     quoted(bytes).size() == bytes.size() + 2;
  return plain ? std::string(bytes) : quoted(bytes);
}

std::string shownText(std::string_view bytes) {
  if (!connect::isUtf8(bytes)) return "hex:" + connect::lowerHex(bytes);
  return quoted(bytes);
}

std::string shownListing(const Script& script) { return "listening " + shownName(script.native); }

std::string shownStep(const ScriptStep& step) {
  std::string text;
  switch (step.match) {
    case TextMatch::Exact:
      text = shownText(step.text);
      break;
    case TextMatch::Regex:
      // The pattern is shown as written, without JSON escapes.
      text = "/" + step.text + "/";
      break;
    case TextMatch::Any:
      text = "(any text)";
      break;
  }
  const char* kind = step.kind == ScriptStep::Kind::Call ? "call " : "send ";
  return kind + shownName(step.to) + " " + shownName(step.method) + " " + text;
}

std::string shownSend(std::string_view to, std::string_view method, std::string_view text) {
  return "send " + shownName(to) + " " + shownName(method) + " " + shownText(text);
}

std::string sameLine(std::size_t line, std::string_view what) { return lineOf("  ", line, what); }
std::string expectedLine(std::size_t line, std::string_view what) {
  return lineOf("- ", line, what);
}
std::string cameLine(std::size_t line, std::string_view what) { return lineOf("+ ", line, what); }
std::string beyondLine(std::string_view what) { return "+ after the script: " + std::string(what); }

}  // namespace vantrel::player
