// Writing a call into the message slot and acknowledging one: the two writes every participant
// makes, whichever side it takes. The bridge writes its reply and acknowledges the movie's call
// with these; the stand-in player writes the movie's calls and acknowledges the bridge's reply
// with them; any other endpoint does the same. Both run on the current view under the player's
// lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vantrel {

// A call's four values, in the order of the body.
struct CallValues {
  std::string_view addressee;
  std::string_view domain;
  std::string_view method;
  std::string_view argument;
};

// What went into the slot: its timestamp and size fields.
struct WrittenCall {
  std::uint32_t timestamp = 0;
  std::uint32_t size = 0;
};

// Writes call into a free slot the way a sender must: the timestamp (the bound host's
// GetTickCount) first, then the body, the size last, since a nonzero size is what makes a
// message visible to readers. None, with nothing written and the clock not read, when a value
// is longer than LongestShortString, the view cannot hold the fields, the body and the zero byte
// that ends it, or the slot is taken.
std::optional<WrittenCall> writeCallIntoSlot(const CallValues& call);

// Acknowledges the message in the slot as a receiver does: the timestamp, then the size, to 0.
// The body stays where it is.
void acknowledgeSlot();

}  // namespace vantrel
