#include "channel/message_slot.h"

#include <cstring>

#include "channel/current_view.h"
#include "channel/segment_layout.h"
#include "channel/settings.h"
#include "channel/short_string.h"

namespace vantrel {
namespace {

// A text value compares the way a zero-terminated copy of it would: a zero byte among its bytes
// ends it there.
bool textEquals(const ShortString& value, std::string_view expected) {
  const auto bytes = currentView().bytes(value.textOffset, value.length);
  const void* zero = std::memchr(bytes.data(), 0, bytes.size());
  const std::size_t length =
      zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - bytes.data())
           : bytes.size();
  return length == expected.size() && std::memcmp(bytes.data(), expected.data(), length) == 0;
}

// The sender's domain is checked to the byte: a call from any other domain is not for us.
bool textIsExactly(const ShortString& value, std::string_view expected) {
  return value.length == expected.size() &&
         std::memcmp(currentView().bytes(value.textOffset, value.length).data(), expected.data(),
                     expected.size()) == 0;
}

}  // namespace

std::optional<std::int32_t> matchInbound() {
  const ChannelView& view = currentView();
  if (!view.contains(MessageOffset, 1) || view.byteAt(MessageOffset) == 0) return std::nullopt;

  const auto addressee = readShortString(MessageOffset);
  if (!addressee || !textEquals(*addressee, OwnName)) return std::nullopt;
  const auto domain = readShortString(addressee->next());
  if (!domain || !textIsExactly(*domain, SenderDomain)) return std::nullopt;
  const auto method = readShortString(domain->next());
  if (!method || !textEquals(*method, InboundMethod)) return std::nullopt;
  const auto argument = readShortString(method->next());
  if (!argument) return std::nullopt;
  return argument->textOffset - 1;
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
