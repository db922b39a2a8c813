#include "player/round_trips.h"

#include <algorithm>

namespace vantrel::player {

std::optional<RoundTripSummary> summarize(std::vector<double> milliseconds) {
  if (milliseconds.empty()) return std::nullopt;
  std::sort(milliseconds.begin(), milliseconds.end());
  const std::size_t n = milliseconds.size();
  const double median =
      n % 2 == 1 ? milliseconds[n / 2] : (milliseconds[n / 2 - 1] + milliseconds[n / 2]) / 2;
  // The rank ceil(0.99 n), in whole numbers so that 0.99 * 100 cannot round up to rank 100.
  const std::size_t rank = (99 * n + 99) / 100;
  return RoundTripSummary{milliseconds.front(), median, milliseconds[rank - 1]};
}

}  // namespace vantrel::player
