// A script for the movie: the conversation that `vantrel-connect --record` writes, or one
// written by hand in the same form, one JSON object per line (blank lines are skipped):
//   {"event":"listening","ms":0,"name":NAME}       the native side's name; its listing is time 0
//   {"event":"call","ms":N,"to":NAME,"domain":D,"method":M,"text":T}
//                                                  a call the movie makes to the native side
//   {"event":"send","ms":N,"to":NAME,"method":M,"text":T,"outcome":"taken"}
//                                                  a call the native side makes, expected
// A value may come as FIELD_hex instead, its bytes in hexadecimal. "ms" may be left out (then
// it is the line before's); "domain" defaults to localhost, "outcome" to taken. A send
// "outcome":"unsent" (with a "reason") is not expected. A send may say how its text is compared:
// "match":"exact" (the default), "regex" (text is an ECMAScript regular expression that the
// whole text, as UTF-8, must match) or "any" (text may be left out). Other fields are skipped.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::player {

enum class TextMatch { Exact, Regex, Any };

struct ScriptStep {
  enum class Kind {
    Call,    // the movie calls the native side
    Expect,  // the native side calls the movie
  };
  Kind kind = Kind::Call;
  std::size_t line = 0;  // in the file, from 1
  double ms = 0;         // since the native side's listing
  std::string to;
  std::string domain;  // Call
  std::string method;
  std::string text;  // Expect with Regex: the pattern as written
  TextMatch match = TextMatch::Exact;
  std::shared_ptr<const std::regex> pattern;  // Expect with Regex
};

struct Script {
  std::string native;             // the native side's name
  std::size_t nativeLine = 0;     // the listing's line
  std::vector<ScriptStep> steps;  // in the file's order; sends not taken are left out
};

struct ScriptReading {
  std::optional<Script> script;  // none when a line is not valid
  std::size_t line = 0;          // the first line that is not, or 0 for the script as a whole
  std::string problem;
};

ScriptReading readScript(std::string_view content);

// Whether text is what step expects, by its comparison.
bool textMatches(const ScriptStep& step, std::string_view text);

}  // namespace vantrel::player
