// The message slot of a view, decoded without judging it: the timestamp and size fields, and
// the body's four short strings (addressee, sender domain, method, argument) with where each
// lies and its bytes. The bridge's matchInbound, the participants' readCall and the
// diagnostics all read the slot by these rules.
//
// The byte rules are the channel's: a value's length is its low length byte alone, its text
// follows its three header bytes, and the next value follows the text; neither the markers nor
// the high length bytes are examined. A zero first byte of the body means no message. A value
// that does not lie whole inside the view is reported as such, and nothing beyond the view's
// end is read.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "channel/channel_view.h"
#include "channel/short_string.h"

namespace vantrel {

// One value of the body, lying whole inside the view.
struct SlotValue {
  std::int32_t offset = 0;             // its marker
  std::uint8_t length = 0;             // L, from the low length byte
  std::span<const std::uint8_t> text;  // its L bytes, from offset + 3

  std::int32_t textOffset() const { return offset + ShortStringHeader; }
  std::int32_t next() const { return textOffset() + length; }
  // Its bytes, all L of them.
  std::string_view bytes() const {
    return {reinterpret_cast<const char*>(text.data()), text.size()};
  }
  // What a zero-terminated copy of it holds: its bytes up to the first zero byte among them.
  std::string_view asCopied() const;
};

enum class SlotBody : std::uint8_t {
  Complete,      // all four values lie inside the view
  NoMessage,     // the body's first byte is zero
  RunsPastView,  // a value (or the body's first byte) lies partly or wholly past the view's end
};

struct DecodedSlot {
  // None when the view ends before the field.
  std::optional<std::uint32_t> timestamp;
  std::optional<std::uint32_t> size;

  SlotBody body = SlotBody::RunsPastView;
  // The values that lie whole inside the view, in their order: all four when the body is
  // complete, those before the one that runs past otherwise, none when there is no message.
  std::array<SlotValue, 4> values{};
  int valueCount = 0;
  // RunsPastView: where the value that runs past begins (MessageOffset when the view ends
  // before the body's first byte), and its length when the view holds its length byte.
  std::int32_t cutOffAt = 0;
  std::optional<std::uint8_t> cutOffLength;

  bool complete() const { return body == SlotBody::Complete; }
  const SlotValue& addressee() const { return values[0]; }
  const SlotValue& domain() const { return values[1]; }
  const SlotValue& method() const { return values[2]; }
  const SlotValue& argument() const { return values[3]; }
};

DecodedSlot decodeSlot(const ChannelView& view);

// True when the slot holds a call of InboundMethod on OwnName from SenderDomain, as the bridge
// takes one: the addressee and the method compared as zero-terminated copies of them read, the
// domain byte for byte.
bool isCallForBridge(const DecodedSlot& slot);

// True when the slot holds the bridge's own reply: ReplyMethod on PeerName from SenderDomain,
// every value byte for byte as the bridge writes it.
bool isBridgeReply(const DecodedSlot& slot);

}  // namespace vantrel
