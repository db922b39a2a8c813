// The player's objects on Linux, made the way the player makes them: the segment, then the lock,
// each a POSIX shared-memory object of mode 0600. Each is built under a private name and renamed
// into place, so that a participant opening a public name finds either nothing, a leftover, or
// the finished object: never a segment that is not yet its full length, nor a lock whose mutex
// is not yet initialised. Leftovers of a killed player are replaced under their own lock.
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <thread>

#include "channel/settings.h"
#include "platform/host_objects.h"
#include "platform/player_objects.h"
#include "platform/system_error_text.h"

namespace vantrel::participant {
namespace {

// One page: more than a mutex needs. Participants check only that the mutex fits.
constexpr off_t LockObjectLength = 4096;

// shm_open("/name") is the file /dev/shm/name on Linux. Going through the directory is what
// allows building an object under a temporary name and renaming it, which shm_open cannot do.
constexpr std::string_view ShmDirectory = "/dev/shm/";

// Appended rather than concatenated: g++ 12 at -O3 warns falsely (-Wrestrict) about the
// temporary that "/" + std::string(name) makes.
std::string objectName(std::string_view name) {
  std::string path = "/";
  path.append(name);
  return path;
}
std::string objectPath(std::string_view name) {
  return std::string(ShmDirectory) + std::string(name);
}

// Which object a name stood for when it was made: a later player may have replaced it since.
struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
};

// Removes the object called name if it is still the one made, and leaves a successor's alone.
void removeIfSame(std::string_view name, const Identity& made) {
  struct stat info {};
  if (stat(objectPath(name).c_str(), &info) != 0) return;
  if (info.st_dev == made.device && info.st_ino == made.inode) shm_unlink(objectName(name).c_str());
}

// A leftover may be replaced only when it is this user's: in the sticky /dev/shm only root could
// remove or rename over another user's file, and a player run as root must not either. Empty
// when nothing of another user stands under the name.
std::string anotherUsersObject(std::string_view name) {
  struct stat info {};
  if (lstat(objectPath(name).c_str(), &info) != 0 || info.st_uid == geteuid()) return "";
  return objectPath(name) + " belongs to another user (user " + std::to_string(info.st_uid) +
         "); not replacing it";
}

bool initialiseMutex(int fd) {
  void* mapped = mmap(nullptr, sizeof(pthread_mutex_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (mapped == MAP_FAILED) return false;
  pthread_mutexattr_t attributes;
  if (pthread_mutexattr_init(&attributes) != 0) {
    munmap(mapped, sizeof(pthread_mutex_t));
    return false;
  }
  // Shared between processes; robust, so that a participant that dies holding it hands it on
  // as abandoned instead of blocking everyone; recursive, as a Windows mutex is.
  bool ok = pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED) == 0 &&
            pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST) == 0 &&
            pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0 &&
            pthread_mutex_init(static_cast<pthread_mutex_t*>(mapped), &attributes) == 0;
  pthread_mutexattr_destroy(&attributes);
  // The mutex lives in the object, not in this mapping.
  ok = munmap(mapped, sizeof(pthread_mutex_t)) == 0 && ok;
  return ok;
}

// Makes an object of the given length, zero-filled and then prepared, under a temporary name
// in the shared-memory directory, which it returns in temporary; putInPlace then renames it.
bool build(std::string_view name, off_t length, bool (*prepare)(int fd), std::string& temporary,
           Identity& made, std::string& why) {
  temporary = std::string(ShmDirectory) + "." + std::string(name) + ".XXXXXX";
  // mkostemp creates the file with O_EXCL under a name no one else holds.
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    why = "cannot make " + temporary + ": " + lastSystemErrorText();
    temporary.clear();
    return false;
  }
  // The umask may have taken bits off the mode (or the call may create more liberally than
  // asked); the objects are their owner's alone, whatever the umask.
  struct stat info {};
  // The mutex's calls return their error instead of setting errno; then there is no text.
  errno = 0;
  bool ok = fchmod(fd, S_IRUSR | S_IWUSR) == 0 && ftruncate(fd, length) == 0 &&
            (prepare == nullptr || prepare(fd)) && fstat(fd, &info) == 0;
  if (!ok) why = "cannot prepare " + temporary + (errno != 0 ? ": " + lastSystemErrorText() : "");
  ok = close(fd) == 0 && ok;
  if (!ok) {
    unlink(temporary.c_str());
    temporary.clear();
    return false;
  }
  made = {info.st_dev, info.st_ino};
  return true;
}

// Renames a finished object to its name. rename() replaces a leftover atomically, and a
// participant that still has the leftover open or mapped keeps it whole: the leftover is never
// truncated under its feet. The temporary is gone either way.
bool putInPlace(const std::string& temporary, std::string_view name, std::string& why) {
  if (std::rename(temporary.c_str(), objectPath(name).c_str()) == 0) return true;
  why = "cannot rename it to " + objectPath(name) + ": " + lastSystemErrorText();
  unlink(temporary.c_str());
  return false;
}

// The lock a killed player left, owned while the new objects take the old ones' places: no
// other participant then works on the old segment, or begins to, while the names change, and
// one that takes the old lock afterwards finds another lock under its name. A leftover that
// cannot be had (another user's, busy past the wait, broken for good) is replaced all the same.
class LeftoverLock {
 public:
  LeftoverLock() : host_(platformHostObjects()) {
    lock_ = host_.OpenMutexA(MutexAllAccess, /*inheritHandle=*/false, LockName.data());
    if (lock_ == nullptr) return;
    // An abandoned lock is owned, and made consistent by the host, all the same.
    const std::uint32_t wait = host_.WaitForSingleObject(lock_, LockWaitMs);
    owned_ = wait == WaitObject0 || wait == WaitAbandoned;
  }
  ~LeftoverLock() {
    if (owned_) static_cast<void>(host_.ReleaseMutex(lock_));
    if (lock_ != nullptr) static_cast<void>(host_.CloseHandle(lock_));
  }
  LeftoverLock(const LeftoverLock&) = delete;
  LeftoverLock& operator=(const LeftoverLock&) = delete;

 private:
  HostObjects& host_;
  Handle lock_ = nullptr;
  bool owned_ = false;
};

// Only the names and identities of the two objects: the player uses them, like everyone else,
// through HostObjects.
class PosixPlayerObjects final : public PlayerObjects {
 public:
  PosixPlayerObjects(const Identity& segment, const Identity& lock)
      : segment_(segment), lock_(lock) {}

  // The lock goes first, so that no bridge starts a cycle against a segment about to go, and
  // the segment a little later, so that a cycle already started can end. A player that was
  // replaced by another leaves the other's objects in place, and a segment removed already is
  // not there to remove.
  ~PosixPlayerObjects() override {
    removeIfSame(LockName, lock_);
    std::this_thread::sleep_for(std::chrono::milliseconds(LockToSegmentRemovalMs));
    removeIfSame(SegmentName, segment_);
  }

  void removeSegment() override { removeIfSame(SegmentName, segment_); }

 private:
  Identity segment_;
  Identity lock_;
};

}  // namespace

std::unique_ptr<PlayerObjects> PlayerObjects::create(std::size_t segmentLength,
                                                     std::string* whyNot) {
  std::string why;
  if (segmentLength > static_cast<std::size_t>(std::numeric_limits<off_t>::max())) return nullptr;
  const auto fail = [&] {
    if (whyNot != nullptr) *whyNot = why;
    return nullptr;
  };
  for (const std::string_view name : {LockName, SegmentName}) {
    why = anotherUsersObject(name);
    if (!why.empty()) return fail();
  }
  // Both objects are finished before either takes its name, so a failure leaves what was there.
  std::string segmentTemporary;
  std::string lockTemporary;
  Identity segment;
  Identity lock;
  if (!build(SegmentName, static_cast<off_t>(segmentLength), nullptr, segmentTemporary, segment,
             why)) {
    return fail();
  }
  if (!build(LockName, LockObjectLength, initialiseMutex, lockTemporary, lock, why)) {
    unlink(segmentTemporary.c_str());
    return fail();
  }
  {
    // Taken before the names change and given back only once both have: the segment first, the
    // lock last, so that there is no moment without a lock, and a participant that finds the
    // new lock finds the new segment too.
    const LeftoverLock leftover;
    if (!putInPlace(segmentTemporary, SegmentName, why)) {
      unlink(lockTemporary.c_str());
      return fail();
    }
    if (!putInPlace(lockTemporary, LockName, why)) {
      removeIfSame(SegmentName, segment);
      return fail();
    }
  }
  std::unique_ptr<PlayerObjects> objects(new (std::nothrow) PosixPlayerObjects(segment, lock));
  if (!objects) {
    removeIfSame(LockName, lock);
    removeIfSame(SegmentName, segment);
  }
  return objects;
}

}  // namespace vantrel::participant
