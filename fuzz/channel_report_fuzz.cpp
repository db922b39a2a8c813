// Makes `vantrel-player show`'s report of a segment image of any length and content.
//
// Input: one byte whose bit 0 says whether the image is given compact (fuzz/compact_image.h),
// then the image. The image lives in a heap block of exactly its length, so the sanitizers catch
// any read past the view: a registry without terminators, or a slot whose values run past the end.
// On top of that, the report
// - leaves the image as it was;
// - begins with the segment's size, and is whole lines;
// - holds only printable ASCII and newlines, whatever bytes the segment holds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "channel/channel_view.h"
#include "fuzz/compact_image.h"
#include "player/channel_report.h"

namespace {

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "channel report: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantrel;
  if (size == 0) return 0;
  std::vector<std::uint8_t> image = testing::imageFromInput(
      (data[0] & 1) != 0, std::span<const std::uint8_t>(data + 1, size - 1));
  const std::vector<std::uint8_t> before = image;
  const std::string report = player::channelReport(ChannelView(image.data(), image.size()));

  require(image == before, "the report changed the image");
  const std::string first = "segment: " + std::to_string(image.size()) + " bytes\n";
  require(report.compare(0, first.size(), first) == 0, "the report does not begin with the size");
  require(!report.empty() && report.back() == '\n', "the report does not end a line");
  for (const char c : report) {
    const auto byte = static_cast<unsigned char>(c);
    require(c == '\n' || (byte >= 0x20 && byte < 0x7F), "the report holds a raw byte");
  }
  return 0;
}
