#include "channel/listener_registry.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "channel/current_view.h"
#include "channel/segment_layout.h"
#include "channel/settings.h"

namespace vantrel {
namespace {

// Positions past the view's end only ever mean "no room"; keep them representable however large
// an entry the player (or garbage) makes.
std::int32_t clampPosition(std::int64_t position) {
  return position > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(position);
}

}  // namespace

std::int32_t findName(std::string_view name) {
  const ChannelView& view = currentView();
  std::int32_t position = RegistryStart;
  bool found = false;
  while (position < RegistryLimit && view.contains(position, 1) && view.byteAt(position) != 0) {
    const auto entry = view.terminatedTextAt(position);
    if (!entry) {
      position = clampPosition(static_cast<std::int64_t>(view.length()));
      break;
    }
    if (!found && *entry == name) found = true;
    position = clampPosition(std::int64_t{position} + static_cast<std::int64_t>(entry->size()) + 1);
  }
  return found ? -1 : position;
}

bool registerOwnName() {
  const std::int32_t end = findName(OwnName);
  if (end == -1) return true;

  ChannelView& view = currentView();
  const auto entryLength = static_cast<std::int32_t>(OwnName.size()) + 1;
  if (end >= RegistryLimit || !view.contains(end, entryLength)) {
    std::printf("Registering failed\n");
    currentHost().Sleep(BackoffMs);
    return false;
  }

  auto entry = view.writableBytes(end, entryLength);
  std::memcpy(entry.data(), OwnName.data(), OwnName.size());
  entry[OwnName.size()] = 0;
  std::printf("%4Xh: %.*s (myself)\n", static_cast<unsigned>(end),
              static_cast<int>(OwnName.size()), OwnName.data());
  return true;
}

}  // namespace vantrel
