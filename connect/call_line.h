// One line of the command's input: a call to send, as a JSON object
//   {"to":"localhost:fromExe","method":"exeSays","text":"Ok","id":7}
// where each of to, method and text may instead come as FIELD_hex (the bytes in hexadecimal),
// and id, optional, is any JSON value, echoed with the call's outcome as it was written (its
// numbers digit for digit). player, optional, is the generation of a call or listening event:
// the call then goes only to that player (0, as without it: to whichever player is there).
// Other fields are left for later versions and skipped. A line that is not such a call is
// refused with a reason.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vantrel::connect {

// The longest input line taken, without its line end. A longer one is refused whole.
inline constexpr std::size_t MaxLineBytes = 64 * 1024;
// The deepest nesting of arrays and objects taken in a line. A deeper one is refused whole.
inline constexpr std::size_t MaxNesting = 64;

struct CallLine {
  std::string to;
  std::string method;
  std::string text;
  std::optional<std::string> id;  // the id's JSON text, without white space between tokens
  std::uint64_t player = 0;
};

struct LineReading {
  std::optional<CallLine> call;  // none when refused
  std::string refusal;           // why, when refused
};

// Reads one line (without its "\n"; a "\r" before it is white space to JSON). Never throws.
LineReading readCallLine(std::string_view line);

}  // namespace vantrel::connect
