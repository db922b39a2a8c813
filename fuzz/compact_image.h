// The compact form of a segment image that the fuzz targets take: the slot's region (its first
// 1048 bytes, as far as a body can reach), then the registry's region from RegistryStart on,
// with the zero bytes between them left out. Most of a real segment is that unused gap, which
// the channel never reads; leaving it out of the input makes mutations land where the channel
// looks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "channel/segment_layout.h"
#include "channel/short_string.h"

namespace vantrel::testing {

// Four values of at most 255 bytes from MessageOffset on.
inline constexpr std::size_t SlotRegionLength = MessageOffset + 4 * (ShortStringHeader + 255);

// The image that input stands for: the input itself, or, when compact, the image with the gap
// put back. A compact input that ends within the slot's region is the image as it is.
inline std::vector<std::uint8_t> imageFromInput(bool compact, std::span<const std::uint8_t> input) {
  if (!compact || input.size() <= SlotRegionLength) return {input.begin(), input.end()};
  const auto registry = input.subspan(SlotRegionLength);
  std::vector<std::uint8_t> image(RegistryStart + registry.size(), 0);
  std::copy_n(input.begin(), SlotRegionLength, image.begin());
  std::copy(registry.begin(), registry.end(), image.begin() + RegistryStart);
  return image;
}

}  // namespace vantrel::testing
