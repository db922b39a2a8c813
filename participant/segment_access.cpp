/*
 * Runs a caller's work under the player's lock, with or without the segment bound as the current
 * view, and reports the outcome as an Access value. Attachment opens its handles on demand and
 * reuses them; its withSegment runs inside its withLock, so mapping, binding and work all happen
 * while the lock is held. The free withLock uses a temporary Attachment, whereas the free
 * withSegment goes through runLockedRegion and translates the step that reached into an Access.
 */
#include "participant/segment_access.h"

#include "channel/current_view.h"
#include "channel/settings.h"
#include "platform/platform.h"

namespace vantrel::participant {
namespace {

// Gives one level of ownership back however the work is left, a bounds check's exception
// included.
class Ownership {
 public:
  Ownership(HostObjects& host, Handle lock) : host_(host), lock_(lock) {}
  ~Ownership() { static_cast<void>(host_.ReleaseMutex(lock_)); }
  Ownership(const Ownership&) = delete;
  Ownership& operator=(const Ownership&) = delete;

 private:
  HostObjects& host_;
  Handle lock_;
};

}  // namespace

std::string accessFailure(Access access) {
  switch (access) {
    case Access::NoPlayer:
      return "no player is running: there is no lock " + std::string(LockName);
    case Access::LockBusy:
      return "the player's lock was not to be had";
    case Access::NoSegment:
      return "the player's segment " + std::string(SegmentName) + " cannot be mapped";
    case Access::LockNotOurs:
      return foreignObjectReason(ForeignObject::Lock);
    case Access::SegmentNotOurs:
      return foreignObjectReason(ForeignObject::Segment);
    case Access::Done:
    case Access::Abandoned:
      break;
  }
  return "no failure";
}

// The handle stays open whatever the wait gives, so a retry after LockBusy waits on the same
// object, and the name is not looked up again until detach() has run.
Access Attachment::withLock(std::uint32_t waitMs, const std::function<void()>& work) {
  if (lock_ == nullptr) {
    lock_ = host_.OpenMutexA(MutexAllAccess, /*inheritHandle=*/false, LockName.data());
    if (lock_ == nullptr) {
      return host_.GetLastError() == ErrorAccessDenied ? Access::LockNotOurs : Access::NoPlayer;
    }
  }
  const std::uint32_t wait = host_.WaitForSingleObject(lock_, waitMs);
  if (wait != WaitObject0 && wait != WaitAbandoned) return Access::LockBusy;
  // An abandoned wait owns the lock all the same. Whatever the dead owner left half-written is
  // the player's own data, and the stand-in has nothing to repair, so it goes on.
  const Ownership owned(host_, lock_);
  work();
  return wait == WaitAbandoned ? Access::Abandoned : Access::Done;
}

Access Attachment::withSegment(std::uint32_t waitMs, const std::function<void()>& work) {
  // These two carry the result out of the lambda, since withLock tells only how the lock went.
  // Without a view the lambda returns early and withLock still says Done; the last lines turn that
  // into SegmentNotOurs or NoSegment.
  bool mapped = false;
  bool foreign = false;
  const Access locked = withLock(waitMs, [&] {
    if (segment_ == nullptr) {
      segment_ =
          host_.OpenFileMappingA(FileMapAllAccess, /*inheritHandle=*/false, SegmentName.data());
      foreign = segment_ == nullptr && host_.GetLastError() == ErrorAccessDenied;
    }
    // Tested apart from the open: after a failed mapping segment_ is still set, and the next
    // access retries only the mapping.
    if (segment_ != nullptr && view_.base == nullptr) {
      view_ = host_.MapViewOfFile(segment_, FileMapAllAccess, /*fileOffsetHigh=*/0,
                                  /*fileOffsetLow=*/0, /*numberOfBytesToMap=*/0);
    }
    if (view_.base == nullptr) return;
    mapped = true;
    // The scope ends with the lambda, before withLock gives the lock back.
    const ChannelScope scope(ChannelView(view_.base, view_.length), host_);
    work();
  });
  if (!workRan(locked) || mapped) return locked;
  return foreign ? Access::SegmentNotOurs : Access::NoSegment;
}

// Resetting the members makes a second call harmless and lets the next withSegment open the name
// afresh.
void Attachment::detachSegment() {
  if (view_.base != nullptr) static_cast<void>(host_.UnmapViewOfFile(view_.base));
  view_ = {};
  if (segment_ != nullptr) static_cast<void>(host_.CloseHandle(segment_));
  segment_ = nullptr;
}

void Attachment::detach() {
  detachSegment();
  if (lock_ != nullptr) static_cast<void>(host_.CloseHandle(lock_));
  lock_ = nullptr;
}

bool Attachment::holdsTheNamedLock() {
  if (lock_ == nullptr) return false;
  ObjectIdentity held;
  if (!host_.GetFileInformationByHandle(lock_, held)) return true;
  const Handle named = host_.OpenMutexA(MutexAllAccess, /*inheritHandle=*/false, LockName.data());
  // With nothing under the name the held lock counts as replaced, which makes deliverRequest
  // detach and look again.
  if (named == nullptr) return false;
  ObjectIdentity current;
  const bool same = host_.GetFileInformationByHandle(named, current) && current == held;
  static_cast<void>(host_.CloseHandle(named));
  return same;
}

Access withLock(HostObjects& host, std::uint32_t waitMs, const std::function<void()>& work) {
  // The temporary lives until the result has been made, so its handle is closed only after the
  // work has run and the lock is released.
  return Attachment(host).withLock(waitMs, work);
}

// One access is one locked region, as a cycle's: its lock, segment and view given back in the
// reverse order once the work has run.
Access withSegment(HostObjects& host, std::uint32_t waitMs, const std::function<void()>& work) {
  const RegionSettings settings{waitMs,
                                LockWait::Plain,
                                {},
                                /*straightOn=*/false,
                                /*workWhenAbandoned=*/true};
  RegionMemory memory;
  RegionOutcome outcome;
  runLockedRegion(
      host, settings, memory,
      [&](ChannelView view, const RegionOutcome&) {
        const ChannelScope scope(view, host);
        work();
      },
      outcome);
  // Only WorkDone leaves the switch for the last line, which then tells apart the two kinds of
  // wait under which the work ran.
  switch (outcome.step) {
    case RegionStep::NoLock:
      return outcome.lockError == ErrorAccessDenied ? Access::LockNotOurs : Access::NoPlayer;
    case RegionStep::Stopped:
    case RegionStep::TimedOut:
    case RegionStep::Abandoned:
    case RegionStep::NotAcquired:
      return Access::LockBusy;
    case RegionStep::SegmentForeign:
      return Access::SegmentNotOurs;
    case RegionStep::SegmentUnopened:
    case RegionStep::SegmentMissing:
    case RegionStep::PlayerGone:
    case RegionStep::NewPlayer:
    case RegionStep::MapFailed:
      return Access::NoSegment;
    case RegionStep::WorkDone:
      break;
  }
  return outcome.wait == WaitAbandoned ? Access::Abandoned : Access::Done;
}

}  // namespace vantrel::participant
