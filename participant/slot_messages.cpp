/*
 * Moves calls between the current view's message slot and ordinary strings and byte vectors.
 * Writing returns a copy of what went into the slot, which slotHolds later compares with the slot
 * to see whether the message is still there, before withdraw takes it back.
 */
#include "participant/slot_messages.h"

#include <algorithm>

#include "channel/call_writer.h"
#include "channel/current_view.h"
#include "channel/segment_layout.h"
#include "channel/short_string.h"
#include "channel/slot_decoder.h"

namespace vantrel::participant {

bool fitsShortStrings(const Call& call) {
  return call.addressee.size() <= LongestShortString && call.domain.size() <= LongestShortString &&
         call.method.size() <= LongestShortString && call.argument.size() <= LongestShortString;
}

std::optional<SlotMessage> writeCall(const Call& call) {
  const auto written = writeCallIntoSlot({call.addressee, call.domain, call.method, call.argument});
  if (!written) return std::nullopt;
  // The body is copied out of the view, so the SlotMessage stays usable after the lock is
  // released.
  const auto body = currentView().bytes(MessageOffset, static_cast<std::int32_t>(written->size));
  return SlotMessage{written->timestamp, {body.begin(), body.end()}};
}

std::optional<Call> readCall() {
  const DecodedSlot slot = decodeSlot(currentView());
  if (!slot.complete()) return std::nullopt;
  return Call{std::string(slot.addressee().bytes()), std::string(slot.domain().bytes()),
              std::string(slot.method().bytes()), std::string(slot.argument().bytes())};
}

bool messageWaiting() { return currentView().u32At(SizeOffset) != 0; }

void acknowledge() { acknowledgeSlot(); }

bool slotHolds(const SlotMessage& message) {
  const ChannelView& view = currentView();
  const auto length = static_cast<std::int32_t>(message.body.size());
  // The cheap fields are compared first, and contains must pass before bytes is asked for the
  // range.
  if (view.u32At(SizeOffset) != static_cast<std::uint32_t>(length) ||
      view.u32At(TimestampOffset) != message.timestamp || !view.contains(MessageOffset, length)) {
    return false;
  }
  const auto body = view.bytes(MessageOffset, length);
  return std::equal(body.begin(), body.end(), message.body.begin(), message.body.end());
}

void withdraw() {
  ChannelView& view = currentView();
  // readCall goes by the body and not by the size, so clearing the size alone would leave the call
  // readable.
  view.setByte(MessageOffset, 0);
  acknowledge();
}

}  // namespace vantrel::participant
