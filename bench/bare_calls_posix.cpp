#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "bench/bare_calls.h"

namespace vantrel::bench {
namespace {

// "/" + LockName and "/" + SegmentName.
constexpr char LockObject[] = "/MacromediaMutexOmega";
constexpr char SegmentObject[] = "/MacromediaFMOmega";

// The first byte of the message body, the first byte a cycle reads once it is registered.
constexpr std::size_t TouchedOffset = 16;

// shm_open and fstat, the size being all the floor looks at.
int openObject(const char* name, std::size_t& length) {
  const int descriptor = shm_open(name, O_RDWR | O_CLOEXEC, 0);
  if (descriptor < 0) return -1;
  struct stat info {};
  if (fstat(descriptor, &info) != 0 || info.st_size <= 0) {
    close(descriptor);
    return -1;
  }
  length = static_cast<std::size_t>(info.st_size);
  return descriptor;
}

}  // namespace

bool bareAttach(BareAttachment& a) {
  std::size_t lockLength = 0;
  a.lockDescriptor = openObject(LockObject, lockLength);
  if (a.lockDescriptor < 0 || lockLength < sizeof(pthread_mutex_t)) {
    bareDetach(a);
    return false;
  }
  void* mutex = mmap(nullptr, sizeof(pthread_mutex_t), PROT_READ | PROT_WRITE, MAP_SHARED,
                     a.lockDescriptor, 0);
  if (mutex == MAP_FAILED) {
    bareDetach(a);
    return false;
  }
  // Owned from here on: detach unlocks only what it finds mapped. A dead owner's lock is taken
  // over the way the bridge takes it over.
  const int locked = pthread_mutex_lock(static_cast<pthread_mutex_t*>(mutex));
  if (locked == EOWNERDEAD) pthread_mutex_consistent(static_cast<pthread_mutex_t*>(mutex));
  if (locked != 0 && locked != EOWNERDEAD) {
    munmap(mutex, sizeof(pthread_mutex_t));
    bareDetach(a);
    return false;
  }
  a.mutex = mutex;

  a.segmentDescriptor = openObject(SegmentObject, a.segmentLength);
  if (a.segmentDescriptor < 0 || a.segmentLength <= TouchedOffset) {
    bareDetach(a);
    return false;
  }
  void* segment =
      mmap(nullptr, a.segmentLength, PROT_READ | PROT_WRITE, MAP_SHARED, a.segmentDescriptor, 0);
  if (segment == MAP_FAILED) {
    bareDetach(a);
    return false;
  }
  a.segment = static_cast<std::uint8_t*>(segment);
  // The cycle's first look at the slot; its page fault maps the segment's pages around it.
  static_cast<void>(*static_cast<volatile std::uint8_t*>(a.segment + TouchedOffset));
  return true;
}

void bareDetach(BareAttachment& a) {
  if (a.segment != nullptr) munmap(a.segment, a.segmentLength);
  if (a.segmentDescriptor >= 0) close(a.segmentDescriptor);
  if (a.mutex != nullptr) {
    pthread_mutex_unlock(static_cast<pthread_mutex_t*>(a.mutex));
    munmap(a.mutex, sizeof(pthread_mutex_t));
  }
  if (a.lockDescriptor >= 0) close(a.lockDescriptor);
  a = BareAttachment{};
}

bool bareLockAbsent() {
  const int descriptor = shm_open(LockObject, O_RDWR | O_CLOEXEC, 0);
  if (descriptor < 0) return true;
  close(descriptor);
  return false;
}

void barePause(std::uint32_t milliseconds) {
  timespec remaining{static_cast<time_t>(milliseconds / 1000),
                     static_cast<long>(milliseconds % 1000) * 1'000'000};
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

}  // namespace vantrel::bench
