// The player's objects on Linux: both live in POSIX shared memory. The lock object holds a
// process-shared, robust, recursive pthread mutex at offset 0; the segment object is the
// segment. The player creates them; the bridge only opens them, and never creates, resizes or
// removes them.
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <vector>

#include "channel/segment_layout.h"
#include "platform/host_objects.h"
#include "platform/job_control.h"
#include "platform/stop_request.h"

namespace vantrel {
namespace {

// How long a wait sleeps in the lock before it looks for a request to end again, and before a
// job-control stop that came meanwhile may take effect (job_control.h): between two slices the
// process neither owns the lock nor tries to.
constexpr std::uint32_t WaitSliceMs = 20;

// What a Handle points to. A lock keeps its mutex mapped from open to close; a segment keeps
// only its descriptor and length, and is mapped by MapViewOfFile.
struct PosixObject {
  enum class Kind { Lock, Segment } kind;
  int fd;
  std::size_t length;
  pthread_mutex_t* mutex;  // locks only
  ObjectIdentity identity;
  // Levels of ownership acquired through this handle and not released yet (locks only).
  std::atomic<int> owned{0};
};

// What GetLastError reports: the calling thread's last failed open or mapping, in Win32's words
// where Win32 has them (the object not there, another user's), otherwise the errno.
thread_local std::uint32_t lastError = 0;

void noteErrno(int error) { lastError = ErrnoError | static_cast<std::uint32_t>(error); }

// The path of a shared-memory name's object: shm_open("/name") is the file /dev/shm/name. False
// for a name that is no single path component (NAME_MAX bounds it).
bool objectPath(const char* name, const char* directory, char (&path)[NAME_MAX + 16]) {
  if (name == nullptr) return false;
  const std::size_t nameLength = std::strlen(name);
  const std::size_t directoryLength = std::strlen(directory);
  if (nameLength == 0 || nameLength > NAME_MAX || std::strchr(name, '/') != nullptr) return false;
  std::memcpy(path, directory, directoryLength);
  std::memcpy(path + directoryLength, name, nameLength + 1);
  return true;
}

// Opens "/" + name read-write and returns its descriptor and length, or -1 when it does not
// exist, is not ours, is too small to hold what it must hold, or cannot be opened at all.
// lastError says which: an object of another user is ErrorAccessDenied, whether the mode kept
// us out or only the owner check did (as it does for root); no such object, or one too small or
// not a regular file, which is no object at all, is ErrorFileNotFound; any other failure (no
// descriptor left, no memory) its errno, so that it is never taken for a player not there.
int openObject(const char* name, off_t minimumLength, std::size_t& length,
               ObjectIdentity& identity) {
  lastError = ErrorFileNotFound;
  char path[NAME_MAX + 16];
  if (!objectPath(name, "/", path)) return -1;
  // Never O_CREAT: an object that is not there means the player is not running.
  const int fd = shm_open(path, O_RDWR | O_CLOEXEC, 0);
  if (fd < 0) {
    if (errno == EACCES || errno == EPERM) {
      lastError = ErrorAccessDenied;
    } else if (errno != ENOENT) {
      noteErrno(errno);
    }
    return -1;
  }
  // The bridge never changes its user, and on a slow machine every system call counts: once
  // per cycle twice is enough to ask.
  static const uid_t self = geteuid();
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    noteErrno(errno);
    close(fd);
    return -1;
  }
  if (!S_ISREG(info.st_mode) || info.st_uid != self || info.st_size < minimumLength) {
    // Too small or not a regular file counts as no object at all.
    lastError = info.st_uid != self ? ErrorAccessDenied : ErrorFileNotFound;
    close(fd);
    return -1;
  }
  length = static_cast<std::size_t>(info.st_size);
  identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  return fd;
}

// pthread_mutex_clocklock takes an absolute time on the clock it is given.
timespec deadlineAfter(std::uint32_t milliseconds) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const std::int64_t nanoseconds = now.tv_nsec + std::int64_t{milliseconds % 1000} * 1'000'000;
  timespec deadline{};
  deadline.tv_sec =
      now.tv_sec + static_cast<time_t>(milliseconds / 1000 + nanoseconds / 1'000'000'000);
  deadline.tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000);
  return deadline;
}

bool isBefore(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// One attempt to own the lock, until the deadline, as WaitForSingleObject reports it. Counted
// for job control from before the attempt to after the count of ownership, so that no stop can
// fall between acquiring the lock and knowing it.
std::uint32_t lockUntil(PosixObject& object, const timespec& deadline) {
  job_control::beginAttempt();
  std::uint32_t result = WaitFailed;
  const int error = pthread_mutex_clocklock(object.mutex, CLOCK_MONOTONIC, &deadline);
  switch (error) {
    case 0:
      ++object.owned;
      result = WaitObject0;
      break;
    case EOWNERDEAD:
      // We own it now. Marking it consistent keeps it usable: released without this, it would
      // become unrecoverable for every process. It cannot fail on a robust mutex that has
      // just reported EOWNERDEAD; if it did, owning a lock that releasing would ruin is worse
      // than not having acquired it, so give it back and fail the wait.
      if (const int inconsistent = pthread_mutex_consistent(object.mutex); inconsistent != 0) {
        pthread_mutex_unlock(object.mutex);
        noteErrno(inconsistent);
        break;
      }
      ++object.owned;
      result = WaitAbandoned;
      break;
    case ETIMEDOUT:
      result = WaitTimeout;
      break;
    default:  // ENOTRECOVERABLE, EINVAL, EAGAIN (recursion count exhausted), ...
      noteErrno(error);
      break;
  }
  job_control::endAttempt(result == WaitObject0 || result == WaitAbandoned);
  return result;
}

class PosixHostObjects final : public HostObjects {
 public:
  Handle OpenMutexA(std::uint32_t, bool, const char* name) override {
    std::size_t length = 0;
    ObjectIdentity identity;
    const int fd = openObject(name, static_cast<off_t>(sizeof(pthread_mutex_t)), length, identity);
    if (fd < 0) return nullptr;
    void* mapped =
        mmap(nullptr, sizeof(pthread_mutex_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) {
      // A lock that is there but cannot be mapped is not a player that has gone.
      noteErrno(errno);
      close(fd);
      return nullptr;
    }
    auto* object = new (std::nothrow) PosixObject{PosixObject::Kind::Lock, fd, length,
                                                  static_cast<pthread_mutex_t*>(mapped), identity};
    if (object == nullptr) {
      noteErrno(ENOMEM);
      munmap(mapped, sizeof(pthread_mutex_t));
      close(fd);
    }
    return object;
  }

  std::uint32_t WaitForSingleObject(Handle handle, std::uint32_t milliseconds) override {
    return WaitForSingleObjectEx(handle, milliseconds, /*alertable=*/false);
  }

  // pthread_mutex_clocklock cannot be cut short: a signal's handler runs and the wait goes on.
  // So a wait waits in short slices; an alertable one looks for a request to end before each,
  // and one noted already ends it before it tries the lock, so that no new locked region
  // begins.
  std::uint32_t WaitForSingleObjectEx(Handle handle, std::uint32_t milliseconds,
                                      bool alertable) override {
    auto* object = static_cast<PosixObject*>(handle);
    if (object == nullptr || object->kind != PosixObject::Kind::Lock) return WaitFailed;
    const timespec deadline = deadlineAfter(milliseconds);
    for (;;) {
      if (alertable && stopRequested() != 0) return WaitIoCompletion;
      const timespec slice = deadlineAfter(WaitSliceMs);
      const bool last = !isBefore(slice, deadline);
      const std::uint32_t result = lockUntil(*object, last ? deadline : slice);
      if (result != WaitTimeout || last) return result;
    }
  }

  bool ReleaseMutex(Handle mutex) override {
    auto* object = static_cast<PosixObject*>(mutex);
    if (object == nullptr || object->kind != PosixObject::Kind::Lock) return false;
    // A robust (and a recursive) mutex refuses, with EPERM, an unlock by a thread that does
    // not own it, as ReleaseMutex does.
    if (pthread_mutex_unlock(object->mutex) != 0) return false;
    if (object->owned > 0) --object->owned;
    job_control::released();
    return true;
  }

  // A mutex that may still be owned stays mapped until the process ends: the kernel hands a
  // robust mutex on as abandoned (EOWNERDEAD) only if it can still reach it in the dead
  // owner's memory; unmapped, it would stay locked by nobody for good. That is a page for
  // each lock closed while owned, which happens only when its release failed, and that ends
  // the run.
  bool CloseHandle(Handle handle) override {
    auto* object = static_cast<PosixObject*>(handle);
    if (object == nullptr) return false;
    bool ok = true;
    if (object->mutex != nullptr && object->owned == 0) {
      ok = munmap(object->mutex, sizeof(pthread_mutex_t)) == 0;
    }
    ok = close(object->fd) == 0 && ok;
    delete object;
    return ok;
  }

  bool GetFileInformationByHandle(Handle handle, ObjectIdentity& identity) override {
    const auto* object = static_cast<const PosixObject*>(handle);
    if (object == nullptr) return false;
    // The fstat of the open told it already; the object behind a descriptor never changes.
    identity = object->identity;
    return true;
  }

  // A stat by the name, where the handle's identity came from an fstat: the two compare. A
  // player that replaces a killed one's objects renames its own over them, so the name can stand
  // for another object than the one a handle opened under it.
  bool GetNamedObjectIdentity(const char* name, ObjectIdentity& identity) override {
    char path[NAME_MAX + 16];
    if (!objectPath(name, "/dev/shm/", path)) {
      lastError = ErrorFileNotFound;
      return false;
    }
    struct stat info {};
    if (stat(path, &info) != 0) {
      if (errno == ENOENT) {
        lastError = ErrorFileNotFound;
      } else {
        noteErrno(errno);
      }
      return false;
    }
    identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    return true;
  }

  Handle OpenFileMappingA(std::uint32_t, bool, const char* name) override {
    std::size_t length = 0;
    ObjectIdentity identity;
    const int fd = openObject(name, off_t{MinimumSegmentLength}, length, identity);
    if (fd < 0) return nullptr;
    auto* object =
        new (std::nothrow) PosixObject{PosixObject::Kind::Segment, fd, length, nullptr, identity};
    if (object == nullptr) {
      noteErrno(ENOMEM);
      close(fd);
    }
    return object;
  }

  // A length of 0 maps the whole object, as it does on Windows; a larger length than the
  // object's fails, as it does there. Views start at offset 0 only: nothing maps from
  // elsewhere, and a view that starts inside the segment would not be a segment.
  MappedView MapViewOfFile(Handle mapping, std::uint32_t, std::uint32_t fileOffsetHigh,
                           std::uint32_t fileOffsetLow, std::size_t numberOfBytesToMap) override {
    auto* object = static_cast<PosixObject*>(mapping);
    if (object == nullptr || object->kind != PosixObject::Kind::Segment) {
      noteErrno(EBADF);
      return {};
    }
    if (fileOffsetHigh != 0 || fileOffsetLow != 0 || numberOfBytesToMap > object->length) {
      noteErrno(EINVAL);
      return {};
    }
    const std::size_t length = numberOfBytesToMap == 0 ? object->length : numberOfBytesToMap;
    void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, object->fd, 0);
    if (base == MAP_FAILED) {
      noteErrno(errno);
      return {};
    }
    const std::lock_guard<std::mutex> guard(viewsLock_);
    try {
      views_.push_back({base, length});
    } catch (const std::bad_alloc&) {
      // A view that could not be remembered could never be unmapped.
      munmap(base, length);
      noteErrno(ENOMEM);
      return {};
    }
    return {static_cast<std::uint8_t*>(base), length};
  }

  // Win32 unmaps by base address alone; munmap wants the length too, so each view's length is
  // remembered from its mapping.
  bool UnmapViewOfFile(const void* baseAddress) override {
    const std::lock_guard<std::mutex> guard(viewsLock_);
    for (auto view = views_.begin(); view != views_.end(); ++view) {
      if (view->base != baseAddress) continue;
      const bool ok = munmap(view->base, view->length) == 0;
      views_.erase(view);
      return ok;
    }
    return false;
  }

  std::uint32_t GetTickCount() override {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto milliseconds = static_cast<std::uint64_t>(now.tv_sec) * 1000 +
                              static_cast<std::uint64_t>(now.tv_nsec) / 1'000'000;
    return static_cast<std::uint32_t>(milliseconds);
  }

  void Sleep(std::uint32_t milliseconds) override {
    timespec remaining{static_cast<time_t>(milliseconds / 1000),
                       static_cast<long>(milliseconds % 1000) * 1'000'000};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
  }

  std::uint32_t GetLastError() override { return lastError; }

 private:
  struct View {
    void* base;
    std::size_t length;
  };
  // Win32's calls may be made from any thread; so may these.
  std::mutex viewsLock_;
  std::vector<View> views_;
};

}  // namespace

HostObjects& platformHostObjects() {
  static PosixHostObjects host;
  return host;
}

}  // namespace vantrel
