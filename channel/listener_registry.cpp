#include "channel/listener_registry.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#include "channel/current_view.h"
#include "channel/registry_walk.h"
#include "channel/segment_layout.h"
#include "channel/settings.h"

namespace vantrel {
namespace {

// The walk looks at the registry in blocks of this many bytes, each scanned by a loop without
// an early exit, which the compiler turns into comparisons of many bytes at once.
constexpr std::int64_t ScanBlock = 64;

// Whether the block starting at bytes[at] holds a zero (the end of an entry) followed by a
// place where the walk has to look closer: another zero (an empty entry, which ends the list),
// or a name's first byte, its last byte and a zero where an entry equal to it would have them.
// With an empty name, only the empty entry counts. Reads bytes[at] to
// bytes[at + ScanBlock + name.size()].
bool blockNeedsALook(std::span<const std::uint8_t> bytes, std::int64_t at, std::string_view name) {
  const std::uint8_t* p = bytes.data() + at;
  const std::size_t n = name.size();
  const auto first = n > 0 ? static_cast<std::uint8_t>(name.front()) : std::uint8_t{0};
  const auto last = n > 0 ? static_cast<std::uint8_t>(name.back()) : std::uint8_t{0};
  std::uint8_t hit = 0;
  for (std::size_t k = 0; k < ScanBlock; ++k) {
    const std::uint8_t nextIsFirst = p[k + 1] == first;
    const std::uint8_t named = nextIsFirst & (p[k + n] == last) & (p[k + n + 1] == 0);
    hit |= static_cast<std::uint8_t>((p[k] == 0) & ((p[k + 1] == 0) | named));
  }
  return hit != 0;
}

}  // namespace

// Where entries lie and where the list ends is RegistryWalk's definition (registry_walk.h):
// every zero byte from RegistryStart on ends an entry, and the byte after it starts the next,
// until listStopsAt stops the list there or the view ends inside an entry. name is listed when
// it stands between a zero and a zero before that end (or at RegistryStart). Rather than visit
// every entry as RegistryWalk does, this walk looks for the zeros that matter: the blocks in
// which neither the list's end nor the name can lie are skipped whole, and the others are
// walked zero by zero. channel_reads_fuzz holds the two walks to the same answers.
std::int32_t findName(std::string_view name) {
  const ChannelView& view = currentView();
  const auto bytes = registryBytes(view);
  const auto length = static_cast<std::int64_t>(bytes.size());
  const auto endOffset = [&](std::int64_t start, RegistryStop reason) {
    return registryEndAt(start, reason, view.length()).offset;
  };
  if (const auto stop = listStopsAt(bytes, RegistryStart)) return endOffset(RegistryStart, *stop);

  const auto n = static_cast<std::int64_t>(name.size());
  // An entry is never empty and holds no zero, so such a name matches nothing.
  const bool searchable = n > 0 && name.find('\0') == std::string_view::npos;
  const auto entryAt = [&](std::int64_t start) {
    return start + n < length && bytes[static_cast<std::size_t>(start + n)] == 0 &&
           std::memcmp(bytes.data() + start, name.data(), name.size()) == 0;
  };
  bool found = searchable && entryAt(RegistryStart);

  // Blocks are skipped only while every entry start in them lies below RegistryLimit and every
  // byte they read lies inside the view.
  const std::int64_t lastBlock =
      std::min<std::int64_t>(RegistryLimit - 1 - ScanBlock, length - 1 - ScanBlock - n);
  std::int64_t at = RegistryStart;
  while (at < length) {
    const std::string_view sought = searchable && !found ? name : std::string_view();
    if (at <= lastBlock && !blockNeedsALook(bytes, at, sought)) {
      at += ScanBlock;
      continue;
    }
    const std::int64_t blockEnd = std::min(at + ScanBlock, length);
    for (; at < blockEnd; ++at) {
      if (bytes[static_cast<std::size_t>(at)] != 0) continue;
      const std::int64_t next = at + 1;
      if (const auto stop = listStopsAt(bytes, next)) return found ? -1 : endOffset(next, *stop);
      if (searchable && !found && entryAt(next)) found = true;
    }
  }
  // The last entry runs to the view's end without its zero: it matches nothing.
  return found ? -1 : endOffset(length, RegistryStop::CutOffEntry);
}

bool registerOwnName() {
  const std::int32_t end = findName(OwnName);
  if (end == -1) return true;

  ChannelView& view = currentView();
  const auto entryLength = static_cast<std::int32_t>(OwnName.size()) + 1;
  if (end >= RegistryLimit || !view.contains(end, entryLength)) {
    currentOutput().print("Registering failed\n");
    currentHost().Sleep(BackoffMs);
    return false;
  }

  auto entry = view.writableBytes(end, entryLength);
  std::memcpy(entry.data(), OwnName.data(), OwnName.size());
  entry[OwnName.size()] = 0;
  currentOutput().print("%4Xh: %.*s (myself)\n", static_cast<unsigned>(end),
                        static_cast<int>(OwnName.size()), OwnName.data());
  return true;
}

}  // namespace vantrel
