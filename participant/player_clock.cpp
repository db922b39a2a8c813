/*
 * Reads the steady clock as fractional milliseconds, and builds on it a pause that sleeps through
 * the host in short steps.
 */
#include "participant/player_clock.h"

#include <algorithm>
#include <chrono>

#include "platform/platform.h"

namespace vantrel::participant {

double monotonicMs() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration<double, std::milli>(now).count();
}

bool pauseUnlessStopped(HostObjects& host, double milliseconds, bool (*endsEarly)()) {
  constexpr double StepMs = 10;
  const auto ended = [endsEarly] {
    return stopRequested() != 0 || (endsEarly != nullptr && endsEarly());
  };
  const double end = monotonicMs() + milliseconds;
  for (double left = milliseconds; left > 0; left = end - monotonicMs()) {
    if (ended()) return false;
    // Each step is recomputed from the deadline, so late wake-ups do not add up; 0.3 ms left
    // becomes a 1 ms sleep, not 0.
    host.Sleep(static_cast<std::uint32_t>(std::clamp(left, 1.0, StepMs)));
  }
  return !ended();
}

}  // namespace vantrel::participant
