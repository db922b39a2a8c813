/*
 * Lays out registry entries and inbound calls in a segment through a ChannelView. The put helpers
 * return the offset just past what they wrote, so each write starts where the last one ended.
 * putInboundCall writes the body first and leaves the header to rearmCall, which can also mark the
 * same body as waiting again.
 */
#include "bench/segment_content.h"

#include <algorithm>
#include <string>

#include "channel/segment_layout.h"
#include "channel/settings.h"
#include "participant/registry_edits.h"

namespace vantrel::bench {
namespace {

std::int32_t putText(ChannelView view, std::int32_t at, std::string_view text) {
  auto out = view.writableBytes(at, static_cast<std::int32_t>(text.size()));
  std::copy(text.begin(), text.end(), out.begin());
  return at + static_cast<std::int32_t>(text.size());
}

std::int32_t putEntry(ChannelView view, std::int32_t at, std::string_view name) {
  at = putText(view, at, name);
  view.setByte(at, 0);
  return at + 1;
}

// Fillers of the benchmarks begin like a connection name, so that comparing one with the
// bridge's names takes as long as with a real one; they never are one of the bridge's names.
constexpr std::string_view FillerPrefix = "localhost:";

}  // namespace

std::int32_t layOutRegistry(ChannelView view, std::initializer_list<std::string_view> names,
                            std::size_t fillerLength) {
  std::int32_t at = RegistryStart;
  for (std::string_view name : names) at = putEntry(view, at, name);
  if (fillerLength == 0) {
    // A zero byte where an entry would begin ends the list; bytes after it are left as they were.
    view.setByte(at, 0);
    return at;
  }
  // The added 1 is the entry's zero byte: 17-byte names take 18 bytes each.
  if (!participant::writeFillers(view, at, static_cast<std::int32_t>(fillerLength) + 1,
                                 FillerPrefix)) {
    return at;
  }
  return RegistryLimit;
}

std::uint32_t putInboundCall(ChannelView view, std::string_view argument, std::uint32_t timestamp) {
  std::int32_t at = MessageOffset;
  for (std::string_view text : {OwnName, SenderDomain, InboundMethod, argument}) {
    view.setByte(at, 2);
    view.setByte(at + 1, 0);
    // The length has a single byte, so a text can have at most 255; "hello" takes 3 + 5 = 8 bytes.
    view.setByte(at + 2, static_cast<std::uint8_t>(text.size()));
    at = putText(view, at + 3, text);
  }
  const auto size = static_cast<std::uint32_t>(at - MessageOffset);
  rearmCall(view, size, timestamp);
  return size;
}

// Touches only the header, so the body from putInboundCall must still be in place and size must be
// the one it returned.
void rearmCall(ChannelView view, std::uint32_t size, std::uint32_t timestamp) {
  view.setU32(TimestampOffset, timestamp);
  view.setU32(SizeOffset, size);
}

}  // namespace vantrel::bench
