// `serve`: the player with no movie, for "player present, nobody listening".
#include <string>

#include "participant/output_lines.h"
#include "participant/player_clock.h"
#include "platform/platform.h"
#include "player/announced_objects.h"
#include "player/player_command.h"
#include "player/player_session.h"

namespace vantrel::player {
using participant::Arguments;
using participant::monotonicMs;
using participant::OptionDefinition;
using participant::OptionReader;
using participant::printError;
using participant::printLine;

namespace {

constexpr std::string_view Help = R"(usage: vantrel-player serve [--time-limit S]

Creates the player's lock and segment (replacing any that a killed player left
behind) and keeps them, with an empty registry and nobody listening, until the
time limit, Ctrl-C, SIGTERM or `vantrel-player stop`; then removes them.
Meanwhile it looks at the segment every 10 ms for requests from drop-segment,
stop and die-owning.

options:
  --time-limit S   end after S seconds (default: no limit)

output:
  ready: lock NAME and segment NAME (BYTES bytes)   the objects exist
  request: WHAT                                      a request from another
                                                     vantrel-player
  note: TEXT                                         anything else worth knowing
  ended: REASON                                      "time limit", "signal" or
                                                     "stop request"; the objects
                                                     are removed by then

exit status: 0, 1 when the objects cannot be created, 2 for bad usage.
)";

// The flag says whether the option takes a value.
constexpr OptionDefinition Options[] = {{"time-limit", true}, {"help", false}};
constexpr std::uint32_t LookEveryMs = 10;

// Bad usage is reported before any object is created. After that the loop ends in one of three
// ways, and each goes through the same removal of the objects below.
int runServe(const Arguments& arguments) {
  OptionReader read(arguments);
  double timeLimitS = 0;
  // Without the option timeLimitS keeps its 0, which means no limit; an explicit 0 therefore means
  // the same.
  read.number("time-limit", timeLimitS, 0, 86'400);
  if (!arguments.positional().empty()) read.fail("takes no arguments");
  if (!read.ok()) {
    printError("serve", read.error());
    return UsageExit;
  }
  // Comes before the objects are created, so that a stop request arriving meanwhile is found by
  // the loop's first test and the objects are still removed.
  catchStopRequests();
  HostObjects& host = platformHostObjects();
  auto objects = createAnnouncedObjects("serve");
  if (!objects) return FailureExit;

  PlayerSession session(host, *objects, [](const std::string& line) { printLine(line); });
  // A negative end stands for no limit. With a limit of 2.5 s and the clock at 1000 ms, end is
  // 3500.
  const double end = timeLimitS > 0 ? monotonicMs() + timeLimitS * 1000 : -1;
  // Holds when the loop ends by its own condition; the two breaks replace it.
  const char* reason = "signal";
  while (stopRequested() == 0) {
    const double now = monotonicMs();
    if (end >= 0 && now >= end) {
      reason = "time limit";
      break;
    }
    // The work is empty because the access is made for the requests that the session picks up
    // along the way. Its outcome can be dropped: the next look follows after LookEveryMs.
    static_cast<void>(session.access(now, [] {}));
    if (session.stopRequestTaken()) {
      reason = "stop request";
      break;
    }
    host.Sleep(LookEveryMs);
  }
  // The session lets go before the objects it was given are destroyed, and the line is printed
  // last because the help promises that the objects are gone by then.
  session.detach();
  objects.reset();
  printLine(std::string("ended: ") + reason);
  return SuccessExit;
}

}  // namespace

// A const at namespace scope has internal linkage by default; extern makes the command visible to
// other files.
extern const Command ServeCommand{"serve", "be the player with no movie: keep the objects", Help,
                                  Options, runServe};

}  // namespace vantrel::player
