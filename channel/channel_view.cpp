#include "channel/channel_view.h"

#include <cstring>
#include <string>

namespace vantrel {

void ChannelView::throwOutside(std::int64_t offset, std::int64_t count) const {
  throw ViewBoundsError("segment access of " + std::to_string(count) + " bytes at offset " +
                        std::to_string(offset) + " outside a view of " + std::to_string(length_) +
                        " bytes");
}

std::uint32_t ChannelView::u32At(std::int32_t offset) const {
  const std::uint8_t* p = base_ + check(offset, 4);
  // Bytes 78 56 34 12 give 0x12345678. Each byte is widened before its shift, since a plain int
  // could overflow at << 24.
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void ChannelView::setU32(std::int32_t offset, std::uint32_t value) {
  std::uint8_t* p = base_ + check(offset, 4);
  p[0] = static_cast<std::uint8_t>(value);
  p[1] = static_cast<std::uint8_t>(value >> 8);
  p[2] = static_cast<std::uint8_t>(value >> 16);
  p[3] = static_cast<std::uint8_t>(value >> 24);
}

std::optional<std::string_view> ChannelView::terminatedTextAt(std::int32_t offset) const {
  const std::size_t start = check(offset, 1);
  // The search stops at the view's end. A zero at offset itself gives an empty text, not none, and
  // the result points into the view's bytes.
  const void* zero = std::memchr(base_ + start, 0, length_ - start);
  if (zero == nullptr) return std::nullopt;
  const auto* text = reinterpret_cast<const char*>(base_ + start);
  return std::string_view(text, static_cast<std::size_t>(static_cast<const char*>(zero) - text));
}

}  // namespace vantrel
