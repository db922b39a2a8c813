// The player's side of the listener registry: it keeps the list, so it adds the names its movie
// listens on, and, as a fault for tests, fills the list up and empties it again. All of these
// run on the current view under the player's lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "channel/channel_view.h"

namespace vantrel::participant {

// The names fillRegistry adds all begin with this; no movie listens on such a name.
inline constexpr std::string_view FillerPrefix = "filler~";

// Appends name at the list's end, followed by an empty entry so that the list ends after it.
// The entry's offset; -1 when name was listed already; none when it does not fit below
// RegistryLimit (or in the view).
std::optional<std::int32_t> listenOn(std::string_view name);

// Writes filler entries into view from offset from on, entryBytes bytes each (the name and its
// zero, at least 2), with no empty entry among them, the last two making up the rest so that
// the last zero lies at RegistryLimit - 1: the next entry would start at RegistryLimit, so no
// name fits. No piece is shorter than the prefix and its zero (or than entryBytes, or two
// bytes, if less); a piece too short for that is left to the one before it. A name is prefix
// and a number, padded with '.' or cut to its length, or the number alone, cut, when the
// prefix does not fit. Returns how many were written; none, with nothing
// written, when the room from from to RegistryLimit is shorter than one entry or does not lie
// in the view. The benchmarks fill their segment images with it too.
std::optional<int> writeFillers(ChannelView view, std::int32_t from, std::int32_t entryBytes,
                                std::string_view prefix = FillerPrefix);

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

}  // namespace vantrel::participant
