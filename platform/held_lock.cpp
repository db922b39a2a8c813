/*
 * Gives up the lock and its handle, with the destructor as fallback for release().
 */
#include "platform/held_lock.h"

namespace vantrel {

HeldLock::~HeldLock() {
  if (!released_) static_cast<void>(release());
}

CycleResult HeldLock::release() {
  // Set even if the calls below fail, so the destructor does not retry them.
  released_ = true;
  CycleResult result = CycleOk;
  if (!host_.ReleaseMutex(lock_)) {
    output_.print("ReleaseMutex failed\n");
    result = LockReleaseFailed;
  }
  if (!host_.CloseHandle(lock_)) {
    output_.print("CloseHandle failed\n");
    // If both calls fail, both lines are printed and 2 replaces 1.
    result = LockCloseFailed;
  }
  return result;
}

}  // namespace vantrel
