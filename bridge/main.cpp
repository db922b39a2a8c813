// vantrel: answers a movie's calls on the player's local channel. Takes no arguments.
#include "bridge/console.h"
#include "bridge/entry.h"
#include "bridge/host_objects.h"
#include "bridge/stop_request.h"

int main() {
  vantrel::prepareStandardOutput();
  vantrel::catchStopRequests();
  // Returning from main, not calling exit elsewhere, is what writes out what stdout holds, on a
  // failed cycle and on a request to end alike.
  return vantrel::runBridge(vantrel::platformHostObjects(), vantrel::stopRequested);
}
