// The movie's side of the channel: it listens on its name (PeerName unless told otherwise),
// sends calls of its method (InboundMethod) to the names it calls (OwnName), one at a time and
// to each name in turn, and times the replies.
//
// A call falls due, is written as soon as the movie listens (a movie that wants replies listens
// first, unless told otherwise), its addressee is listed and the slot is free, and is done when a
// reply comes or its time runs out (replyTimeoutMs after it fell due). A reply is any call that
// reaches the movie's name from SenderDomain, of a method the movie defines (ReplyMethod unless
// told otherwise), as a player delivers it to its movie; it is acknowledged and reported. One that
// comes while a written call is outstanding answers that call, the only one outstanding: replies
// carry nothing that would tie them to one call or name their sender, and the bridge answers all
// the calls that reach it while its one reply waits with that same reply. A written call that timed
// out is taken back from the slot if nobody consumed it, so that the next call can go and no one
// answers a stale one.
//
// The movie keeps no clock of its own: its caller passes the time (milliseconds on a monotonic
// clock) to every step, and the timestamps in the segment come from the bound host.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "participant/output_lines.h"
#include "participant/slot_messages.h"
#include "player/movie_options.h"

namespace vantrel::player {

class Movie {
 public:
  Movie(const MovieOptions& options, double startMs, participant::LineSink out);

  // Ends a call whose time is up and lets the next one fall due. Runs before every access,
  // whether or not the access gets through.
  void advance(double nowMs);

  // One look at the segment, bound under the lock: start listening when it is time, take a
  // reply, take back a timed-out call, write the call that is due.
  void onSegment(double nowMs);

  // The last call is done (or no more may fall due) and the linger is over.
  bool finished(double nowMs) const;

  // Ends the run early: a call still outstanding counts as unanswered.
  void interrupt();

  // "summary: C calls, S sent, A answered, U unanswered, rtt min X ms, median Y ms, p99 Z ms",
  // or "..., rtt none" when nothing was answered.
  std::string summaryLine() const;

  // 0 when at least one call went out and every one was answered, 1 otherwise.
  int exitStatus() const;

 private:
  struct Outstanding {
    std::int64_t number;  // from 1
    std::string to;
    std::string text;
    double deadline;
    std::optional<participant::SlotMessage> written;
    double writtenAt = 0;
    std::string notSentBecause = "the segment could not be reached";
  };

  bool definesMethod(std::string_view method) const;
  void trySend(double nowMs);
  void takeReply(const std::string& method, const std::string& text, double nowMs);
  void giveUp(const char* why, double nowMs);
  void done(double nowMs);
  std::string callText(std::int64_t number) const;

  MovieOptions options_;
  participant::LineSink out_;
  std::mt19937 random_;
  double listenAt_;
  double stopIssuingAt_;
  double nextDueAt_;
  double lastDoneAt_;
  bool listening_ = false;
  bool toldRegistryFull_ = false;
  std::optional<Outstanding> outstanding_;
  std::optional<participant::SlotMessage> toTakeBack_;
  std::int64_t issued_ = 0;
  std::int64_t sent_ = 0;
  std::int64_t answered_ = 0;
  std::vector<double> roundTrips_;
};

}  // namespace vantrel::player
