// What a faulty participant can leave in the message slot: the timestamp and size fields and a
// body, of one of several kinds, each with what a bridge has to make of it. The kinds that the
// bridge must take for a call carry a text of the caller's choosing, so that every one of them
// can be found again in the bridge's output.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tests/faults/seeded_random.h"

namespace vantrel::testing {

enum class SlotGarbageKind {
  Noise,             // random bytes, a nonzero size
  NoiseInFreeSlot,   // random bytes, size 0: the slot looks free to every sender
  ZeroFirstByte,     // a call for the bridge, but a zero first byte: no message at all
  NearMiss,          // a well-formed call that misses the bridge's addressee or method
  LongLengths,       // the bridge's addressee, then lengths up to 255 over random bytes
  CallForBridge,     // a call for the bridge with random markers, high length bytes and fields
  PaddedCall,        // a call for the bridge whose values carry a zero byte and junk after it
  EmptyCall,         // a call for the bridge with an empty argument
  AcknowledgedCall,  // a call for the bridge, already acknowledged: timestamp and size 0
};

inline constexpr SlotGarbageKind AllSlotGarbageKinds[] = {
    SlotGarbageKind::Noise,
    SlotGarbageKind::NoiseInFreeSlot,
    SlotGarbageKind::ZeroFirstByte,
    SlotGarbageKind::NearMiss,
    SlotGarbageKind::LongLengths,
    SlotGarbageKind::CallForBridge,
    SlotGarbageKind::PaddedCall,
    SlotGarbageKind::EmptyCall,
    SlotGarbageKind::AcknowledgedCall,
};

// What the bridge does with the garbage while it lies in the slot.
enum class BridgeReaction {
  Ignores,   // neither prints, acknowledges nor answers it
  Receives,  // prints its Received line (and its text, if any), acknowledges and answers it
  Answers,   // answers it without printing it: it was acknowledged already
};

struct SlotGarbage {
  SlotGarbageKind kind;
  std::uint32_t timestamp = 0;
  std::uint32_t size = 0;
  std::vector<std::uint8_t> body;
  std::string text;  // the text the bridge prints for it, for the kinds it receives
};

std::string_view kindName(SlotGarbageKind kind);
BridgeReaction reactionTo(SlotGarbageKind kind);

// Makes garbage of the given kind; text is the argument of the kinds that are calls for the
// bridge (at most 200 bytes, with no zero byte and no line break).
SlotGarbage makeSlotGarbage(SlotGarbageKind kind, SeededRandom& random, std::string_view text);

// The bytes the garbage occupies in the slot, from the timestamp field to the body's end.
std::int32_t slotExtent(const SlotGarbage& garbage);

// Writes the garbage into the current view: timestamp, body, then size, as a sender would.
void writeSlotGarbage(const SlotGarbage& garbage);

// The current view's bytes from the timestamp field on, count of them.
std::vector<std::uint8_t> slotBytes(std::int32_t count);

// Puts back bytes that slotBytes returned.
void restoreSlotBytes(std::span<const std::uint8_t> bytes);

}  // namespace vantrel::testing
