// `show`: the channel decoded, read under the lock as any participant reads it, changing
// nothing. It only opens the player's objects, never creates them and never claims the stand-in's
// presence, so it works against any player that follows the channel.
#include <cstdio>
#include <string>

#include "channel/current_view.h"
#include "channel/settings.h"
#include "participant/output_lines.h"
#include "participant/player_clock.h"
#include "participant/segment_access.h"
#include "platform/platform.h"
#include "player/channel_report.h"
#include "player/player_command.h"
#include "shared/command_line.h"

namespace vantrel::player {
using participant::Access;
using participant::accessFailure;
using participant::Arguments;
using participant::Attachment;
using participant::formatted;
using participant::missingPresenceNote;
using participant::monotonicMs;
using participant::OptionDefinition;
using participant::parseNumber;
using participant::pauseUnlessStopped;
using participant::printError;
using participant::workRan;

namespace {

constexpr std::string_view Help = R"(usage: vantrel-player show [--watch [MS]]

Reads the running player's segment under its lock, as any participant does, and
reports it decoded, changing nothing: the segment's size; each entry of the
listener registry with its offset, and where and why the list ends; whether the
bridge (localhost:toExe) and the reply's recipient (localhost:fromExe) are
listed; and the message slot: empty, or the message waiting in it with its
timestamp and size, its four values (addressee, sender domain, method, argument)
with their lengths and offsets, and whether it is a call for the bridge or the
bridge's reply. Texts are shown in quotes, bytes outside printable ASCII as
\xNN. On Linux a first line says so when no stand-in player holds the objects: a
real player's, or what a killed stand-in left behind.

It only opens the player's lock and segment, so it works beside any player, a
real one too.

options:
  --watch [MS]   look again every MS milliseconds (default 200) and print a new
                 report, after a line "--- after S s", each time something
                 changed, until Ctrl-C or its reader goes; when the player ends
                 it goes on, reporting that, and reports the next player that
                 starts

exit status: 0; 1 with a message on stderr when no player is running, its
objects are another user's or its lock is not to be had within 5 s; 2 for bad
usage.
)";

constexpr OptionDefinition Options[] = {{"watch", false}, {"help", false}};
constexpr double DefaultWatchMs = 200;

// One look: the report, made under the lock and printed only after it has been released. Whether
// a stand-in player holds the objects is asked once the lock is given back.
Access look(Attachment& attachment, std::string& report) {
  const Access access =
      attachment.withSegment(LockWaitMs, [&] { report = channelReport(currentView()); });
  if (workRan(access)) {
    if (const auto note = missingPresenceNote()) report = *note + "\n" + report;
  }
  return access;
}

// Writes out a report; false when it could not be written (its reader has gone).
bool print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
}

int runShow(const Arguments& arguments) {
  const auto& words = arguments.positional();
  const bool watch = arguments.has("watch");
  double intervalMs = DefaultWatchMs;
  if (watch && words.size() == 1) {
    const auto given = parseNumber(words[0]);
    if (!given || *given < 1 || *given > 86'400'000) {
      printError("show", "--watch takes MS, a number of milliseconds from 1 on");
      return UsageExit;
    }
    intervalMs = *given;
  } else if (!words.empty()) {
    printError("show", watch ? "--watch takes one MS at most" : "takes no arguments but --watch");
    return UsageExit;
  }

  HostObjects& host = platformHostObjects();
  std::string report;
  {
    Attachment attachment(host);
    const Access first = look(attachment, report);
    if (!workRan(first)) {
      printError("show", accessFailure(first));
      return FailureExit;
    }
  }
  if (!print(report) || !watch) return SuccessExit;

  // Each look attaches anew, as the bridge does, so that a player that was replaced is seen. A
  // watch whose reader has gone ends: where that shows without a write (Linux), within a pause
  // step of it, rather than at the next change, which may never come.
  catchStopRequests();
  const double start = monotonicMs();
  std::string shown = report;
  while (pauseUnlessStopped(host, intervalMs, standardOutputGone)) {
    Attachment attachment(host);
    const Access access = look(attachment, report);
    attachment.detach();
    if (!workRan(access)) report = accessFailure(access) + "\n";
    if (report == shown) continue;
    shown = report;
    if (!print(formatted("--- after %.1f s\n", (monotonicMs() - start) / 1000) + report)) break;
  }
  return SuccessExit;
}

}  // namespace

extern const Command ShowCommand{"show", "report the running player's channel, decoded", Help,
                                 Options, runShow};

}  // namespace vantrel::player
