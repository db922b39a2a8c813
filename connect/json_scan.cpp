#include "connect/json_scan.h"

#include <nlohmann/json.hpp>

namespace vantrel::connect {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The end of the string token that starts at text[at] (a quote): just past its closing quote.
std::size_t stringEnd(std::string_view text, std::size_t at) {
  for (std::size_t index = at + 1; index < text.size(); ++index) {
    if (text[index] == '\\') {
      ++index;
    } else if (text[index] == '"') {
      return index + 1;
    }
  }
  return text.size();
}

std::size_t skipSpace(std::string_view text, std::size_t at) {
  while (at < text.size() && isSpace(text[at])) ++at;
  return at;
}

// The end of the value that starts at text[at], with its text, spaces left out, added to into.
std::size_t valueEnd(std::string_view text, std::size_t at, std::string& into) {
  std::size_t depth = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (c == '"') {
      const std::size_t end = stringEnd(text, at);
      into.append(text.substr(at, end - at));
      at = end;
    } else if (c == '{' || c == '[') {
      ++depth;
      into.push_back(c);
      ++at;
    } else if (c == '}' || c == ']') {
      if (depth == 0) return at;  // the end of the object that holds the value
      --depth;
      into.push_back(c);
      ++at;
    } else if (c == ',' && depth == 0) {
      return at;
    } else {
      if (!isSpace(c)) into.push_back(c);
      ++at;
    }
    if (depth == 0 && at < text.size() && !into.empty() &&
        (into.back() == '"' || into.back() == '}' || into.back() == ']')) {
      // A string, object or array is whole: what follows belongs to the holder.
      return skipSpace(text, at);
    }
  }
  return at;
}

}  // namespace

std::size_t nestingDepth(std::string_view text) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  for (std::size_t index = 0; index < text.size(); ++index) {
    const char c = text[index];
    if (c == '"') {
      index = stringEnd(text, index) - 1;
    } else if (c == '{' || c == '[') {
      if (++depth > deepest) deepest = depth;
    } else if ((c == '}' || c == ']') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

std::optional<std::string> memberText(std::string_view text, std::string_view name) {
  std::optional<std::string> found;
  std::size_t at = skipSpace(text, 0);
  if (at >= text.size() || text[at] != '{') return found;
  at = skipSpace(text, at + 1);
  while (at < text.size() && text[at] == '"') {
    const std::size_t keyEnd = stringEnd(text, at);
    // The key as a parser reads it, escapes and all ("\u0069d" is "id").
    const auto key = nlohmann::json::parse(text.substr(at, keyEnd - at), nullptr,
                                           /*allow_exceptions=*/false);
    at = skipSpace(text, keyEnd);
    if (at >= text.size() || text[at] != ':') return found;
    at = skipSpace(text, at + 1);
    std::string value;
    at = valueEnd(text, at, value);
    if (key.is_string() && key.get_ref<const std::string&>() == name) found = std::move(value);
    at = skipSpace(text, at);
    if (at >= text.size() || text[at] != ',') break;
    at = skipSpace(text, at + 1);
  }
  return found;
}

}  // namespace vantrel::connect
