#include "channel/message_slot.h"

#include <cstring>

#include "channel/current_view.h"
#include "channel/segment_layout.h"
#include "channel/settings.h"
#include "channel/short_string.h"
#include "channel/slot_decoder.h"

namespace vantrel {
std::optional<std::int32_t> matchInbound() {
  const DecodedSlot slot = decodeSlot(currentView());
  if (!isCallForBridge(slot)) return std::nullopt;
  return slot.argument().offset + 2;  // the argument's length byte
}

void consumeInbound(std::int32_t argumentPosition) {
  ChannelView& view = currentView();
  const std::uint32_t size = view.u32At(SizeOffset);
  if (size == 0) return;

  currentOutput().print("Received: timestamp=%d (current=%d), size=%d\n",
                        static_cast<std::int32_t>(view.u32At(TimestampOffset)),
                        static_cast<std::int32_t>(currentHost().GetTickCount()),
                        static_cast<std::int32_t>(size));

  const std::uint8_t length = view.byteAt(argumentPosition);
  if (length > 0) {
    // A zero byte in the argument ends the printed text, as it ends a C string.
    char text[256];
    const auto bytes = view.bytes(argumentPosition + 1, length);
    std::memcpy(text, bytes.data(), bytes.size());
    text[bytes.size()] = '\0';
    currentOutput().print("Message: %s\n", text);
  }

  view.setU32(TimestampOffset, 0);
  view.setU32(SizeOffset, 0);
}

bool sendReply(std::string_view text) {
  ChannelView& view = currentView();
  const auto bodyLength = static_cast<std::int32_t>(
      4 * ShortStringHeader + PeerName.size() + SenderDomain.size() + ReplyMethod.size() +
      text.size());
  // The fields, the body and the zero byte that ends it.
  if (!view.contains(TimestampOffset, MessageOffset - TimestampOffset + bodyLength + 1)) {
    return false;
  }
  if (view.u32At(SizeOffset) != 0) return false;

  view.setU32(TimestampOffset, currentHost().GetTickCount());
  std::int32_t end = writeShortString(PeerName, MessageOffset);
  end = writeShortString(SenderDomain, end);
  end = writeShortString(ReplyMethod, end);
  end = writeShortString(text, end);
  // The size goes last: a nonzero size is what makes the message visible to readers.
  view.setU32(SizeOffset, static_cast<std::uint32_t>(end - MessageOffset));

  currentOutput().print("Written: timestamp=%d, size=%d\n",
                        static_cast<std::int32_t>(view.u32At(TimestampOffset)),
                        static_cast<std::int32_t>(view.u32At(SizeOffset)));
  return true;
}

}  // namespace vantrel
