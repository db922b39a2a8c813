/*
 * Formats segment bytes for a terminal, and dumps a range of the player's segment piece by piece.
 * dumpSegment() copies each piece under the lock, then makes the copy the current view so that
 * terminalDump() can format it with the lock released.
 */
#include "player/terminal_dump.h"

#include <algorithm>
#include <vector>

#include "channel/current_view.h"
#include "channel/dump_bytes.h"
#include "channel/settings.h"

namespace vantrel::player {

std::string terminalDump(std::int32_t offset, std::int32_t count) {
  std::string dump;
  dumpBytes(offset, count, dump);
  // The hex columns, the spaces and the row ends are all below 127, so only the character
  // column holds such bytes.
  for (char& c : dump) {
    // The cast matters where char is signed: bytes from 128 on would be negative there and pass
    // the test.
    if (static_cast<unsigned char>(c) >= 127) c = '.';
  }
  return dump;
}

SegmentDump dumpSegment(HostObjects& host, std::int32_t offset, std::int32_t count,
                        const std::function<bool(const std::string&)>& out,
                        std::int32_t pieceBytes) {
  SegmentDump result;
  participant::Attachment attachment(host);
  if (count <= 0 || offset < 0 || pieceBytes <= 0) return result;
  std::vector<std::uint8_t> piece;
  piece.reserve(static_cast<std::size_t>(std::min(count, pieceBytes)));
  // In 64 bits, as offset plus count can exceed the 32-bit range.
  const std::int64_t end = std::int64_t{offset} + count;
  std::int64_t at = offset;
  while (at < end) {
    piece.clear();
    result.access = attachment.withSegment(LockWaitMs, [&] {
      const ChannelView& view = currentView();
      result.segmentLength = view.length();
      // Leaves piece empty, which ends the loop below.
      if (at >= static_cast<std::int64_t>(view.length())) return;
      // For 100000 bytes from 0 of a 65536-byte segment in pieces of 65536, the first length is
      // 65536 and the loop then stops at the segment's end.
      const auto length = static_cast<std::int32_t>(std::min<std::int64_t>(
          {end - at, pieceBytes, static_cast<std::int64_t>(view.length()) - at}));
      const auto bytes = view.bytes(static_cast<std::int32_t>(at), length);
      // Within the capacity reserved: no allocation while the lock is held.
      piece.assign(bytes.begin(), bytes.end());
    });
    if (!participant::workRan(result.access) || piece.empty()) break;
    const ChannelScope scope(ChannelView(piece.data(), piece.size()), host);
    if (!out(terminalDump(0, static_cast<std::int32_t>(piece.size())))) break;
    at += static_cast<std::int64_t>(piece.size());
    if (at >= static_cast<std::int64_t>(result.segmentLength)) break;
  }
  return result;
}

}  // namespace vantrel::player
