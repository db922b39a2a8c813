#include "participant/slot_messages.h"

#include <algorithm>

#include "channel/current_view.h"
#include "channel/segment_layout.h"
#include "channel/short_string.h"
#include "channel/slot_decoder.h"

namespace vantrel::player {
namespace {

constexpr std::size_t LongestShortString = 255;

std::int32_t bodyLength(const Call& call) {
  return static_cast<std::int32_t>(4 * ShortStringHeader + call.addressee.size() +
                                   call.domain.size() + call.method.size() +
                                   call.argument.size());
}

}  // namespace

bool fitsShortStrings(const Call& call) {
  return call.addressee.size() <= LongestShortString && call.domain.size() <= LongestShortString &&
         call.method.size() <= LongestShortString && call.argument.size() <= LongestShortString;
}

std::optional<SlotMessage> writeCall(const Call& call) {
  ChannelView& view = currentView();
  if (!fitsShortStrings(call)) return std::nullopt;
  // The fields, the body and the zero byte that ends it.
  const std::int32_t length = bodyLength(call);
  if (!view.contains(TimestampOffset, MessageOffset - TimestampOffset + length + 1)) {
    return std::nullopt;
  }
  if (view.u32At(SizeOffset) != 0) return std::nullopt;

  SlotMessage written;
  written.timestamp = currentHost().GetTickCount();
  view.setU32(TimestampOffset, written.timestamp);
  std::int32_t end = writeShortString(call.addressee, MessageOffset);
  end = writeShortString(call.domain, end);
  end = writeShortString(call.method, end);
  end = writeShortString(call.argument, end);
  view.setU32(SizeOffset, static_cast<std::uint32_t>(end - MessageOffset));
  const auto body = view.bytes(MessageOffset, end - MessageOffset);
  written.body.assign(body.begin(), body.end());
  return written;
}

std::optional<Call> readCall() {
  const DecodedSlot slot = decodeSlot(currentView());
  if (!slot.complete()) return std::nullopt;
  return Call{std::string(slot.addressee().bytes()), std::string(slot.domain().bytes()),
              std::string(slot.method().bytes()), std::string(slot.argument().bytes())};
}

bool messageWaiting() { return currentView().u32At(SizeOffset) != 0; }

void acknowledge() {
  ChannelView& view = currentView();
  view.setU32(TimestampOffset, 0);
  view.setU32(SizeOffset, 0);
}

bool slotHolds(const SlotMessage& message) {
  const ChannelView& view = currentView();
  const auto length = static_cast<std::int32_t>(message.body.size());
  if (view.u32At(SizeOffset) != static_cast<std::uint32_t>(length) ||
      view.u32At(TimestampOffset) != message.timestamp || !view.contains(MessageOffset, length)) {
    return false;
  }
  const auto body = view.bytes(MessageOffset, length);
  return std::equal(body.begin(), body.end(), message.body.begin(), message.body.end());
}

void withdraw() {
  ChannelView& view = currentView();
  view.setByte(MessageOffset, 0);
  acknowledge();
}

}  // namespace vantrel::player
