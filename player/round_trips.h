// The round-trip times of a movie's calls, summed up as the summary line shows them.
#pragma once

#include <optional>
#include <vector>

namespace vantrel::player {

struct RoundTripSummary {
  double min;
  double median;  // the middle value; for an even count, the mean of the two middle ones
  double p99;     // nearest rank: the smallest value that at least 99% of the values do not exceed
};

// None for no values.
std::optional<RoundTripSummary> summarize(std::vector<double> milliseconds);

}  // namespace vantrel::player
