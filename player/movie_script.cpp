#include "player/movie_script.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "connect/field_bytes.h"

namespace vantrel::player {
namespace {

using nlohmann::json;

// Each value goes into the slot as a short string, with its one length byte.
constexpr std::size_t MaxValueBytes = 255;

// The bytes of name or name_hex, exactly one of them; none (problem set) otherwise, or when
// absent and optional.
std::optional<std::string> valueOf(const json& object, const std::string& name, bool required,
                                   std::string& problem) {
  const auto plain = object.find(name);
  const auto hex = object.find(name + "_hex");
  if (plain != object.end() && hex != object.end()) {
    problem = "both \"" + name + "\" and \"" + name + "_hex\" given";
    return std::nullopt;
  }
  if (plain == object.end() && hex == object.end()) {
    if (required) problem = "no \"" + name + "\" field";
    return std::nullopt;
  }
  const bool isHex = hex != object.end();
  const json& value = isHex ? *hex : *plain;
  const std::string field = isHex ? name + "_hex" : name;
  if (!value.is_string()) {
    problem = "\"" + field + "\" is not a string";
    return std::nullopt;
  }
  std::optional<std::string> bytes = value.get<std::string>();
  if (isHex) {
    bytes = connect::bytesFromHex(*bytes);
    if (!bytes) {
      problem = "\"" + field + "\" is not hexadecimal digits in pairs";
      return std::nullopt;
    }
  }
  if (bytes->size() > MaxValueBytes) {
    problem = "\"" + field + "\" is longer than 255 bytes";
    return std::nullopt;
  }
  return bytes;
}

std::optional<std::string> stringField(const json& object, const char* name, std::string& problem) {
  const auto found = object.find(name);
  if (found == object.end()) return std::nullopt;
  if (!found->is_string()) {
    problem = std::string("\"") + name + "\" is not a string";
    return std::nullopt;
  }
  return found->get<std::string>();
}

// One line, read into step (for a call or a send) or into the script (the listing). False with
// problem set when it is not valid; a send not taken leaves step empty.
bool readLine(const json& object, std::size_t number, double& lastMs, Script& script,
              std::optional<ScriptStep>& step, std::string& problem) {
  const auto event = stringField(object, "event", problem);
  if (!event) {
    if (problem.empty()) problem = "no \"event\" field";
    return false;
  }
  double ms = lastMs;
  if (const auto found = object.find("ms"); found != object.end()) {
    if (!found->is_number() || !std::isfinite(found->get<double>()) || found->get<double>() < 0) {
      problem = "\"ms\" is not a number of milliseconds, 0 or more";
      return false;
    }
    ms = found->get<double>();
    if (ms < lastMs) {
      problem = "\"ms\" goes back, to before the line before's";
      return false;
    }
  }
  lastMs = ms;

  if (*event == "listening") {
    const auto name = valueOf(object, "name", true, problem);
    if (!name) return false;
    if (name->empty()) {
      problem = "\"name\" is empty";
      return false;
    }
    if (script.nativeLine == 0) {
      script.native = *name;
      script.nativeLine = number;
      return true;
    }
    // Listed again with another player: the same side, nothing to play.
    if (*name != script.native) {
      problem = "a listening line names " + *name + ", not " + script.native;
      return false;
    }
    return true;
  }
  if (*event != "call" && *event != "send") {
    problem = "the event \"" + *event + "\" is none of listening, call, send";
    return false;
  }
  if (script.nativeLine == 0) {
    problem = "a " + *event + " before the listening line";
    return false;
  }
  ScriptStep read;
  read.ms = ms;
  const auto to = valueOf(object, "to", true, problem);
  if (!to) return false;
  const auto method = valueOf(object, "method", true, problem);
  if (!method) return false;
  if (to->empty() || method->empty()) {
    problem = to->empty() ? "\"to\" is empty" : "\"method\" is empty";
    return false;
  }
  read.to = *to;
  read.method = *method;

  if (*event == "call") {
    read.kind = ScriptStep::Kind::Call;
    const auto text = valueOf(object, "text", true, problem);
    if (!text) return false;
    read.text = *text;
    const auto domain = valueOf(object, "domain", false, problem);
    if (!problem.empty()) return false;
    read.domain = domain.value_or("localhost");
    if (read.domain.empty()) {
      problem = "\"domain\" is empty";
      return false;
    }
    step = std::move(read);
    return true;
  }

  read.kind = ScriptStep::Kind::Expect;
  const auto outcome = stringField(object, "outcome", problem);
  if (!problem.empty()) return false;
  if (outcome && *outcome != "taken" && *outcome != "unsent") {
    problem = "the outcome \"" + *outcome + "\" is neither taken nor unsent";
    return false;
  }
  const auto match = stringField(object, "match", problem);
  if (!problem.empty()) return false;
  if (!match || *match == "exact") {
    read.match = TextMatch::Exact;
  } else if (*match == "regex") {
    read.match = TextMatch::Regex;
  } else if (*match == "any") {
    read.match = TextMatch::Any;
  } else {
    problem = "the match \"" + *match + "\" is none of exact, regex, any";
    return false;
  }
  if (read.match == TextMatch::Regex) {
    const auto pattern = stringField(object, "text", problem);
    if (!pattern) {
      if (problem.empty()) problem = "a regex match with no \"text\" field";
      return false;
    }
    try {
      read.pattern = std::make_shared<const std::regex>(*pattern, std::regex::ECMAScript);
    } catch (const std::regex_error& error) {
      problem = "\"text\" is not a regular expression: " + std::string(error.what());
      return false;
    }
    read.text = *pattern;
  } else {
    const auto text = valueOf(object, "text", read.match == TextMatch::Exact, problem);
    if (!problem.empty()) return false;
    read.text = text.value_or("");
  }
  if (outcome && *outcome == "unsent") return true;  // valid, and not expected
  step = std::move(read);
  return true;
}

}  // namespace

ScriptReading readScript(std::string_view content) {
  ScriptReading reading;
  Script script;
  double lastMs = 0;
  std::size_t number = 0;
  while (!content.empty()) {
    ++number;
    const std::size_t end = content.find('\n');
    std::string_view line = content.substr(0, end);
    content = end == std::string_view::npos ? std::string_view() : content.substr(end + 1);
    // A recording made on Windows may end its lines in "\r\n"; JSON takes "\r" as white space.
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    const json object = json::parse(line.begin(), line.end(), nullptr, false);
    std::string problem;
    std::optional<ScriptStep> step;
    if (object.is_discarded()) {
      problem = "not JSON";
    } else if (!object.is_object()) {
      problem = "not a JSON object";
    } else {
      readLine(object, number, lastMs, script, step, problem);
    }
    if (!problem.empty()) {
      reading.line = number;
      reading.problem = std::move(problem);
      return reading;
    }
    if (step) {
      step->line = number;
      script.steps.push_back(std::move(*step));
    }
  }
  if (script.nativeLine == 0) {
    reading.problem = "no listening line: the native side's name is not given";
    return reading;
  }
  reading.script = std::move(script);
  return reading;
}

bool textMatches(const ScriptStep& step, std::string_view text) {
  switch (step.match) {
    case TextMatch::Exact:
      return text == step.text;
    case TextMatch::Any:
      return true;
    case TextMatch::Regex:
      try {
        return std::regex_match(text.begin(), text.end(), *step.pattern);
      } catch (const std::regex_error&) {
        return false;  // too complex for the matcher: not shown to match
      }
  }
  return false;
}

}  // namespace vantrel::player
