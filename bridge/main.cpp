// vantrel: answers a movie's calls on the player's local channel. Takes no arguments.
#include "bridge/console.h"
#include "bridge/entry.h"
#include "bridge/host_objects.h"
#include "bridge/stop_request.h"

int main() {
  // Before anything else, so that no object of the player can take a standard stream's number.
  vantrel::prepareStandardStreams();
  vantrel::catchStopRequests();
  return vantrel::runBridge(vantrel::platformHostObjects(), vantrel::standardOutput(),
                            vantrel::stopRequested);
}
