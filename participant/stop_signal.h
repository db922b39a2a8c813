// Ctrl-C and a request to terminate, turned into a flag that the player's loops poll, so that
// they end cleanly and the player's objects are removed on the way out.
#pragma once

namespace vantrel::player {

// Installs the handlers; from then on those signals only set the flag.
void catchStopSignals();

// True once one of them has arrived.
bool stopSignalled();

}  // namespace vantrel::player
