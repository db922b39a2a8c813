// The one locked region over HostObjects, for the bridge's cycle, every endpoint's cycle and the
// stand-in's one-shot commands: open the lock and tell its identity, wait for it, give back an
// abandoned one, open the segment (or tell why there is none), look at the lock under its name,
// map, work, unmap, close, release, close.
//
// It prints nothing, pauses never and keeps nothing but RegionMemory between two regions: it
// hands its caller a RegionOutcome with everything the caller's policy and output need (what to
// print, whether to back off, whether the run ends are the caller's). The order of the platform
// calls is the bridge's, which its tests record call by call.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "channel/channel_view.h"
#include "platform/exit_status.h"
#include "platform/host_objects.h"

namespace vantrel {

// The slices in which a wait that can be asked to stop waits for the lock; LockWaitMs and
// SegmentGraceMs (channel/settings.h) are the region's other two constants.
inline constexpr std::uint32_t LockWaitSliceMs = 20;

// How far a region got, and why it went no further.
enum class RegionStep {
  NoLock,           // the lock could not be opened; lockError says why (ErrorFileNotFound: none)
  Stopped,          // a stop request ended the wait, owning nothing; stopStatus holds it
  TimedOut,         // the lock stayed busy for the whole wait
  Abandoned,        // its last owner died owning it: given back untouched (see releaseFailed)
  NotAcquired,      // any other result of the wait (WaitFailed among them); wait holds it
  SegmentForeign,   // the lock owned, the segment another user's
  SegmentUnopened,  // the segment could not be opened for the system's reason: segmentError
  SegmentMissing,   // no segment under a lock that still stands under its name, or that tells no
                    // identity (Windows); segmentPastGrace once that has lasted SegmentGraceMs
  PlayerGone,       // no segment, and the lock owned is no longer the one under its name, or
                    // none is (Linux): its player ended while the wait lasted
  NewPlayer,        // the segment opened is a new player's, renamed in while the old lock was
                    // held (Linux): closed untouched
  MapFailed,        // the segment opened but not mapped: mapError
  WorkDone,         // the view was bound and the work ran (or is running, if it threw)
};

struct RegionOutcome {
  RegionStep step = RegionStep::NoLock;
  std::uint32_t lockError = 0;  // GetLastError right after the lock failed to open
  // The platform told the lock's identity (Linux). Windows tells none of a mutex: there a new
  // player can open its predecessor's lock while anyone still holds it, and only the registry
  // shows the change (an own entry gone).
  bool identityTold = false;
  // The identity told is another object's than the last region's: a new player's lock.
  bool anotherLock = false;
  std::uint32_t wait = WaitFailed;  // what the wait returned
  std::uint32_t waitError = 0;      // GetLastError right after a wait on the lock that failed
  int stopStatus = 0;               // the stop request's status; 0 for an alertable wait's
  std::uint32_t segmentError = 0;   // GetLastError right after the segment failed to open
  bool segmentPastGrace = false;
  std::uint32_t mapError = 0;  // GetLastError right after the mapping failed
  // Each detach step that failed. After a wait that did not own the lock only the release of
  // an abandoned one counts: a failed close there keeps nothing owned.
  bool unmapFailed = false;
  bool segmentCloseFailed = false;
  bool releaseFailed = false;
  bool lockCloseFailed = false;

  // The last detach step that failed, as the bridge's statuses name it; CycleOk when none did.
  CycleResult detachResult() const;
};

// What a region remembers for the next one of the same caller.
struct RegionMemory {
  // The identity of the lock the last region opened, where the platform tells one.
  std::optional<ObjectIdentity> lockIdentity;
  // The clock's reading at the first of the regions in a row that found the segment missing,
  // moved on by the time each later one waited for the lock; any other region clears it.
  std::optional<std::uint32_t> segmentMissingSince;
};

enum class LockWait {
  Plain,      // one WaitForSingleObject of waitMs
  Alertable,  // one alertable WaitForSingleObjectEx of waitMs: a request to end cuts it short
  Sliced,     // WaitForSingleObject in slices of LockWaitSliceMs, stopStatus asked between them
};

struct RegionSettings {
  std::uint32_t waitMs = 0;
  LockWait wait = LockWait::Plain;
  std::function<int()> stopStatus;  // Sliced: nonzero ends the wait with that status
  // A failed open goes straight on to the next call, which fails on no handle: the wait on no
  // lock, the mapping of no segment. The bridge's calls always have.
  bool straightOn = false;
  // An abandoned lock is owned all the same: the work runs (the stand-in repairs nothing),
  // where a cycle gives it back untouched.
  bool workWhenAbandoned = false;
};

// Runs one region. The work gets the whole segment's view and the outcome so far (identityTold,
// anotherLock) while the lock is owned; it must neither block nor pause beyond what its caller's
// rules allow. outcome is filled step by step: should the work throw, the lock is still
// released and its handle closed (the view and the segment are left to the process's end),
// outcome says how that went, and the exception goes on to the caller.
void runLockedRegion(HostObjects& host, const RegionSettings& settings, RegionMemory& memory,
                     const std::function<void(ChannelView, const RegionOutcome&)>& work,
                     RegionOutcome& outcome);

}  // namespace vantrel
