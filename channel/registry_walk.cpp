/*
 * Steps through the registry one entry per call of next(), which records in end_ where and why the
 * list stopped; end() walks whatever is left and returns that record.
 */
#include "channel/registry_walk.h"

#include <cstring>

namespace vantrel {

RegistryWalk::RegistryWalk(const ChannelView& view)
    : bytes_(registryBytes(view)), viewLength_(view.length()), position_(RegistryStart) {}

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
  // The extra one skips the zero: a 15-byte name at 0xA010 moves the walk on to 0xA020.
  position_ += static_cast<std::int64_t>(length) + 1;
  return RegistryEntry{static_cast<std::int32_t>(start), std::string_view(text, length)};
}

RegistryEnd RegistryWalk::end() {
  while (next()) {
  }
  // next() returns none only with end_ set, so there is a value here.
  return *end_;
}

}  // namespace vantrel
