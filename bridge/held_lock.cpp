#include "bridge/held_lock.h"

#include <cstdio>

namespace vantrel {

HeldLock::~HeldLock() {
  if (!released_) static_cast<void>(release());
}

CycleResult HeldLock::release() {
  released_ = true;
  CycleResult result = CycleOk;
  if (!host_.ReleaseMutex(lock_)) {
    std::printf("ReleaseMutex failed\n");
    result = LockReleaseFailed;
  }
  if (!host_.CloseHandle(lock_)) {
    std::printf("CloseHandle failed\n");
    result = LockCloseFailed;
  }
  return result;
}

}  // namespace vantrel
