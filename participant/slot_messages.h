// The message slot as the player's side uses it: writing a call of any sender, recognising the
// bridge's reply, acknowledging it, and taking back a call nobody consumed. All of these run on
// the current view under the player's lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::participant {

// A call: the four values of a message body, in their order.
struct Call {
  std::string addressee;
  std::string domain;
  std::string method;
  std::string argument;
};

// A message as it lies in the slot: what the timestamp and size fields hold, and the body's
// bytes.
struct SlotMessage {
  std::uint32_t timestamp = 0;
  std::vector<std::uint8_t> body;
};

// True when a call's values are all short enough for the one length byte each has.
bool fitsShortStrings(const Call& call);

// Writes call into a free slot the way a sender must: the timestamp (GetTickCount) first, then
// the body, the size last, since a nonzero size is what makes a message visible. None, with
// nothing written, when the slot is taken or the call cannot be encoded in the view.
std::optional<SlotMessage> writeCall(const Call& call);

// The four values of the message in the slot, taken from the body alone (an acknowledged one
// too); none when they do not all lie in the view or the first byte is zero.
std::optional<Call> readCall();

// True when a message is waiting (the size is not 0).
bool messageWaiting();

// Acknowledges the waiting message as a receiver does: timestamp, then size, to 0.
void acknowledge();

// True when the slot still holds message exactly, unconsumed.
bool slotHolds(const SlotMessage& message);

// Takes back a message its sender wrote and nobody consumed. Besides freeing the slot, it
// zeroes the body's first byte: a receiver matches calls by their body alone, and would take a
// call still lying there for one it has to answer.
void withdraw();

}  // namespace vantrel::participant
