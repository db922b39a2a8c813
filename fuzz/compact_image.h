// The form of a fuzz input that holds a segment image: one byte whose bit 0 picks the image's
// form, then the image
// - as it is, of any length;
// - or compact: the slot's region (its first 1048 bytes, as far as a body can reach), then the
//   registry's region from RegistryStart on, with zero bytes between them. An input that ends
//   within the slot's region is the image as it is.
// The compact form lets short inputs reach the registry.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "channel/segment_layout.h"
#include "channel/short_string.h"

namespace vantrel::testing {

inline constexpr std::uint8_t CompactImage = 1;
inline constexpr std::size_t SlotRegionLength = MessageOffset + 4 * (ShortStringHeader + 255);

inline std::vector<std::uint8_t> segmentImage(std::uint8_t flags,
                                              std::span<const std::uint8_t> rest) {
  if ((flags & CompactImage) == 0 || rest.size() <= SlotRegionLength) {
    return {rest.begin(), rest.end()};
  }
  const auto registry = rest.subspan(SlotRegionLength);
  std::vector<std::uint8_t> image(RegistryStart + registry.size(), 0);
  std::copy_n(rest.begin(), SlotRegionLength, image.begin());
  std::copy(registry.begin(), registry.end(), image.begin() + RegistryStart);
  return image;
}

}  // namespace vantrel::testing
