/*
 * Writes and reads short strings in the current view; reading follows the inline overload that
 * takes a view.
 */
#include "channel/short_string.h"

#include <cstring>

#include "channel/current_view.h"

namespace vantrel {

std::int32_t writeShortString(std::string_view text, std::int32_t offset) {
  ChannelView& view = currentView();
  const auto length = static_cast<std::int32_t>(text.size());
  auto out = view.writableBytes(offset, ShortStringHeader + length + 1);
  out[0] = ShortStringMarker;
  out[1] = 0;
  out[2] = static_cast<std::uint8_t>(length & 0xFF);
  // An empty text may have a null data pointer, which memcpy must not be given.
  if (length > 0) std::memcpy(out.data() + ShortStringHeader, text.data(), text.size());
  out[static_cast<std::size_t>(ShortStringHeader + length)] = 0;
  // A 15-byte text written at 16 gives 34.
  return offset + ShortStringHeader + length;
}

std::optional<ShortString> readShortString(std::int32_t offset) {
  return readShortString(currentView(), offset);
}

}  // namespace vantrel
