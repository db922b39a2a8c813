// The lines of a script's replay, read as a test tool's diff: "  " for what came as the script
// has it, "- " for what the script has and did not come so, "+ " for what came instead (or
// nothing, and why). Each names the script's line.
#pragma once

#include <string>
#include <string_view>

#include "player/movie_script.h"

namespace vantrel::player {

// A name or method as it stands when it is plain UTF-8 with no space or quote in it, quoted as
// JSON otherwise; a text always quoted as JSON. Bytes that are not UTF-8 show as hex:DIGITS.
std::string shownName(std::string_view bytes);
std::string shownText(std::string_view bytes);

// "listening NAME" for the script's native side.
std::string shownListing(const Script& script);
// "call TO METHOD TEXT", or "send TO METHOD TEXT" (the text as /PATTERN/ or "(any text)").
std::string shownStep(const ScriptStep& step);
// "send TO METHOD TEXT" for a call of the native side as it came.
std::string shownSend(std::string_view to, std::string_view method, std::string_view text);

// "  line N: WHAT", "- line N: WHAT", "+ line N: WHAT".
std::string sameLine(std::size_t line, std::string_view what);
std::string expectedLine(std::size_t line, std::string_view what);
std::string cameLine(std::size_t line, std::string_view what);
// "+ after the script: WHAT", for a call beyond it.
std::string beyondLine(std::string_view what);

}  // namespace vantrel::player
