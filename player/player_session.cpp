/*
 * Under the lock an access only picks up a request or runs the work; the request itself is acted
 * on after withSegment has returned, from the copy in taken.
 */
#include "player/player_session.h"

#include "participant/player_requests.h"

namespace vantrel::player {
using participant::Access;
using participant::formatted;
using participant::PlayerRequest;
using participant::PostedRequest;
using participant::takeRequest;

bool PlayerSession::access(double nowMs, const std::function<void()>& work) {
  // Once the segment is removed this stays shut for good, so no later request, not even a stop, is
  // taken through this session.
  if (nowMs < keepOffUntil_ || segmentRemoved_) return false;

  PostedRequest taken;
  bool worked = false;
  const Access outcome = attachment_.withSegment(PlayerLockWaitMs, [&] {
    taken = takeRequest();
    if (taken.request != PlayerRequest::None) return;
    work();
    worked = true;
  });
  if (outcome == Access::Abandoned) {
    out_("note: the lock's last owner ended without releasing it; the player goes on");
  }

  switch (taken.request) {
    case PlayerRequest::RemoveSegment:
      // Our own view and handle first: on Windows the mapping only goes once none is left.
      attachment_.detachSegment();
      objects_.removeSegment();
      segmentRemoved_ = true;
      out_("request: segment removed, the lock stays");
      break;
    case PlayerRequest::Stop:
      stopRequestTaken_ = true;
      out_("request: stop");
      break;
    case PlayerRequest::KeepOffLock:
      // Counted from the caller's nowMs: taken at 5000 with argument 300, accesses are refused
      // until 5300, and one at exactly 5300 goes ahead.
      keepOffUntil_ = nowMs + taken.argument;
      out_(formatted("request: keeping off the lock for %u ms", taken.argument));
      break;
    case PlayerRequest::None:
      break;
  }
  return worked;
}

}  // namespace vantrel::player
