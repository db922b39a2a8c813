/*
 * Takes calls out of the one message slot and puts replies into it, on the current view. The
 * position that matchInbound finds goes to consumeInbound, which frees the slot. sendReply needs a
 * free slot, so it fails while a call still waits there.
 */
#include "channel/message_slot.h"

#include <cstring>

#include "channel/call_writer.h"
#include "channel/current_view.h"
#include "channel/segment_layout.h"
#include "channel/settings.h"
#include "channel/slot_decoder.h"

namespace vantrel {
std::optional<std::int32_t> matchInbound() {
  const DecodedSlot slot = decodeSlot(currentView());
  if (!isCallForBridge(slot)) return std::nullopt;
  // With OwnName, SenderDomain and InboundMethod as the first three values, the four start at 16,
  // 34, 46 and 56, and this returns 58.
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
    // length is at most 255, so the text and its closing zero fit into 256 bytes.
    const auto bytes = view.bytes(argumentPosition + 1, length);
    std::memcpy(text, bytes.data(), bytes.size());
    text[bytes.size()] = '\0';
    currentOutput().print("Message: %s\n", text);
  }

  // Done for an empty argument too, or the slot would stay taken.
  acknowledgeSlot();
}

bool sendReply(std::string_view text) {
  const auto written = writeCallIntoSlot({PeerName, SenderDomain, ReplyMethod, text});
  if (!written) return false;
  currentOutput().print("Written: timestamp=%d, size=%d\n",
                        static_cast<std::int32_t>(written->timestamp),
                        static_cast<std::int32_t>(written->size));
  return true;
}

}  // namespace vantrel
