#include "channel/registry_walk.h"

#include <algorithm>
#include <cstring>

namespace vantrel {
namespace {

std::int32_t clampPosition(std::int64_t position) {
  return position > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(position);
}

}  // namespace

std::span<const std::uint8_t> registryBytes(const ChannelView& view) {
  const auto length = std::min<std::size_t>(view.length(), INT32_MAX);
  return view.bytes(0, static_cast<std::int32_t>(length));
}

RegistryEnd registryEndAt(std::int64_t position, RegistryStop reason, std::size_t viewLength) {
  const std::int32_t start = clampPosition(position);
  if (reason != RegistryStop::CutOffEntry) return {start, reason, start};
  const std::int32_t viewEnd =
      viewLength > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(viewLength);
  return {viewEnd, reason, start};
}

RegistryWalk::RegistryWalk(const ChannelView& view)
    : bytes_(registryBytes(view)),
      viewLength_(view.length()),
      position_(RegistryStart) {}

std::optional<RegistryEntry> RegistryWalk::next() {
  if (end_) return std::nullopt;
  if (const auto stop = listStopsAt(bytes_, position_)) {
    end_ = registryEndAt(position_, *stop, viewLength_);
    return std::nullopt;
  }
  const auto start = static_cast<std::size_t>(position_);
  const void* zero = std::memchr(bytes_.data() + start, 0, bytes_.size() - start);
  if (zero == nullptr) {
    end_ = registryEndAt(position_, RegistryStop::CutOffEntry, viewLength_);
    return std::nullopt;
  }
  const auto* text = reinterpret_cast<const char*>(bytes_.data() + start);
  const auto length = static_cast<std::size_t>(static_cast<const char*>(zero) - text);
  position_ += static_cast<std::int64_t>(length) + 1;
  return RegistryEntry{static_cast<std::int32_t>(start), std::string_view(text, length)};
}

RegistryEnd RegistryWalk::end() {
  while (next()) {
  }
  return *end_;
}

}  // namespace vantrel
