// Dumps an arbitrary range of an arbitrary segment image.
//
// Input: the offset and the count, each a signed 32-bit little-endian number, then the image.
//
// The sanitizers catch any access outside the view. The image must come out unchanged, and the
// output is read back as a dump: it must show exactly the bytes of the range that lie inside
// the image, no more and no fewer, each as its two hex digits and as its character, in rows of
// 48 hex columns.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "channel/current_view.h"
#include "channel/dump_bytes.h"
#include "fuzz/fuzz_host.h"

namespace vantrel::testing {
namespace {

constexpr std::size_t HeaderLength = 8;
constexpr std::size_t BytesPerRow = 16;
constexpr std::size_t HexColumns = 3 * BytesPerRow;

[[noreturn]] void fail(const char* what, std::int32_t offset, std::int32_t count) {
  std::fprintf(stderr, "dumpBytes(%d, %d): %s\n", offset, count, what);
  std::abort();
}

std::int32_t i32At(const std::uint8_t* bytes) {
  return static_cast<std::int32_t>(
      static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
      static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24);
}

int hexValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

// True when row is the dump of exactly these bytes, its newline included.
bool rowShows(std::string_view row, std::span<const std::uint8_t> bytes) {
  if (row.size() != HexColumns + bytes.size() + 1 || row.back() != '\n') return false;
  for (std::size_t i = 0; i < BytesPerRow; ++i) {
    const std::string_view cell = row.substr(3 * i, 3);
    if (i < bytes.size()) {
      const int high = hexValue(cell[0]);
      const int low = hexValue(cell[1]);
      if (high < 0 || low < 0 || high * 16 + low != bytes[i] || cell[2] != ' ') return false;
    } else if (cell != "   ") {
      return false;
    }
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto shown = static_cast<std::uint8_t>(row[HexColumns + i]);
    if (shown != (bytes[i] < 32 ? '.' : bytes[i])) return false;
  }
  return true;
}

void dumpOneRange(std::int32_t offset, std::int32_t count, std::span<const std::uint8_t> input) {
  FuzzHost host(input);
  std::string output;
  {
    const ChannelScope scope(ChannelView(host.image(), input.size()), host);
    dumpBytes(offset, count, output);
  }
  if (!input.empty() && std::memcmp(host.image(), input.data(), input.size()) != 0) {
    fail("the dump changed the image", offset, count);
  }

  // The part of the range that lies inside the image: nothing when it starts outside.
  std::span<const std::uint8_t> shown;
  if (count > 0 && offset >= 0 && static_cast<std::size_t>(offset) < input.size()) {
    const auto start = static_cast<std::size_t>(offset);
    shown = input.subspan(start, std::min(static_cast<std::size_t>(count), input.size() - start));
  }
  const std::size_t rows = (shown.size() + BytesPerRow - 1) / BytesPerRow;
  if (output.size() != rows * (HexColumns + 1) + shown.size()) {
    fail("the output is not as long as the dump of the range inside the image", offset, count);
  }
  std::size_t at = 0;
  for (std::size_t first = 0; first < shown.size(); first += BytesPerRow) {
    const auto bytes = shown.subspan(first, std::min(BytesPerRow, shown.size() - first));
    const std::size_t rowLength = HexColumns + bytes.size() + 1;
    if (!rowShows(output.substr(at, rowLength), bytes)) {
      fail("a row does not show the image's bytes", offset, count);
    }
    at += rowLength;
  }
}

}  // namespace
}  // namespace vantrel::testing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < vantrel::testing::HeaderLength) return 0;
  vantrel::testing::dumpOneRange(
      vantrel::testing::i32At(data), vantrel::testing::i32At(data + 4),
      std::span<const std::uint8_t>(data + vantrel::testing::HeaderLength,
                                    size - vantrel::testing::HeaderLength));
  return 0;
}
