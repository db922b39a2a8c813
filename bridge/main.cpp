// vantrel: answers a movie's calls on the player's local channel. Takes no arguments: alone,
// the help and version words are answered before anything is opened; any others are ignored.
#include <string>
#include <vector>

#include "bridge/bridge_usage.h"
#include "bridge/entry.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  // Before anything else, the bridge's own mark included, so that no object of the player can
  // take a standard stream's number.
  vantrel::prepareStandardStreams();
  // Before the first line on standard error, which may be a pipe that nobody reads: its guarded
  // write gives way only to a request that a handler has noted.
  vantrel::catchStopRequests(vantrel::StuckLoop::End);
  const vantrel::BridgeArguments arguments = vantrel::readBridgeArguments(
      std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  // A user who types these to read the usage must not start a bridge beside a live player.
  if (arguments.request == vantrel::BridgeRequest::Help) {
    static_cast<void>(vantrel::standardOutput().write(vantrel::bridgeUsage()));
    return 0;
  }
  if (arguments.request == vantrel::BridgeRequest::Version) {
    static_cast<void>(vantrel::standardOutput().write(vantrel::bridgeVersionLine(VANTREL_VERSION)));
    return 0;
  }
  if (arguments.ignored > 0) {
    static_cast<void>(
        vantrel::standardError().write(vantrel::ignoredArgumentsLine(arguments.ignored)));
  }
  // Before the banner and before anything of the channel: a second bridge leaves no trace.
  const vantrel::BridgeClaim claim = vantrel::claimBridgePresence();
  if (claim.refused) {
    static_cast<void>(vantrel::standardError().write(
        "vantrel: " +
        (claim.heldByEndpoint ? vantrel::endpointHoldsBridgeName(claim.runningBridge)
                              : vantrel::bridgeRunningAlready(claim.runningBridge)) +
        "\n"));
    return vantrel::BridgeRunningExit;
  }
  // A mark that cannot be made keeps no one from the channel: the bridge works without it, only
  // unguarded against a second one.
  if (!claim.presence) {
    static_cast<void>(vantrel::standardError().write("vantrel: " + claim.problem +
                                                     "; a second bridge would not be noticed\n"));
  }
  // The mark goes as main returns, with claim.
  return vantrel::runBridge(vantrel::platformHostObjects(), vantrel::standardOutput(),
                            vantrel::stopRequested);
}
