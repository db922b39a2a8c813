// Requests that the running player carries out itself, because only it can: removing its
// segment (on Windows a mapping lives as long as any handle to it, and the player holds one)
// and ending (its objects go with it).
#include <string>

#include "channel/settings.h"
#include "participant/output_lines.h"
#include "participant/player_clock.h"
#include "participant/request_delivery.h"
#include "participant/segment_access.h"
#include "platform/platform.h"
#include "player/player_command.h"

namespace vantrel::player {
using participant::Access;
using participant::accessFailure;
using participant::Arguments;
using participant::deliverRequest;
using participant::Delivery;
using participant::formatted;
using participant::monotonicMs;
using participant::OptionDefinition;
using participant::OptionReader;
using participant::playerPresent;
using participant::PlayerRequest;
using participant::printError;
using participant::printLine;
using participant::workRan;

namespace {

constexpr OptionDefinition Options[] = {{"wait", true}, {"help", false}};

constexpr std::string_view DropSegmentHelp = R"(usage: vantrel-player drop-segment [--wait MS]

Asks the running player (movie or serve) to remove its segment and keep its
lock, and waits until the segment can no longer be opened. A bridge's cycles
then take the lock but find no segment, and once the lock has stood without it
for a second, the bridge cannot map the segment ("MapViewOfFile failed") and
ends with -1. The request goes through the segment itself: the player takes it
on its next look, within a few milliseconds.

options:
  --wait MS   how long to wait for the player and for the segment to go (default
              5000); 0 leaves the request for the player and returns at once

output:
  drop-segment: the segment is gone, the lock stays
  drop-segment: the request is left for the player; not waiting (--wait 0)

exit status: 0; 1 with a message on stderr when no player is running, when it
did not take the request within the wait, or when the segment was still there
after it (each message says which, with the milliseconds waited); 2 for bad
usage.
)";

constexpr std::string_view StopHelp = R"(usage: vantrel-player stop [--wait MS]

Asks the running player (movie or serve) to end, as Ctrl-C would, and returns
once it has: its lock and its segment are gone and it no longer holds the
presence that keeps a second player out, so a new player can start at once. A
movie still prints its summary. This works where sending a signal is awkward,
and it cannot reach a player whose segment was dropped. Without a running player
(no presence) it says so at once; what a killed player left is no player.

options:
  --wait MS   how long to wait for the player to take the request and end
              (default 5000); 0 leaves the request for the player and returns at
              once, without waiting

output:
  stop: the player has ended
  stop: the request is left for the player; not waiting (--wait 0)

exit status: 0; 1 with one of these on stderr, 2 for bad usage:
  no player is running
  the player did not take the request within MS ms
  the player took the request, but it had not ended after MS ms; gave up
)";

// Polls until the object that open() opens is gone; true when it went within waitMs.
template <typename Open>
bool waitUntilGone(HostObjects& host, double waitMs, Open open) {
  const double end = monotonicMs() + waitMs;
  for (;;) {
    const Handle handle = open();
    if (handle == nullptr) return true;
    static_cast<void>(host.CloseHandle(handle));
    if (monotonicMs() >= end) return false;
    host.Sleep(5);
  }
}

// What one request command says and waits for.
struct RequestCommand {
  std::string_view name;
  PlayerRequest request;
  bool (*gone)(HostObjects&, double);  // waits until what the request does is done
  const char* done;                    // the line once it is
  const char* notGone;                 // what is not done, after "the player took the request, but"
  const char* left;                    // the line for --wait 0
};

int deliver(const RequestCommand& command, const Arguments& arguments) {
  OptionReader read(arguments);
  double waitMs = 5000;
  read.number("wait", waitMs, 0, 86'400'000);
  if (!arguments.positional().empty()) read.fail("takes no arguments");
  if (!read.ok()) {
    printError(command.name, read.error());
    return UsageExit;
  }
  // The stand-in's presence says at once whether anyone could take the request: without it,
  // objects under the names are a killed player's leftovers (or another kind of player's).
  if (!playerPresent()) {
    printError(command.name, "no player is running");
    return FailureExit;
  }
  HostObjects& host = platformHostObjects();
  const double start = monotonicMs();
  const Delivery delivery = deliverRequest(host, command.request, 0, waitMs);
  if (!workRan(delivery.posted)) {
    // Present, but its objects are not there (yet, or no longer): starting or ending.
    printError(command.name, delivery.posted == Access::NoPlayer && playerPresent()
                                 ? "a player is running, but its lock " + std::string(LockName) +
                                       " is not there (it is starting or ending)"
                                 : accessFailure(delivery.posted));
    return FailureExit;
  }
  if (waitMs <= 0) {
    printLine(command.left);
    return SuccessExit;
  }
  if (!delivery.taken) {
    printError(command.name,
               formatted("the player did not take the request within %.0f ms", delivery.waitedMs));
    return FailureExit;
  }
  if (!command.gone(host, waitMs - (monotonicMs() - start))) {
    printError(command.name, formatted("the player took the request, but %s after %.0f ms; gave up",
                                       command.notGone, monotonicMs() - start));
    return FailureExit;
  }
  printLine(command.done);
  return SuccessExit;
}

bool segmentGone(HostObjects& host, double waitMs) {
  return waitUntilGone(host, waitMs, [&] {
    return host.OpenFileMappingA(FileMapAllAccess, /*inheritHandle=*/false, SegmentName.data());
  });
}

// An ending player removes its lock, then its segment a little later, and gives up its
// presence last.
bool playerGone(HostObjects& host, double waitMs) {
  const double end = monotonicMs() + waitMs;
  const auto left = [&] { return end - monotonicMs(); };
  if (!waitUntilGone(host, left(), [&] {
        return host.OpenMutexA(MutexAllAccess, /*inheritHandle=*/false, LockName.data());
      })) {
    return false;
  }
  if (!segmentGone(host, left())) return false;
  while (playerPresent()) {
    if (monotonicMs() >= end) return false;
    host.Sleep(5);
  }
  return true;
}

int runDropSegment(const Arguments& arguments) {
  return deliver({"drop-segment", PlayerRequest::RemoveSegment, segmentGone,
                  "drop-segment: the segment is gone, the lock stays", "the segment is still there",
                  "drop-segment: the request is left for the player; not waiting (--wait 0)"},
                 arguments);
}

int runStop(const Arguments& arguments) {
  return deliver(
      {"stop", PlayerRequest::Stop, playerGone, "stop: the player has ended", "it had not ended",
       "stop: the request is left for the player; not waiting (--wait 0)"},
      arguments);
}

}  // namespace

extern const Command DropSegmentCommand{"drop-segment",
                                        "make the running player remove its segment, not its lock",
                                        DropSegmentHelp, Options, runDropSegment};
extern const Command StopCommand{"stop", "make the running player end and remove its objects",
                                 StopHelp, Options, runStop};

}  // namespace vantrel::player
