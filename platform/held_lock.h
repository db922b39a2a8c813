// Ownership of the player's lock for the length of one locked region.
#pragma once

#include "channel/cycle_output.h"
#include "platform/exit_status.h"
#include "platform/host_objects.h"

namespace vantrel {

// Releases the lock and then closes its handle, in that order: closing first would leave the
// lock owned by nobody who can release it, until the process ends and abandons it.
//
// release() does this and reports each failure with its fixed line, into the cycle's output;
// afterwards the destructor does nothing. If the region is left without release(), by an
// exception from a bounds check, the destructor does the same, so no path out of the region
// keeps the lock.
class [[nodiscard]] HeldLock {
 public:
  HeldLock(HostObjects& host, Handle lock, CycleOutput& output) noexcept
      : host_(host), lock_(lock), output_(output) {}
  ~HeldLock();
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

  // CycleOk, LockReleaseFailed, or LockCloseFailed when closing failed (whatever the release
  // did, as the later step decides).
  [[nodiscard]] CycleResult release();

 private:
  HostObjects& host_;
  Handle lock_;
  CycleOutput& output_;
  bool released_ = false;
};

}  // namespace vantrel
