#include "platform/locked_region.h"

#include <utility>

#include "channel/settings.h"

namespace vantrel {
namespace {

// A series of regions that found the lock without its segment, as the next region goes on with
// it: since when (none: this region would start one), and the clock before this region's wait.
struct RegionSeries {
  std::optional<std::uint32_t> missingSince;
  std::uint32_t waitStart = 0;
};

// Releases the lock and then closes its handle, in that order, however the region is left:
// closed first, the lock would stay owned by nobody who can release it, until the process ends
// and abandons it.
class OwnedLock {
 public:
  OwnedLock(HostObjects& host, Handle lock, RegionOutcome& outcome) noexcept
      : host_(host), lock_(lock), outcome_(outcome) {}
  ~OwnedLock() {
    outcome_.releaseFailed = !host_.ReleaseMutex(lock_);
    outcome_.lockCloseFailed = !host_.CloseHandle(lock_);
  }
  OwnedLock(const OwnedLock&) = delete;
  OwnedLock& operator=(const OwnedLock&) = delete;

 private:
  HostObjects& host_;
  Handle lock_;
  RegionOutcome& outcome_;
};

std::uint32_t waitForLock(HostObjects& host, Handle lock, const RegionSettings& settings,
                          RegionOutcome& outcome) {
  switch (settings.wait) {
    case LockWait::Plain:
      return host.WaitForSingleObject(lock, settings.waitMs);
    case LockWait::Alertable:
      return host.WaitForSingleObjectEx(lock, settings.waitMs, /*alertable=*/true);
    case LockWait::Sliced:
      break;
  }
  // In slices, so that a stop request never waits for a busy lock.
  std::uint32_t wait = WaitTimeout;
  for (std::uint32_t waited = 0; waited < settings.waitMs; waited += LockWaitSliceMs) {
    wait = host.WaitForSingleObject(lock, LockWaitSliceMs);
    if (wait != WaitTimeout) break;
    if (settings.stopStatus) outcome.stopStatus = settings.stopStatus();
    if (outcome.stopStatus != 0) return WaitIoCompletion;
  }
  return wait;
}

// Where the platform tells identities: whether the lock owned is still the object under its
// name. A player that replaces a killed one's objects renames its segment and then its lock
// over the old ones while it holds the old lock, and gives that back only then.
bool stillNamed(HostObjects& host, const RegionMemory& memory) {
  ObjectIdentity named;
  return host.GetNamedObjectIdentity(LockName.data(), named) && named == *memory.lockIdentity;
}

// The segment is not there. Where the lock tells that it is no longer under its name, its player
// has gone while the wait lasted (the lock lived on through the handles of those who waited).
// Elsewhere that is also by far the likeliest: the lock goes with its last handle a moment
// later, and the next region finds no lock, or a new player's; only one that still stands without
// its segment for SegmentGraceMs, every region in between the same, is a player without it.
//
// The second is the time the lock was seen so between regions, not the time spent waiting for
// it: whoever owned it meanwhile may have been a new player, who on Windows opens the lock that
// still lives, makes its segment, and can end again with the lock held by another participant,
// all unseen. So the series' start moves on by each wait (waitStart: the clock read before it).
void segmentMissing(HostObjects& host, RegionMemory& memory, RegionSeries series,
                    RegionOutcome& outcome) {
  if (outcome.identityTold && !stillNamed(host, memory)) {
    outcome.step = RegionStep::PlayerGone;
    memory.lockIdentity.reset();
    return;
  }
  outcome.step = RegionStep::SegmentMissing;
  const std::uint32_t now = host.GetTickCount();
  // Unsigned, so the differences are right across the clock's wrap.
  const std::uint32_t since =
      series.missingSince ? *series.missingSince + (now - series.waitStart) : now;
  outcome.segmentPastGrace = now - since >= SegmentGraceMs;
  if (!outcome.segmentPastGrace) memory.segmentMissingSince = since;
}

// With the lock owned: the segment, the work, and the segment's detach.
void segmentAndWork(HostObjects& host, const RegionSettings& settings, RegionMemory& memory,
                    RegionSeries series,
                    const std::function<void(ChannelView, const RegionOutcome&)>& work,
                    RegionOutcome& outcome) {
  const Handle segment =
      host.OpenFileMappingA(FileMapAllAccess, /*inheritHandle=*/false, SegmentName.data());
  if (segment == nullptr) {
    // Asked at once, as the next call may change it.
    outcome.segmentError = host.GetLastError();
    if (outcome.segmentError == ErrorAccessDenied) {
      outcome.step = RegionStep::SegmentForeign;
    } else if (outcome.segmentError == ErrorFileNotFound) {
      segmentMissing(host, memory, series, outcome);
      if (!outcome.segmentPastGrace) return;
    } else {
      outcome.step = RegionStep::SegmentUnopened;
    }
    if (settings.straightOn) {
      static_cast<void>(host.MapViewOfFile(nullptr, FileMapAllAccess, /*fileOffsetHigh=*/0,
                                           /*fileOffsetLow=*/0, /*numberOfBytesToMap=*/0));
    }
    return;
  }
  if (outcome.identityTold && !stillNamed(host, memory)) {
    // The segment is the new player's, not under the lock owned: touch nothing of it.
    outcome.step = RegionStep::NewPlayer;
    memory.lockIdentity.reset();
  } else {
    const MappedView view = host.MapViewOfFile(segment, FileMapAllAccess, /*fileOffsetHigh=*/0,
                                               /*fileOffsetLow=*/0, /*numberOfBytesToMap=*/0);
    if (view.base == nullptr) {
      outcome.step = RegionStep::MapFailed;
      outcome.mapError = host.GetLastError();
    } else {
      outcome.step = RegionStep::WorkDone;
      work(ChannelView(view.base, view.length), outcome);
      outcome.unmapFailed = !host.UnmapViewOfFile(view.base);
    }
  }
  outcome.segmentCloseFailed = !host.CloseHandle(segment);
}

}  // namespace

CycleResult RegionOutcome::detachResult() const {
  if (lockCloseFailed) return LockCloseFailed;
  if (releaseFailed) return LockReleaseFailed;
  if (segmentCloseFailed) return SegmentCloseFailed;
  if (unmapFailed) return UnmapFailed;
  return CycleOk;
}

void runLockedRegion(HostObjects& host, const RegionSettings& settings, RegionMemory& memory,
                     const std::function<void(ChannelView, const RegionOutcome&)>& work,
                     RegionOutcome& outcome) {
  outcome = RegionOutcome{};
  // Only one more region that finds the lock without its segment keeps a series of them going.
  std::optional<std::uint32_t> missingSince = std::exchange(memory.segmentMissingSince, {});

  // The settings are string literals, so their data() is zero-terminated.
  const Handle lock = host.OpenMutexA(MutexAllAccess, /*inheritHandle=*/false, LockName.data());
  if (lock == nullptr) {
    // Asked at once, as the calls after the open change it.
    outcome.lockError = host.GetLastError();
    memory.lockIdentity.reset();
    if (settings.straightOn) outcome.wait = waitForLock(host, nullptr, settings, outcome);
    if (outcome.wait == WaitIoCompletion) outcome.step = RegionStep::Stopped;
    return;
  }
  ObjectIdentity identity;
  outcome.identityTold = host.GetFileInformationByHandle(lock, identity);
  if (outcome.identityTold) {
    outcome.anotherLock = memory.lockIdentity && *memory.lockIdentity != identity;
    memory.lockIdentity = identity;
  } else {
    memory.lockIdentity.reset();
  }
  if (outcome.anotherLock) missingSince.reset();

  RegionSeries series{missingSince};
  // Only in a series, so that a region of a player in order reads no clock.
  if (series.missingSince) series.waitStart = host.GetTickCount();
  outcome.wait = waitForLock(host, lock, settings, outcome);
  const bool owned =
      outcome.wait == WaitObject0 || (outcome.wait == WaitAbandoned && settings.workWhenAbandoned);
  if (!owned) {
    if (outcome.wait == WaitIoCompletion) {
      outcome.step = RegionStep::Stopped;
    } else if (outcome.wait == WaitAbandoned) {
      // Owned, with whatever the dead owner left half-written: given back untouched. Should that
      // fail, it may still be owned, which the caller must not go on with.
      outcome.step = RegionStep::Abandoned;
      outcome.releaseFailed = !host.ReleaseMutex(lock);
    } else if (outcome.wait == WaitTimeout) {
      outcome.step = RegionStep::TimedOut;
    } else {
      outcome.step = RegionStep::NotAcquired;
      // Asked at once: a lock that is there and cannot be taken is worth a word.
      if (outcome.wait == WaitFailed) outcome.waitError = host.GetLastError();
    }
    // Nothing else is owned: a failed close is no reason to stop, and a lock still owned after a
    // failed release stays owned through the close, to be abandoned as the process ends.
    static_cast<void>(host.CloseHandle(lock));
    return;
  }
  const OwnedLock held(host, lock, outcome);
  segmentAndWork(host, settings, memory, series, work, outcome);
}

}  // namespace vantrel
