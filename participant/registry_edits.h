// The player's side of the listener registry: it keeps the list, so it adds the names its movie
// listens on, and, as a fault for tests, fills the list up and empties it again. All of these
// run on the current view under the player's lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vantrel::player {

// The names fillRegistry adds all begin with this; no movie listens on such a name.
inline constexpr std::string_view FillerPrefix = "filler~";

// Appends name at the list's end, followed by an empty entry so that the list ends after it.
// The entry's offset; -1 when name was listed already; none when it does not fit below
// RegistryLimit (or in the view).
std::optional<std::int32_t> listenOn(std::string_view name);

// Adds filler names from the list's end on until the next entry would start at RegistryLimit,
// with no empty entry before it: then no name fits, and a registering participant fails. The
// names already listed stay. Returns how many were added (0 when the list is full already), or
// none when the list ends too close to the limit for even one filler name.
std::optional<int> fillRegistry();

// Removes every filler name and moves the other names together, in their order, so that the
// list ends right after them. Returns how many were removed.
int clearRegistryFill();

// The offset where the list ends: the first empty entry or the first entry start at or beyond
// RegistryLimit.
std::int32_t registryEnd();

}  // namespace vantrel::player
