// A read-write window on the player's segment, or on a buffer standing in for it.
//
// The view does not own its bytes. It knows their length, and every accessor checks the range it
// touches: the segment is written by other processes, so an offset computed from its contents
// may point anywhere. The channel's operations test ranges with contains() before they touch
// them; an accessor that is still handed a range outside the view throws ViewBoundsError, which
// can only mean a bug in the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>

namespace vantrel {

class ViewBoundsError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

class ChannelView {
 public:
  ChannelView() = default;
  ChannelView(std::uint8_t* base, std::size_t length) noexcept : base_(base), length_(length) {}
  explicit ChannelView(std::span<std::uint8_t> image) noexcept
      : base_(image.data()), length_(image.size()) {}

  std::uint8_t* base() const noexcept { return base_; }
  std::size_t length() const noexcept { return length_; }

  // True when the count bytes from offset on all lie inside the view. Never overflows.
  bool contains(std::int64_t offset, std::int64_t count) const noexcept {
    return offset >= 0 && count >= 0 && static_cast<std::uint64_t>(offset) <= length_ &&
           static_cast<std::uint64_t>(count) <= length_ - static_cast<std::uint64_t>(offset);
  }

  std::uint8_t byteAt(std::int32_t offset) const { return base_[check(offset, 1)]; }
  void setByte(std::int32_t offset, std::uint8_t value) { base_[check(offset, 1)] = value; }

  // Unsigned 32-bit little-endian fields, whatever the host's byte order.
  std::uint32_t u32At(std::int32_t offset) const;
  void setU32(std::int32_t offset, std::uint32_t value);

  std::span<const std::uint8_t> bytes(std::int32_t offset, std::int32_t count) const {
    return {base_ + check(offset, count), static_cast<std::size_t>(count)};
  }
  std::span<std::uint8_t> writableBytes(std::int32_t offset, std::int32_t count) {
    return {base_ + check(offset, count), static_cast<std::size_t>(count)};
  }

  // Every byte from offset to the view's end; offset itself must lie inside the view.
  std::span<const std::uint8_t> bytesFrom(std::int32_t offset) const {
    const std::size_t start = check(offset, 1);
    return {base_ + start, length_ - start};
  }

  // The zero-terminated text that starts at offset, without its zero; none when the view ends
  // before the zero. The offset itself must lie inside the view.
  std::optional<std::string_view> terminatedTextAt(std::int32_t offset) const;

 private:
  // Returns offset as an index once the range is known to be inside, throws otherwise. Inline,
  // because every access makes it; the throw is out of line.
  std::size_t check(std::int64_t offset, std::int64_t count) const {
    if (!contains(offset, count)) throwOutside(offset, count);
    return static_cast<std::size_t>(offset);
  }
  [[noreturn]] void throwOutside(std::int64_t offset, std::int64_t count) const;

  std::uint8_t* base_ = nullptr;
  std::size_t length_ = 0;
};

}  // namespace vantrel
