/*
 * Puts a call into the current view's message slot and frees the slot again, with the size field
 * as the flag between the two. All refusals come before the first write, so a refused call leaves
 * the slot as it was.
 */
#include "channel/call_writer.h"

#include "channel/current_view.h"
#include "channel/segment_layout.h"
#include "channel/short_string.h"

namespace vantrel {

std::optional<WrittenCall> writeCallIntoSlot(const CallValues& call) {
  const std::string_view values[] = {call.addressee, call.domain, call.method, call.argument};
  std::size_t bodyLength = 0;
  for (const std::string_view value : values) {
    if (value.size() > LongestShortString) return std::nullopt;
    bodyLength += ShortStringHeader + value.size();
  }
  ChannelView& view = currentView();
  // The fields, the body and the zero byte that ends it.
  if (!view.contains(TimestampOffset,
                     MessageOffset - TimestampOffset + static_cast<std::int64_t>(bodyLength) + 1)) {
    return std::nullopt;
  }
  // A nonzero size marks a message not yet acknowledged, which must not be overwritten.
  if (view.u32At(SizeOffset) != 0) return std::nullopt;

  WrittenCall written;
  written.timestamp = currentHost().GetTickCount();
  view.setU32(TimestampOffset, written.timestamp);
  std::int32_t end = MessageOffset;
  for (const std::string_view value : values) end = writeShortString(value, end);
  written.size = static_cast<std::uint32_t>(end - MessageOffset);
  view.setU32(SizeOffset, written.size);
  return written;
}

void acknowledgeSlot() {
  ChannelView& view = currentView();
  // The size goes last because its 0 is what lets writeCallIntoSlot take the slot again.
  view.setU32(TimestampOffset, 0);
  view.setU32(SizeOffset, 0);
}

}  // namespace vantrel
