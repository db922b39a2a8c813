// On Linux the lock is a file in /dev/shm: its device and inode tell it from a lock that a new
// player renamed over it, as fstat of an open lock tells the held one (host_objects_posix.cpp).
#include <sys/stat.h>

#include <string>

#include "channel/settings.h"
#include "platform/lock_name_identity.h"

namespace vantrel {

std::optional<ObjectIdentity> platformLockNameIdentity() {
  static const std::string path = "/dev/shm/" + std::string(LockName);
  struct stat info {};
  // A name that is gone holds no lock: another object than the one held.
  if (stat(path.c_str(), &info) != 0) return ObjectIdentity{};
  return ObjectIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace vantrel
