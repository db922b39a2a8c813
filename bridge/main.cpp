// vantrel: answers a movie's calls on the player's local channel. Takes no arguments.
#include "bridge/console.h"
#include "bridge/entry.h"
#include "bridge/host_objects.h"

int main() {
  vantrel::prepareStandardOutput();
  // Returning from main, not calling exit elsewhere, is what writes out what stdout holds.
  return vantrel::runBridge(vantrel::platformHostObjects());
}
