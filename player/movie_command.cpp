// `movie`: the player with a movie that calls the bridge and times its replies.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "participant/output_lines.h"
#include "participant/player_clock.h"
#include "platform/platform.h"
#include "player/announced_objects.h"
#include "player/movie.h"
#include "player/movie_options.h"
#include "player/movie_script.h"
#include "player/player_command.h"
#include "player/player_session.h"
#include "player/script_replay.h"

namespace vantrel::player {
using participant::Arguments;
using participant::formatted;
using participant::LineSink;
using participant::monotonicMs;
using participant::printError;
using participant::printLine;

namespace {

// A raw string, printed with its line breaks and spaces as they stand here. The defaults it quotes
// are plain text, so changing one in the options means changing it here as well. The 11 seconds
// follow from them: five unanswered calls of 2000 ms and four pauses of 100 ms make 10.4 s, before
// any linger.
constexpr std::string_view Help = R"(usage: vantrel-player movie [OPTIONS]

Creates the player's lock and segment (replacing any that a killed player left
behind), listens on its name (localhost:fromExe) and sends calls of its method
(swfSays) from localhost to the names it calls (localhost:toExe), one at a time,
each name in turn. A call falls due, goes into the slot as soon as the movie
listens, its addressee is listed and the slot is free (timestamp first, size
last), and is answered by the next call to the movie's name from localhost of a
method the movie defines (exeSays), which the player acknowledges and reports as
a reply: the bridge answers with exeSays to localhost:fromExe. The round trip is
timed from the moment the call was written to the look at the segment that found
the reply. With no options it sends 5 calls and ends within about 11 seconds,
also when no bridge is running. The objects are removed when it ends, also on
Ctrl-C (SIGINT, which Wine passes on as Ctrl-C too) or SIGTERM.

options:
  --name NAME            the movie's own name, which it listens on (default
                         localhost:fromExe)
  --call NAME            a name to call; repeatable, the calls go to each in
                         turn (default localhost:toExe); each call line then
                         says whom it went to
  --method M             the method of the calls (default swfSays)
  --reply-method M       a method the movie defines; repeatable (default
                         exeSays); calls of another method stay in the slot;
                         each reply line then says its method
  --count N              calls to send (default 5)
  --text T               the calls' texts, used in turn; repeatable (default
                         "hello 1", "hello 2", ...); at most 255 bytes each
  --interval MS          pause after a call is done before the next one falls
                         due (default 100)
  --jitter MS            add a random pause of up to MS to each interval
  --random-interval A:B  draw each pause from A to B ms instead of --interval
                         and --jitter
  --seed N               seed for the random pauses (default: a random seed)
  --reply-timeout MS     a call not answered MS after it fell due is unanswered
                         (default 2000); if it still lies unconsumed in the slot
                         it is taken back, so that the next call can go and
                         nobody answers the old one
  --time-limit S         no call falls due after S seconds; the one outstanding
                         then is still waited for (default: no limit)
  --poll MS              pause between two looks at the segment (default 1)
  --listen-after MS      listen on the movie's name only MS after the objects
                         were created, so that a bridge first reports "Recipient
                         not connected"; calls wait until the movie listens
  --call-before-listening
                         write calls before the movie listens, so that the
                         bridge receives a call whose reply has to wait for its
                         recipient
  --linger MS            keep the objects MS longer after the last call is done;
                         replies that come late are still taken
  --open-living-lock     start at once, even while another program still holds
                         the lock of a player that has ended: as a real player's
                         CreateMutex, the movie then opens that lock, which
                         lives on under its name, and makes a new segment
                         (Windows; on Linux a player replaces what it finds
                         anyway)
  --quiet                print only the ready and summary lines (with --script,
                         the lines that differ too)

playing a script (a recording of vantrel-connect --record, or one written by
hand):
  --script FILE          play the movie's side of FILE against a native side
                         instead: make its calls, compare the native side's
                         calls with its sends, print a diff, end with 0 when
                         everything came as the script has it; a line that is
                         not valid ends it with 2 before anything is played
  --no-timing            make each call once the sends before it have come, not
                         at its time
  --timeout MS           a call not taken, or an expected send not come, MS
                         after it fell due fails (default 2000)
  --settle MS            how long calls beyond the script are looked for
                         (default 500)
  --listed-within MS     how long the native side's name is waited for (default
                         30000)

output, one line each, written out at once:
  ready: lock NAME and segment NAME (BYTES bytes)   the objects exist
  listening: NAME at OFFSETh                        the movie's registry entry
  call K/N: TEXT                                     call K went into the slot
  call K/N to NAME: TEXT                             the same, when the names
                                                     were given
  reply K/N: TEXT (rtt X.X ms)                       the reply that answered
                                                     call K
  reply K/N (METHOD): TEXT (rtt X.X ms)              the same, when the methods
                                                     were given
  unanswered K/N: REASON                             "no reply within MS ms",
                                                     "not sent, WHY" or
                                                     "interrupted"
  late reply: TEXT                                   a reply while no written
                                                     call was waiting
                                                     ("late reply (METHOD):
                                                     TEXT" likewise)
  request: WHAT                                      a request from another
                                                     vantrel-player
  note: TEXT                                         anything else worth knowing
  summary: C calls, S sent, A answered, U unanswered, rtt min X ms, median Y ms,
           p99 Z ms, longest lock wait W ms
           (or "rtt none" for the round trips when nothing was answered; the
           median of an even count is the mean of the middle two, p99 the
           nearest rank; the longest lock wait is the longest the movie went
           without reaching its segment; the objects are already removed when
           it is printed)

output with --script, a diff of the script and what came ("  " as the script has
it, "- " what
the script has, "+ " what came instead), after the ready and listening lines:
  line N: listening NAME                             time zero: the native side
                                                     is listed
  line N: call TO METHOD TEXT                        a call made, and taken
  line N: send TO METHOD TEXT                        a call of the native side,
                                                     as expected
  - line N: WHAT                                     what the script has there,
                                                     followed by
  + line N: WHAT                                     what came instead, or why
                                                     nothing did
  + after the script: send TO METHOD TEXT            a call of the native side
                                                     beyond the script
  summary: C calls, T taken; E sends expected, A as recorded, D differed,
           M missing, X too many; S.SS s, longest lock wait W ms
           (S.SS: from time zero to the last call or send done)

exit status: 0 when every call that fell due was answered (with --script: when
everything came as the script has it), 1 otherwise, 2 for bad usage or a script
line that is not valid.
)";

// Runs played (the movie, or a script's replay) on the segment until it is finished or a stop;
// the longest the movie went without its segment: from a look whose work could not run (the
// lock was taken) to the moment the work of a later look ran, that look's own wait included.
template <typename Played>
double play(Played& played, PlayerSession& session, HostObjects& host, std::int64_t pollMs) {
  // Start of the first look in an unbroken row of looks that did not reach the segment; negative
  // while there is no such row. This relies on the clock never giving a negative time.
  double waitingSince = -1;
  double longestWaitMs = 0;
  for (;;) {
    const double now = monotonicMs();
    // advance() runs on every pass, even when the lock cannot be had, so calls still time out
    // then. finished() follows with the same time, so a call that has just fallen due keeps the
    // loop going.
    played.advance(now);
    if (played.finished(now)) break;
    // A stop is noticed once per pass, so it can take one access and one pause to have its effect.
    // interrupt() runs before the loop ends, so that an outstanding call is reported and the
    // summary the caller builds afterwards is complete.
    if (stopRequested() != 0 || session.stopRequestTaken()) {
      played.interrupt();
      break;
    }
    // access() can return without having run the work, and this flag is how the loop finds out.
    // The lambda holds references to locals of this pass, so it must not be kept or run after
    // access() has returned.
    bool ran = false;
    session.access(now, [&] {
      // The clock is read again because access() may have waited for the lock. The played object
      // gets this later time, so a call's written time and its round trip start from when the
      // segment was really reached, not from when the look began.
      const double reached = monotonicMs();
      // After failed looks the wait counts from the first of them, otherwise from the start of
      // this look. A look failing at 1000 and one starting at 1010 that gets through at 1015 make
      // 15 ms, not 5.
      longestWaitMs = std::max(longestWaitMs, reached - (waitingSince >= 0 ? waitingSince : now));
      ran = true;
      played.onSegment(reached);
    });
    if (ran) {
      // Reaching the segment ends the row of failed looks. The branch below sets the start only
      // when none is set: looks failing at 1000, 1010 and 1020 keep 1000, so the whole row is
      // measured and not just its last gap.
      waitingSince = -1;
    } else if (waitingSince < 0) {
      waitingSince = now;
    }
    // The pause comes after access() has returned, and it also sets the pace of the retries when
    // the lock was taken. The cast needs pollMs to be from 0 to the largest 32-bit unsigned value;
    // a value outside that range would wrap to another pause.
    host.Sleep(static_cast<std::uint32_t>(pollMs));
  }
  // Covers only looks that got through: a row of failed looks still open when the loop ends is not
  // part of it, and the result is 0 if the segment was never reached.
  return longestWaitMs;
}

// The script in path, read whole; none, said on standard error, when it cannot be read or a
// line is not valid.
std::optional<Script> loadScript(const std::string& path) {
  // The argument is UTF-8; on Windows the path opens the file by its wide name.
  std::ifstream file(std::filesystem::path(std::u8string(path.begin(), path.end())),
                     std::ios::binary);
  if (!file) {
    printError("movie", "cannot read the script " + path);
    return std::nullopt;
  }
  // The stream is binary, so readScript() gets the file's line endings as they are, on Windows
  // too. The extra parentheses around the first iterator keep this from being read as the
  // declaration of a function.
  const std::string content((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
  // The iterators stop at a read error just as they do at the end of the file. Without this check
  // a script cut short by an error could pass for a whole one.
  if (file.bad()) {
    printError("movie", "cannot read the script " + path);
    return std::nullopt;
  }
  ScriptReading reading = readScript(content);
  if (!reading.script) {
    const std::string where = reading.line > 0 ? " line " + std::to_string(reading.line) : "";
    printError("movie", path + where + ": " + reading.problem);
    return std::nullopt;
  }
  // The move has to be written out: the script is a member of a local, not a local itself, so a
  // plain return would copy it.
  return std::move(reading.script);
}

// Checks everything the user supplied before it creates anything, so bad options or a bad script
// return UsageExit with no lock or segment made. From there on a single path leads to the end:
// play, build the summary, remove the objects, print.
int runMovie(const Arguments& arguments) {
  std::string error;
  const auto options = movieOptionsFrom(arguments, error);
  if (!options) {
    printError("movie", error);
    return UsageExit;
  }
  std::optional<Script> script;
  if (options->script) {
    script = loadScript(*options->script);
    if (!script) return UsageExit;
  }
  // Stops are caught before the objects exist, so that one arriving later ends the loop in play()
  // and the removal below still runs.
  catchStopRequests();
  HostObjects& host = platformHostObjects();
  auto objects = createAnnouncedObjects("movie", options->openLivingLock);
  if (!objects) return FailureExit;

  const LineSink out = [quiet = options->quiet,
                        scripted = script.has_value()](const std::string& line) {
    // Quiet, a script's replay still shows what differed.
    if (!quiet || (scripted && (line.starts_with("- ") || line.starts_with("+ ")))) {
      printLine(line);
    }
  };
  // Built on the objects made above, so it must let go of them before they are destroyed; the end
  // of this function keeps that order.
  PlayerSession session(host, *objects, out);
  std::string summary;
  int status = 0;
  double longestWaitMs = 0;
  // Both branches go through the same play(), which asks of its object only advance(), finished(),
  // interrupt() and onSegment(). The summary and status are taken inside the branch, because the
  // replay or movie is gone once it closes.
  if (script) {
    const ReplayOptions replayOptions{options->timing, options->timeoutMs, options->settleMs,
                                      options->listedWithinMs};
    // The start time is read here, after the objects were made, so the time spent creating them
    // does not count against the script. The script is moved from and must not be used below.
    ScriptReplay replay(std::move(*script), replayOptions, monotonicMs(), out);
    longestWaitMs = play(replay, session, host, options->pollMs);
    summary = replay.summaryLine();
    status = replay.exitStatus();
  } else {
    // Here too the clock is read after the objects exist, so the delay before listening and the
    // time limit both count from that moment.
    Movie movie(*options, monotonicMs(), out);
    longestWaitMs = play(movie, session, host, options->pollMs);
    summary = movie.summaryLine();
    status = movie.exitStatus();
  }
  // Gone before the summary, so that whoever reads it knows the objects are removed.
  session.detach();
  objects.reset();
  // The lock wait is added here because play() measured it and the summaries know nothing of it.
  // The line goes to printLine() directly, past the filter in out, so quiet does not hide it.
  printLine(summary + formatted(", longest lock wait %.1f ms", longestWaitMs));
  return status;
}

}  // namespace

// A const at namespace scope is private to its source file unless declared extern, so the keyword
// is what lets other files refer to this command. It ties the name typed by the user to the help
// text, the option definitions and runMovie().
extern const Command MovieCommand{"movie", "a player with a movie: listen, call, time the replies",
                                  Help, movieOptionDefinitions(), runMovie};

}  // namespace vantrel::player
