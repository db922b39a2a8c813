// Handing a request to the running player from another process, and waiting until it is taken.
#pragma once

#include <cstdint>

#include "participant/player_requests.h"
#include "participant/segment_access.h"
#include "platform/platform.h"

namespace vantrel::participant {

struct Delivery {
  Access posted;        // how the access that left the request went
  bool taken = false;   // the player took it within the wait
  double waitedMs = 0;  // how long it was waited for, from the moment it was left
};

// Leaves request in the segment and waits up to waitMs for the player to take it, looking at
// the very segment it was left in: a player that replaced those objects with its own (Linux)
// never saw it, so it is left again in the objects now under the names. A request nobody took
// is cleared again, so that a later player does not act on it. A waitMs of 0 leaves it and
// returns at once, for the player to take whenever it looks.
Delivery deliverRequest(HostObjects& host, PlayerRequest request, std::uint32_t argument,
                        double waitMs);

}  // namespace vantrel::participant
