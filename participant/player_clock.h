// The player's time: a monotonic clock in fractional milliseconds for its deadlines and round
// trips, and pauses that a stop signal cuts short.
#pragma once

#include "bridge/host_objects.h"

namespace vantrel::player {

double monotonicMs();

// Pauses for milliseconds in short steps through host; false when a stop signal ended the
// pause early.
bool pauseUnlessStopped(HostObjects& host, double milliseconds);

}  // namespace vantrel::player
