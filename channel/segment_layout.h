// Where things live in the player's segment. Offsets are signed 32-bit, as every position the
// channel computes from the segment's contents is.
#pragma once

#include <cstdint>

#include "channel/settings.h"
#include "channel/short_string.h"

namespace vantrel {

// Bytes 0 to 7 belong to the player and are never touched.
inline constexpr std::int32_t TimestampOffset = 8;  // u32 LE, clock reading of the sender
inline constexpr std::int32_t SizeOffset = 12;      // u32 LE, body length; 0 means the slot is free
inline constexpr std::int32_t MessageOffset = 16;   // the body: four short strings

// The listener registry: zero-terminated names, back to back, ended by an empty one. An entry
// may start at RegistryLimit - 1 at the latest.
inline constexpr std::int32_t RegistryStart = 0xA010;
inline constexpr std::int32_t RegistryLimit = 0xFFFF;

// The shortest segment that is a player's: the slot's fields and the bridge's standing reply
// (four short strings) with its zero byte, which ends at offset 73.
inline constexpr std::int32_t MinimumSegmentLength =
    MessageOffset + 4 * ShortStringHeader +
    static_cast<std::int32_t>(PeerName.size() + SenderDomain.size() + ReplyMethod.size() +
                              ReplyText.size()) +
    1;
static_assert(MinimumSegmentLength == 74);

}  // namespace vantrel
