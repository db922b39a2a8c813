// Removal of the player's objects when a benchmark is interrupted. A benchmark that creates
// them removes them when it ends; an interrupt would skip that and leave objects that make
// the next bridge, test or benchmark believe a player is running.
#pragma once

namespace vantrel::bench {

// On SIGINT, SIGTERM or SIGHUP: removes both objects under their fixed names, then ends the
// process as the signal would have.
void removeObjectsOnInterrupt();

}  // namespace vantrel::bench
