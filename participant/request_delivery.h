// Handing a request to the running player from another process, and waiting until it is taken.
#pragma once

#include <cstdint>

#include "bridge/host_objects.h"
#include "participant/player_requests.h"
#include "participant/segment_access.h"

namespace vantrel::player {

struct Delivery {
  Access posted;       // how the access that left the request went
  bool taken = false;  // the player took it within the wait
};

// Leaves request in the segment and waits up to waitMs for the player to take it. A request
// nobody took is cleared again, so that a later player does not act on it. A segment or lock
// that vanishes during the wait counts as taken: only the player removes them.
Delivery deliverRequest(HostObjects& host, PlayerRequest request, std::uint32_t argument,
                        double waitMs);

}  // namespace vantrel::player
