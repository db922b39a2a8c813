#include "participant/player_clock.h"

#include <algorithm>
#include <chrono>

#include "bridge/stop_request.h"

namespace vantrel::player {

double monotonicMs() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration<double, std::milli>(now).count();
}

bool pauseUnlessStopped(HostObjects& host, double milliseconds) {
  constexpr double StepMs = 10;
  const double end = monotonicMs() + milliseconds;
  for (double left = milliseconds; left > 0; left = end - monotonicMs()) {
    if (stopRequested() != 0) return false;
    host.Sleep(static_cast<std::uint32_t>(std::clamp(left, 1.0, StepMs)));
  }
  return stopRequested() == 0;
}

}  // namespace vantrel::player
