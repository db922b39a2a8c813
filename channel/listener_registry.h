// The player's list of listening connection names, kept in the segment from RegistryStart on:
// zero-terminated names back to back, ended by an empty name or by an entry start at or beyond
// RegistryLimit, whichever comes first. Both operations run on the current view under the
// player's lock.
#pragma once

#include <cstdint>
#include <string_view>

namespace vantrel {

// -1 when name is listed; otherwise the list's end offset, where a new entry would go. The walk
// always runs to the list's end. It also ends at the view's end: an entry that the view cuts
// off before its zero matches nothing, and the walk then returns the view's length.
std::int32_t findName(std::string_view name);

// Appends OwnName unless it is listed already. Prints the entry's offset on success; when the
// registry has no room for all of the name and its zero, prints "Registering failed" and pauses
// BackoffMs (the lock still held, so that the player can catch up). True when the name is
// listed afterwards.
bool registerOwnName();

}  // namespace vantrel
