/*
 * Formats a range of the current view as rows of hex and characters, building each row in a local
 * buffer before appending it to the caller's string.
 */
#include "channel/dump_bytes.h"

#include <algorithm>

#include "channel/current_view.h"

namespace vantrel {
namespace {

constexpr std::int32_t BytesPerRow = 16;
constexpr char HexDigits[] = "0123456789ABCDEF";

}  // namespace

void dumpBytes(std::int32_t offset, std::int32_t count, std::string& output) {
  const ChannelView& view = currentView();
  if (count <= 0 || !view.contains(offset, 1)) return;
  const auto available = static_cast<std::int64_t>(view.length()) - offset;
  // With a view of 100 bytes, offset 90 and count 50 give 10. The check above leaves at least one
  // byte available, so bytes() cannot throw here.
  const auto total = static_cast<std::int32_t>(std::min<std::int64_t>(count, available));
  const auto bytes = view.bytes(offset, total);

  // One row is at most 48 hex columns, 16 characters and a newline.
  char row[BytesPerRow * 3 + BytesPerRow + 1];
  for (std::size_t start = 0; start < bytes.size(); start += BytesPerRow) {
    // 20 bytes make a row of 16 and one of 4, whose other 12 cells are filled with blanks.
    const std::size_t n = std::min<std::size_t>(BytesPerRow, bytes.size() - start);
    char* out = row;
    for (std::size_t i = 0; i < BytesPerRow; ++i) {
      if (i < n) {
        *out++ = HexDigits[bytes[start + i] >> 4];
        *out++ = HexDigits[bytes[start + i] & 0xF];
      } else {
        *out++ = ' ';
        *out++ = ' ';
      }
      *out++ = ' ';
    }
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t b = bytes[start + i];
      *out++ = b < 32 ? '.' : static_cast<char>(b);
    }
    *out++ = '\n';
    output.append(row, static_cast<std::size_t>(out - row));
  }
}

}  // namespace vantrel
