/*
 * Turns a view's slot into a DecodedSlot and tests the result for a call to the bridge or the
 * bridge's own reply. Each value's position follows from the length of the one before, so decoding
 * stops at the first value that does not fit. Both tests need a complete body.
 */
#include "channel/slot_decoder.h"

#include "channel/segment_layout.h"
#include "channel/settings.h"

namespace vantrel {

std::string_view SlotValue::asCopied() const {
  const std::string_view all = bytes();
  // Without a zero byte find gives npos, and substr then keeps the whole text.
  return all.substr(0, all.find('\0'));
}

DecodedSlot decodeSlot(const ChannelView& view) {
  DecodedSlot slot;
  if (view.contains(TimestampOffset, 4)) slot.timestamp = view.u32At(TimestampOffset);
  if (view.contains(SizeOffset, 4)) slot.size = view.u32At(SizeOffset);

  slot.cutOffAt = MessageOffset;
  if (!view.contains(MessageOffset, 1)) return slot;
  if (view.byteAt(MessageOffset) == 0) {
    slot.body = SlotBody::NoMessage;
    return slot;
  }

  std::int32_t position = MessageOffset;
  for (SlotValue& value : slot.values) {
    slot.cutOffAt = position;
    const auto read = readShortString(view, position);
    if (!read) {
      // Cut off: in its text when the view holds its header, which gives its length.
      if (view.contains(position, ShortStringHeader)) slot.cutOffLength = view.byteAt(position + 2);
      return slot;
    }
    value.offset = position;
    value.length = read->length;
    value.text = view.bytes(read->textOffset, read->length);
    ++slot.valueCount;
    position = read->next();
  }
  // The loop left the argument's offset here, but nothing was cut off.
  slot.cutOffAt = 0;
  slot.body = SlotBody::Complete;
  return slot;
}

bool isCallForBridge(const DecodedSlot& slot) {
  // An addressee of OwnName, a zero and further bytes still matches; a domain with a zero after
  // SenderDomain does not.
  return slot.complete() && slot.addressee().asCopied() == OwnName &&
         slot.domain().bytes() == SenderDomain && slot.method().asCopied() == InboundMethod;
}

bool isBridgeReply(const DecodedSlot& slot) {
  return slot.complete() && slot.addressee().bytes() == PeerName &&
         slot.domain().bytes() == SenderDomain && slot.method().bytes() == ReplyMethod;
}

}  // namespace vantrel
