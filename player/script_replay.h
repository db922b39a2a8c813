// The movie's side of a script, played against a native side: the calls made to it, and its
// own calls compared with the script's, as lines of a diff (player/script_report.h).
//
// - Time zero is the moment the native side's name is listed. Each call is made at its time
//   (--no-timing: once every send of the native side that comes before it in the script has
//   come, or is missing), after the call before it is done; it is done when the native side has
//   taken it from the slot, or, "timeout" after it fell due, given up (and taken back if it
//   still lies there).
// - The movie listens on every name that the script's expected sends go to, and takes every
//   call to those names, whatever its domain or method. Each is compared with the next expected
//   send, in the script's order, by addressee, method and text: as recorded, or differing.
// - An expected send falls due at its time (--no-timing: when the one before it was done),
//   and not before the calls before it are done; one that has not come "timeout" after that
//   is missing. A call of the native side past the script's last, or within "settle" after it,
//   is one too many.
//
// As the movie, it keeps no clock: its caller passes the time to every step.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "participant/output_lines.h"
#include "participant/slot_messages.h"
#include "player/movie_script.h"

namespace vantrel::player {

struct ReplayOptions {
  bool timing = true;
  double timeoutMs = 2000;
  double settleMs = 500;
  double listedWithinMs = 30000;  // how long the native side's name is waited for
};

class ScriptReplay {
 public:
  ScriptReplay(Script script, const ReplayOptions& options, double startMs,
               participant::LineSink out);

  // Gives up what is overdue. Runs before every access, whether or not it gets through.
  void advance(double nowMs);
  // One look at the segment, bound under the lock.
  void onSegment(double nowMs);
  bool finished(double nowMs) const;
  void interrupt();

  // "summary: C calls, T taken; E sends expected, A as recorded, D differed, M missing,
  // X too many; S.SS s" (the seconds from time zero to the last step done).
  std::string summaryLine() const;
  // 0 when everything came as the script has it, 1 otherwise.
  int exitStatus() const;

 private:
  struct Written {
    std::size_t step;
    participant::SlotMessage message;
  };

  // When step falls due: none while what it waits for is not done (or before time zero).
  std::optional<double> dueAt(std::size_t step) const;
  void done(std::size_t step, double nowMs);
  void arrived(const participant::Call& call, double nowMs);
  void tryCall(double nowMs);
  std::optional<std::size_t> nextOpen(ScriptStep::Kind kind) const;

  Script script_;
  ReplayOptions options_;
  participant::LineSink out_;
  double startMs_;
  std::vector<std::string> ownNames_;
  std::vector<std::string> listed_;  // those of them listed so far
  std::vector<std::optional<std::size_t>> previousCall_, previousExpect_;
  std::vector<bool> done_;
  std::vector<double> doneAt_;
  std::size_t nextCall_ = 0;    // the first step that may be an open call
  std::size_t nextExpect_ = 0;  // the first step that may be an open expected send
  bool listening_ = false;
  bool toldRegistryFull_ = false;
  std::optional<double> zeroMs_;
  bool notListed_ = false;
  bool interrupted_ = false;
  std::optional<Written> written_;
  std::optional<participant::SlotMessage> toTakeBack_;
  std::string notMadeBecause_;
  double lastDoneMs_ = 0;
  std::int64_t calls_ = 0, taken_ = 0, expected_ = 0, asRecorded_ = 0, differed_ = 0, missing_ = 0,
               tooMany_ = 0;
};

}  // namespace vantrel::player
