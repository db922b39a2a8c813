// Short strings, the values a message body is made of: the marker 2, a 16-bit big-endian
// length of which only the low byte is ever used, then the text's bytes. A value occupies
// 3 + L bytes and the next one follows immediately. Text is plain bytes; nothing is converted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "channel/channel_view.h"

namespace vantrel {

inline constexpr std::uint8_t ShortStringMarker = 2;
inline constexpr std::int32_t ShortStringHeader = 3;
// The longest text a value can carry: the writers use the low length byte alone.
inline constexpr std::size_t LongestShortString = 255;

// Writes text as a short string at offset in the current view, followed by one zero byte that
// is not part of the value (the next value's marker overwrites it; after the last value it ends
// the body). Returns the offset just past the value, where that zero byte lies. Texts are at
// most 255 bytes; the whole range, zero byte included, must lie inside the view.
std::int32_t writeShortString(std::string_view text, std::int32_t offset);

// A short string as found in the current view.
struct ShortString {
  std::int32_t textOffset;  // first byte of the text
  std::uint8_t length;      // L, from the low length byte alone

  std::int32_t next() const { return textOffset + length; }
};

// Reads the short string that starts at offset: its length from the byte at offset + 2, its
// text from offset + 3. The marker and the high length byte are not examined. None when the
// value does not lie entirely inside the view (the current view when none is given).
// Inline, because every value of every parsed message is read through it.
inline std::optional<ShortString> readShortString(const ChannelView& view, std::int32_t offset) {
  if (!view.contains(offset, ShortStringHeader)) return std::nullopt;
  const ShortString value{offset + ShortStringHeader, view.byteAt(offset + 2)};
  if (!view.contains(value.textOffset, value.length)) return std::nullopt;
  return value;
}
std::optional<ShortString> readShortString(std::int32_t offset);

}  // namespace vantrel
