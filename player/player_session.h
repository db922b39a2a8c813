// The running stand-in player's accesses to its own objects. It keeps them attached, as a player
// keeps its mapping, and each access first takes any request a fault command left for it and
// acts on it; otherwise it runs the movie's (or nobody's) work on the segment.
#pragma once

#include <cstdint>
#include <functional>

#include "participant/output_lines.h"
#include "participant/segment_access.h"
#include "platform/platform.h"

namespace vantrel::player {

// How long one access waits for the lock. Short, so that the player's loop stays responsive to
// its deadlines and to a stop while someone else holds the lock for long.
inline constexpr std::uint32_t PlayerLockWaitMs = 20;

class PlayerSession {
 public:
  PlayerSession(HostObjects& host, participant::PlayerObjects& objects, participant::LineSink out)
      : attachment_(host), objects_(objects), out_(std::move(out)) {}

  // One access at nowMs (on the caller's monotonic clock). Runs work on the bound segment
  // unless the lock is not to be had, a request was taken instead, or the player is keeping
  // off the lock. True when work ran.
  bool access(double nowMs, const std::function<void()>& work);

  // A stop request has been taken: the player's loop should end.
  bool stopRequestTaken() const { return stopRequestTaken_; }

  // Lets go of the objects, before the player removes them: on Windows they would otherwise
  // live on for as long as these handles.
  void detach() { attachment_.detach(); }

 private:
  participant::Attachment attachment_;
  participant::PlayerObjects& objects_;
  participant::LineSink out_;
  double keepOffUntil_ = 0;
  bool stopRequestTaken_ = false;
  bool segmentRemoved_ = false;
};

}  // namespace vantrel::player
