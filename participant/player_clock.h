// The player's time: a monotonic clock in fractional milliseconds for its deadlines and round
// trips, and pauses that a request to end cuts short.
#pragma once

#include "platform/platform.h"

namespace vantrel::participant {

double monotonicMs();

// Pauses for milliseconds in short steps through host; false when a request to end ended the
// pause early, or endsEarly (when given), asked at every step, said true.
bool pauseUnlessStopped(HostObjects& host, double milliseconds, bool (*endsEarly)() = nullptr);

}  // namespace vantrel::participant
