// The segment's one message slot. A sender stores the timestamp, writes the body from
// MessageOffset on and stores the size last; a nonzero size marks a waiting message. The
// receiver acknowledges by zeroing timestamp and size, which frees the slot; the body stays.
//
// A body is four short strings: addressee, sender domain, method, and the one text argument.
// All three operations run on the current view under the player's lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vantrel {

// The position of the argument's length byte when the slot holds a call of InboundMethod on
// OwnName from SenderDomain, whose four values all lie inside the view; none otherwise. Looks at
// the body only, not at the size: an acknowledged call still matches.
std::optional<std::int32_t> matchInbound();

// Prints the waiting call at argumentPosition (as matchInbound returned it) with its timestamp,
// the current clock and its size, then its argument, and acknowledges it. Does nothing when the
// size is already 0, so a call still lying in the slot is consumed once.
void consumeInbound(std::int32_t argumentPosition);

// Writes a call of ReplyMethod on PeerName from SenderDomain with text into the slot, if the
// slot is free and the view can hold it (writeCallIntoSlot), and prints what it wrote. False,
// with nothing written or printed, otherwise.
bool sendReply(std::string_view text);

}  // namespace vantrel
