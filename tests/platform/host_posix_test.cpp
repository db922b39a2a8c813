// The Linux host objects on real POSIX shared memory and real robust mutexes, and the player's
// making and removing of them. Every test here uses the player's fixed global names: CTest runs
// them one at a time, and each removes what it made, also when it fails.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "channel/settings.h"
#include "platform/bridge_presence.h"
#include "platform/host_objects.h"
#include "platform/player_objects.h"
#include "platform/process_mark.h"
#include "platform/stop_request.h"

namespace vantrel::testing {
namespace {

using participant::PlayerObjects;

// For waits that are meant to time out; short, so that the tests are quick. Waits that are
// meant to succeed take the bridge's own LockWaitMs, long enough for a busy machine.
constexpr std::uint32_t ShortWaitMs = 200;

const std::string LockObject = "/" + std::string(LockName);
const std::string SegmentObject = "/" + std::string(SegmentName);
const std::string LockFile = "/dev/shm" + LockObject;
const std::string SegmentFile = "/dev/shm" + SegmentObject;

HostObjects& host() { return platformHostObjects(); }

// Closes a handle at the end of its scope, giving back any ownership of a lock first: a lock
// closed while owned would leave a robust mutex unmapped that this thread's robust list still
// links to, and ruin the tests after it.
struct Closer {
  void operator()(void* handle) const {
    for (int level = 0; level < 16 && host().ReleaseMutex(handle); ++level) {
    }
    host().CloseHandle(handle);
  }
};
using Owned = std::unique_ptr<void, Closer>;

Owned openLock() {
  return Owned(host().OpenMutexA(MutexAllAccess, /*inheritHandle=*/false, LockName.data()));
}
Owned openSegment() {
  return Owned(
      host().OpenFileMappingA(FileMapAllAccess, /*inheritHandle=*/false, SegmentName.data()));
}
std::uint32_t wait(const Owned& lock, std::uint32_t milliseconds) {
  return host().WaitForSingleObject(lock.get(), milliseconds);
}
bool release(const Owned& lock) { return host().ReleaseMutex(lock.get()); }
MappedView mapWhole(const Owned& segment) {
  return host().MapViewOfFile(segment.get(), FileMapAllAccess, /*fileOffsetHigh=*/0,
                              /*fileOffsetLow=*/0, /*numberOfBytesToMap=*/0);
}
bool allZero(const MappedView& view) {
  return std::all_of(view.base, view.base + view.length, [](std::uint8_t b) { return b == 0; });
}

bool exists(const std::string& file) {
  struct stat info {};
  return stat(file.c_str(), &info) == 0;
}

// The temporaries that the player builds its objects under, which it must never leave behind.
bool noTemporariesLeft() {
  DIR* directory = opendir("/dev/shm");
  if (directory == nullptr) return false;
  bool none = true;
  while (const dirent* entry = readdir(directory)) {
    const std::string name = entry->d_name;
    if (name.rfind("." + std::string(LockName), 0) == 0 ||
        name.rfind("." + std::string(SegmentName), 0) == 0) {
      none = false;
    }
  }
  closedir(directory);
  return none;
}

void removeObjects() {
  shm_unlink(LockObject.c_str());
  shm_unlink(SegmentObject.c_str());
}

// Replaces the named object by one of the given length, zero-filled, made directly.
bool makeObject(const std::string& object, off_t length) {
  shm_unlink(object.c_str());
  const int fd = shm_open(object.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return false;
  const bool made = ftruncate(fd, length) == 0;
  return close(fd) == 0 && made;
}

bool giveToUser(const std::string& object, uid_t user) {
  const int fd = shm_open(object.c_str(), O_RDWR, 0);
  if (fd < 0) return false;
  const bool given = fchown(fd, user, user) == 0;
  return close(fd) == 0 && given;
}

std::uint64_t monotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000 +
         static_cast<std::uint64_t>(now.tv_nsec);
}

// The lock's mutex mapped directly, for playing a participant that uses it carelessly. Only
// children use it, and they die with it mapped.
pthread_mutex_t* mapMutexDirectly() {
  const int fd = shm_open(LockObject.c_str(), O_RDWR, 0);
  if (fd < 0) return nullptr;
  void* mapped = mmap(nullptr, sizeof(pthread_mutex_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  return mapped == MAP_FAILED ? nullptr : static_cast<pthread_mutex_t*>(mapped);
}

// pthread_mutex_lock, bounded so that a mutex that is not robust fails the test, not hangs it.
int lockDirectly(pthread_mutex_t* mutex) {
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += LockWaitMs / 1000;
  return pthread_mutex_clocklock(mutex, CLOCK_MONOTONIC, &deadline);
}

// A forked helper process with a pipe each way, so that each side can wait for the other at the
// steps that matter. The body runs in the child, which then ends by _exit with the body's result
// as its status, so that nothing of the test process (reports, exit handlers, the leak check)
// runs twice; a body may also _exit itself, to die holding what it holds. A child still running
// when its Child goes is killed.
class Child {
 public:
  // What receive() gives when the other side has ended without sending.
  static constexpr std::uint32_t Nothing = 0xDEADBEEF;

  explicit Child(const std::function<int(Child&)>& body) {
    int toChild[2];
    int toParent[2];
    if (pipe(toChild) != 0) return;
    if (pipe(toParent) != 0) {
      close(toChild[0]);
      close(toChild[1]);
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      close(toChild[1]);
      close(toParent[0]);
      in_ = toChild[0];
      out_ = toParent[1];
      _exit(body(*this));
    }
    close(toChild[0]);
    close(toParent[1]);
    in_ = toParent[0];
    out_ = toChild[1];
  }
  ~Child() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool send(std::uint32_t value) { return write(out_, &value, sizeof value) == sizeof value; }
  std::uint32_t receive() {
    std::uint32_t value = 0;
    return read(in_, &value, sizeof value) == sizeof value ? value : Nothing;
  }

  // Waits for the child to end: its exit status, 128 + the signal that ended it, or -1 when
  // there was no child.
  int exitStatus() {
    if (pid_ <= 0 || reaped_) return -1;
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return -1;
    reaped_ = true;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  bool reaped_ = false;
};

// What a wait by another process gets. That process gives back whatever it acquired.
std::uint32_t waitInAnotherProcess(std::uint32_t milliseconds) {
  Child other([milliseconds](Child& self) {
    const Owned lock = openLock();
    return self.send(wait(lock, milliseconds)) ? 0 : 1;
  });
  const std::uint32_t result = other.receive();
  EXPECT_EQ(other.exitStatus(), 0);
  return result;
}

// Every test starts with the player's objects freshly made, and ends with both names removed.
class PlayerNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    removeObjects();
    objects = PlayerObjects::create();
    ASSERT_NE(objects, nullptr);
  }
  void TearDown() override {
    objects.reset();
    removeObjects();
  }

  std::unique_ptr<PlayerObjects> objects;
};

class HostPosixTest : public PlayerNamesTest {};

TEST_F(HostPosixTest, AbsentObjectsAndNoHandleGiveNothing) {
  objects.reset();
  ASSERT_FALSE(exists(LockFile));
  ASSERT_FALSE(exists(SegmentFile));
  EXPECT_EQ(openLock(), nullptr);
  EXPECT_EQ(host().GetLastError(), ErrorFileNotFound);
  EXPECT_EQ(openSegment(), nullptr);
  EXPECT_EQ(host().GetLastError(), ErrorFileNotFound);

  EXPECT_EQ(host().WaitForSingleObject(nullptr, 0), WaitFailed);
  EXPECT_FALSE(host().ReleaseMutex(nullptr));
  EXPECT_FALSE(host().CloseHandle(nullptr));
  EXPECT_EQ(host().MapViewOfFile(nullptr, FileMapAllAccess, 0, 0, 0).base, nullptr);
  int notAView = 0;
  EXPECT_FALSE(host().UnmapViewOfFile(&notAView));
  EXPECT_FALSE(host().UnmapViewOfFile(nullptr));
}

TEST_F(HostPosixTest, AHandleOfTheOtherKindIsRefused) {
  const Owned lock = openLock();
  const Owned segment = openSegment();
  ASSERT_NE(lock, nullptr);
  ASSERT_NE(segment, nullptr);
  EXPECT_EQ(wait(segment, LockWaitMs), WaitFailed);
  EXPECT_FALSE(release(segment));
  EXPECT_EQ(mapWhole(lock).base, nullptr);
}

TEST_F(HostPosixTest, WaitsAreRecursiveAndEachNeedsItsRelease) {
  const Owned lock = openLock();
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(wait(lock, LockWaitMs), WaitObject0);
  EXPECT_EQ(wait(lock, 0), WaitObject0);  // the owner again: at once
  EXPECT_TRUE(release(lock));
  EXPECT_EQ(waitInAnotherProcess(ShortWaitMs), WaitTimeout);  // one level is still held
  EXPECT_TRUE(release(lock));
  EXPECT_EQ(waitInAnotherProcess(LockWaitMs), WaitObject0);
  EXPECT_FALSE(release(lock));  // a third release: nothing is left to give back
}

// A child's body: takes the lock, sends what its wait gave, and holds the lock until told.
int holdLockUntilTold(Child& self) {
  const Owned lock = openLock();
  if (!self.send(wait(lock, LockWaitMs))) return 1;
  self.receive();
  return release(lock) ? 0 : 2;
}

TEST_F(HostPosixTest, AWaitTimesOutWhileAnotherProcessHoldsTheLock) {
  Child holder(holdLockUntilTold);
  ASSERT_EQ(holder.receive(), WaitObject0);

  const Owned lock = openLock();
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(wait(lock, 0), WaitTimeout);
  EXPECT_EQ(wait(lock, ShortWaitMs), WaitTimeout);
  EXPECT_FALSE(release(lock));  // a timed-out wait owns nothing

  holder.send(0);
  EXPECT_EQ(holder.exitStatus(), 0);
  EXPECT_EQ(wait(lock, LockWaitMs), WaitObject0);
  EXPECT_TRUE(release(lock));
}

TEST_F(HostPosixTest, AReleaseHandsTheLockToAWaiterInAnotherProcess) {
  const Owned lock = openLock();
  ASSERT_NE(lock, nullptr);
  ASSERT_EQ(wait(lock, LockWaitMs), WaitObject0);
  Child waiter([](Child& self) {
    const Owned theirs = openLock();
    if (!self.send(0)) return 1;
    return self.send(wait(theirs, LockWaitMs)) ? 0 : 2;
  });
  ASSERT_EQ(waiter.receive(), 0u);
  // Give the waiter time to be asleep in its wait: only a process-shared mutex wakes it then.
  host().Sleep(50);
  EXPECT_TRUE(release(lock));
  EXPECT_EQ(waiter.receive(), WaitObject0);
  EXPECT_EQ(waiter.exitStatus(), 0);
}

// The owner dies holding the lock once or, recursively, twice.
class AbandonedLockTest : public PlayerNamesTest, public ::testing::WithParamInterface<int> {};

TEST_P(AbandonedLockTest, TheNextWaiterOwnsItOnceAndThenItWorksAsBefore) {
  const int depth = GetParam();
  Child owner([depth](Child&) {
    const Owned lock = openLock();
    for (int level = 0; level < depth; ++level) {
      if (wait(lock, LockWaitMs) != WaitObject0) return 1;
    }
    _exit(0);  // with the lock owned and its mutex mapped
  });
  ASSERT_EQ(owner.exitStatus(), 0);

  const Owned lock = openLock();
  ASSERT_NE(lock, nullptr);
  ASSERT_EQ(wait(lock, LockWaitMs), WaitAbandoned);
  EXPECT_EQ(waitInAnotherProcess(ShortWaitMs), WaitTimeout);  // the abandoned wait owns it
  EXPECT_TRUE(release(lock));  // once, whatever depth the dead owner held it at
  EXPECT_FALSE(release(lock));

  EXPECT_EQ(wait(lock, LockWaitMs), WaitObject0);
  EXPECT_TRUE(release(lock));
  EXPECT_EQ(waitInAnotherProcess(LockWaitMs), WaitObject0);
}

INSTANTIATE_TEST_SUITE_P(HeldOnceOrTwice, AbandonedLockTest, ::testing::Values(1, 2));

// Closing a handle gives back no ownership, as on Windows: the lock stays owned, and when its
// owner dies the next waiter gets it as abandoned. Had the close unmapped the owned mutex, the
// kernel could not reach it at the owner's death, and it would stay locked by nobody for good.
TEST_F(HostPosixTest, ALockClosedWhileOwnedStaysOwnedAndIsAbandonedWithItsOwner) {
  Child owner([](Child& self) {
    Handle lock = host().OpenMutexA(MutexAllAccess, /*inheritHandle=*/false, LockName.data());
    if (lock == nullptr || host().WaitForSingleObject(lock, LockWaitMs) != WaitObject0) return 1;
    if (!self.send(host().CloseHandle(lock) ? 1 : 0)) return 2;
    self.receive();  // dies only when told, owning the lock
    _exit(0);
  });
  ASSERT_EQ(owner.receive(), 1u) << "the close itself succeeds";
  EXPECT_EQ(waitInAnotherProcess(ShortWaitMs), WaitTimeout) << "closing released nothing";
  owner.send(0);
  ASSERT_EQ(owner.exitStatus(), 0);

  const Owned lock = openLock();
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(wait(lock, LockWaitMs), WaitAbandoned);
  EXPECT_TRUE(release(lock));
  EXPECT_EQ(waitInAnotherProcess(LockWaitMs), WaitObject0);
}

// The identity is the lock object's, not the handle's: every open of the same object tells the
// same one, and objects that a player put under the names in place of others tell another.
TEST_F(HostPosixTest, AReplacedLockTellsAnotherIdentityAndTheSameLockTheSame) {
  const Owned first = openLock();
  const Owned again = openLock();
  const Owned segment = openSegment();
  ObjectIdentity a;
  ObjectIdentity b;
  ObjectIdentity s;
  ASSERT_TRUE(host().GetFileInformationByHandle(first.get(), a));
  ASSERT_TRUE(host().GetFileInformationByHandle(again.get(), b));
  ASSERT_TRUE(host().GetFileInformationByHandle(segment.get(), s));
  EXPECT_EQ(a, b);
  EXPECT_NE(a, s);

  // A new player replaces the objects while the old lock is still open here.
  const std::unique_ptr<PlayerObjects> replacing = PlayerObjects::create();
  ASSERT_NE(replacing, nullptr);
  const Owned replaced = openLock();
  ObjectIdentity c;
  ASSERT_TRUE(host().GetFileInformationByHandle(replaced.get(), c));
  EXPECT_NE(a, c);
  EXPECT_FALSE(host().GetFileInformationByHandle(nullptr, c));
}

// The lock looked up by its name tells the object that is under the name now: the one an open
// handle tells while it is there, another once a new player has replaced it, and none once the
// player has gone, while the old handle still tells its own.
TEST_F(HostPosixTest, TheLocksNameTellsTheObjectUnderItNow) {
  const Owned first = openLock();
  ObjectIdentity held;
  ObjectIdentity named;
  ASSERT_TRUE(host().GetFileInformationByHandle(first.get(), held));
  ASSERT_TRUE(host().GetNamedObjectIdentity(LockName.data(), named));
  EXPECT_EQ(named, held);

  const std::unique_ptr<PlayerObjects> replacing = PlayerObjects::create();
  ASSERT_NE(replacing, nullptr);
  ASSERT_TRUE(host().GetNamedObjectIdentity(LockName.data(), named));
  EXPECT_NE(named, held);
  const Owned second = openLock();
  ObjectIdentity replaced;
  ASSERT_TRUE(host().GetFileInformationByHandle(second.get(), replaced));
  EXPECT_EQ(named, replaced);

  removeObjects();
  EXPECT_FALSE(host().GetNamedObjectIdentity(LockName.data(), named));
  EXPECT_EQ(host().GetLastError(), ErrorFileNotFound);
  EXPECT_FALSE(host().GetNamedObjectIdentity("no/such", named));
}

// With no descriptor left, an open fails for the system's reason, which GetLastError gives as
// the errno it carries: never as an object that is not there, nor as another user's.
TEST_F(HostPosixTest, AnOpenWithNoDescriptorLeftSaysSo) {
  Child limited([](Child& self) {
    const int spare = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (spare < 0) return 1;
    close(spare);
    // Every descriptor below the lowest free one is taken: allow exactly those.
    const rlimit limit{static_cast<rlim_t>(spare), static_cast<rlim_t>(spare)};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 2;
    const bool lockOpened = openLock() != nullptr;
    const std::uint32_t lockError = host().GetLastError();
    const bool segmentOpened = openSegment() != nullptr;
    const std::uint32_t segmentError = host().GetLastError();
    if (!self.send(lockOpened || segmentOpened ? 1 : 0) || !self.send(lockError) ||
        !self.send(segmentError)) {
      return 3;
    }
    return 0;
  });
  EXPECT_EQ(limited.receive(), 0u) << "an object opened with no descriptor left";
  EXPECT_EQ(limited.receive(), ErrnoError | EMFILE);
  EXPECT_EQ(limited.receive(), ErrnoError | EMFILE);
  EXPECT_EQ(limited.exitStatus(), 0);
}

// A request to end cuts an alertable wait for a busy lock short, long before its time-out, and
// it owns nothing then; a wait that is not alertable goes on to its time-out.
TEST_F(HostPosixTest, ARequestToEndCutsAnAlertableWaitShortAndNoOtherWait) {
  catchStopRequests();
  Child holder(holdLockUntilTold);
  ASSERT_EQ(holder.receive(), WaitObject0);
  const Owned lock = openLock();
  ASSERT_NE(lock, nullptr);

  std::thread requester([] {
    host().Sleep(100);
    kill(getpid(), SIGTERM);
  });
  const std::uint64_t start = monotonicNanoseconds();
  EXPECT_EQ(host().WaitForSingleObjectEx(lock.get(), LockWaitMs, /*alertable=*/true),
            WaitIoCompletion);
  const std::uint64_t waitedMs = (monotonicNanoseconds() - start) / 1'000'000;
  requester.join();
  EXPECT_GE(waitedMs, 100u);
  EXPECT_LT(waitedMs, LockWaitMs / 2) << "the wait ran on towards its time-out";
  EXPECT_FALSE(release(lock)) << "a wait cut short owns nothing";

  EXPECT_EQ(host().WaitForSingleObjectEx(lock.get(), ShortWaitMs, /*alertable=*/false),
            WaitTimeout);
  EXPECT_EQ(wait(lock, ShortWaitMs), WaitTimeout);
  holder.send(0);
  EXPECT_EQ(holder.exitStatus(), 0);
}

// A request noted before the wait begins keeps even a free lock from being taken: no new
// locked region begins once the program has been asked to end.
TEST_F(HostPosixTest, AfterARequestToEndAnAlertableWaitTakesNotEvenAFreeLock) {
  catchStopRequests();
  ASSERT_EQ(raise(SIGINT), 0);
  const Owned lock = openLock();
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(host().WaitForSingleObjectEx(lock.get(), LockWaitMs, /*alertable=*/true),
            WaitIoCompletion);
  EXPECT_EQ(waitInAnotherProcess(ShortWaitMs), WaitObject0) << "the lock stayed free";
  EXPECT_EQ(host().WaitForSingleObjectEx(lock.get(), LockWaitMs, /*alertable=*/false), WaitObject0);
  EXPECT_TRUE(release(lock));
}

// Leaves the lock's mutex with a dead owner, and then lets a second participant lock it, see
// EOWNERDEAD and not make it consistent: it either unlocks it so, or dies too.
void secondOwnerSkipsConsistent(bool diesToo) {
  Child first([](Child&) {
    pthread_mutex_t* mutex = mapMutexDirectly();
    if (mutex == nullptr || lockDirectly(mutex) != 0) return 1;
    _exit(0);
  });
  ASSERT_EQ(first.exitStatus(), 0);

  Child second([diesToo](Child& self) {
    pthread_mutex_t* mutex = mapMutexDirectly();
    if (mutex == nullptr) return 1;
    if (!self.send(static_cast<std::uint32_t>(lockDirectly(mutex)))) return 2;
    if (diesToo) _exit(0);
    return pthread_mutex_unlock(mutex) == 0 ? 0 : 3;
  });
  ASSERT_EQ(second.receive(), static_cast<std::uint32_t>(EOWNERDEAD));
  ASSERT_EQ(second.exitStatus(), 0);
}

TEST_F(HostPosixTest, ALockReleasedWithoutRecoveryFailsEveryWaitUntilItIsMadeAnew) {
  ASSERT_NO_FATAL_FAILURE(secondOwnerSkipsConsistent(/*diesToo=*/false));

  const Owned lock = openLock();
  ASSERT_NE(lock, nullptr);
  // Each failed wait tells why, for the line that names what is wrong with the lock.
  EXPECT_EQ(wait(lock, LockWaitMs), WaitFailed);
  EXPECT_EQ(host().GetLastError(), ErrnoError | ENOTRECOVERABLE);
  EXPECT_EQ(wait(lock, LockWaitMs), WaitFailed);
  EXPECT_EQ(host().GetLastError(), ErrnoError | ENOTRECOVERABLE);
  EXPECT_FALSE(release(lock));
  EXPECT_EQ(waitInAnotherProcess(LockWaitMs), WaitFailed);

  // Only the player can mend it, by making the objects anew.
  objects = PlayerObjects::create();
  ASSERT_NE(objects, nullptr);
  const Owned fresh = openLock();
  EXPECT_EQ(wait(fresh, LockWaitMs), WaitObject0);
  EXPECT_TRUE(release(fresh));
}

// A lock whose bytes are no mutex (all 0xFF, as anyone who may write it could leave it): a lock
// as large as a mutex opens, and every wait fails telling why (EINVAL), for the line that names
// what is wrong with it; one smaller than a mutex is no lock at all, as absent.
TEST_F(HostPosixTest, BytesThatAreNoMutexFailEveryWaitNamingWhyUnlessTooSmallToBeALock) {
  objects.reset();
  for (const std::size_t size :
       {sizeof(pthread_mutex_t), std::size_t{4096}, sizeof(pthread_mutex_t) - 1}) {
    SCOPED_TRACE(size);
    const int fd = open(LockFile.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string bytes(size, '\xff');
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
    const Owned lock = openLock();
    if (size < sizeof(pthread_mutex_t)) {
      EXPECT_EQ(lock, nullptr);
      EXPECT_EQ(host().GetLastError(), ErrorFileNotFound);
      continue;
    }
    ASSERT_NE(lock, nullptr);
    for (int attempt = 0; attempt < 2; ++attempt) {
      EXPECT_EQ(wait(lock, LockWaitMs), WaitFailed);
      EXPECT_EQ(host().GetLastError(), ErrnoError | EINVAL);
    }
  }
  unlink(LockFile.c_str());
}

TEST_F(HostPosixTest, AnOwnerThatDiesBeforeRecoveringAbandonsItAgain) {
  ASSERT_NO_FATAL_FAILURE(secondOwnerSkipsConsistent(/*diesToo=*/true));

  const Owned lock = openLock();
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(wait(lock, LockWaitMs), WaitAbandoned);
  EXPECT_TRUE(release(lock));
  EXPECT_EQ(wait(lock, LockWaitMs), WaitObject0);
  EXPECT_TRUE(release(lock));
}

TEST_F(HostPosixTest, OnlyTheOwningThreadCanRelease) {
  const Owned lock = openLock();
  ASSERT_NE(lock, nullptr);
  EXPECT_FALSE(release(lock));  // nobody owns it
  ASSERT_EQ(wait(lock, LockWaitMs), WaitObject0);

  bool releasedByThread = true;
  std::thread([&] { releasedByThread = release(lock); }).join();
  EXPECT_FALSE(releasedByThread);
  Child other([](Child&) {
    const Owned theirs = openLock();
    return theirs != nullptr && !release(theirs) ? 0 : 1;
  });
  EXPECT_EQ(other.exitStatus(), 0);

  EXPECT_EQ(waitInAnotherProcess(ShortWaitMs), WaitTimeout);  // both refusals left it owned
  EXPECT_TRUE(release(lock));
}

TEST_F(HostPosixTest, AnObjectOfAnotherUserIsAbsent) {
  if (geteuid() != 0) GTEST_SKIP() << "giving an object to another user takes root";
  struct Case {
    const std::string& object;
    bool lockOpens;
    bool segmentOpens;
  };
  for (const Case& c : {Case{LockObject, false, true}, Case{SegmentObject, true, false}}) {
    SCOPED_TRACE(c.object);
    objects.reset();
    objects = PlayerObjects::create();
    ASSERT_NE(objects, nullptr);
    if (!giveToUser(c.object, 65534)) {
      // In a user namespace (unshare -r) uid 65534 may not be mapped.
      if (errno == EINVAL) GTEST_SKIP() << "uid 65534 is not mapped in this user namespace";
      FAIL() << "fchown to uid 65534 failed: " << std::strerror(errno);
    }
    // Root may open anything: the owner check alone keeps it out, and says so as Win32 would.
    EXPECT_EQ(openLock() != nullptr, c.lockOpens);
    if (!c.lockOpens) {
      EXPECT_EQ(host().GetLastError(), ErrorAccessDenied);
    }
    EXPECT_EQ(openSegment() != nullptr, c.segmentOpens);
    if (!c.segmentOpens) {
      EXPECT_EQ(host().GetLastError(), ErrorAccessDenied);
    }
  }
}

// Without root, another user's object of mode 0600 cannot even be opened: shm_open's EACCES is
// the same denial. An object of this user with no permissions stands in for it here.
TEST_F(HostPosixTest, AnObjectThatCannotBeOpenedIsDeniedNotMissing) {
  if (geteuid() == 0) GTEST_SKIP() << "root opens an object whatever its mode";
  ASSERT_EQ(chmod(LockFile.c_str(), 0), 0);
  EXPECT_EQ(openLock(), nullptr);
  EXPECT_EQ(host().GetLastError(), ErrorAccessDenied);
}

TEST_F(HostPosixTest, AnObjectTooSmallForWhatItHoldsIsAbsent) {
  constexpr auto MutexLength = static_cast<off_t>(sizeof(pthread_mutex_t));
  struct Case {
    const char* what;
    const std::string& object;
    off_t length;
    bool opens;
  };
  const Case cases[] = {
      {"an empty lock", LockObject, 0, false},
      {"a lock one byte short of its mutex", LockObject, MutexLength - 1, false},
      {"a lock just holding its mutex", LockObject, MutexLength, true},
      {"an empty segment", SegmentObject, 0, false},
      {"a segment one byte short of the standing reply", SegmentObject, 73, false},
      {"a segment ending with the standing reply", SegmentObject, 74, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(makeObject(c.object, c.length));
    const Owned handle = &c.object == &LockObject ? openLock() : openSegment();
    EXPECT_EQ(handle != nullptr, c.opens);
    // Too small is no object at all, not somebody else's.
    if (!c.opens) {
      EXPECT_EQ(host().GetLastError(), ErrorFileNotFound);
    }
  }
}

TEST_F(HostPosixTest, AViewIsTheWholeObjectSharedAndReadWrite) {
  for (const std::size_t length : {std::size_t{74}, std::size_t{65536}, std::size_t{70000}}) {
    SCOPED_TRACE(length);
    objects.reset();
    objects = PlayerObjects::create(length);
    ASSERT_NE(objects, nullptr);
    Owned segment = openSegment();
    ASSERT_NE(segment, nullptr);
    const MappedView view = mapWhole(segment);
    const MappedView other = mapWhole(segment);
    ASSERT_NE(view.base, nullptr);
    ASSERT_NE(other.base, nullptr);
    EXPECT_EQ(view.length, length);
    EXPECT_NE(view.base, other.base);

    // What one view writes at the last byte, the other reads.
    view.base[length - 1] = 0x5A;
    EXPECT_EQ(other.base[length - 1], 0x5A);

    // Views are unmapped by their base address only, and only once.
    EXPECT_FALSE(host().UnmapViewOfFile(view.base + 1));
    EXPECT_TRUE(host().UnmapViewOfFile(view.base));
    EXPECT_FALSE(host().UnmapViewOfFile(view.base));
    EXPECT_TRUE(host().CloseHandle(segment.release()));
    // A view outlives its segment handle, as on Windows.
    EXPECT_EQ(other.base[length - 1], 0x5A);
    EXPECT_TRUE(host().UnmapViewOfFile(other.base));
  }
}

TEST_F(HostPosixTest, AViewOfPartOrPastTheObjectIsAsWindowsGivesIt) {
  struct Case {
    const char* what;
    std::uint32_t offsetHigh;
    std::uint32_t offsetLow;
    std::size_t bytes;
    std::size_t length;  // 0: no view
  };
  const Case cases[] = {
      {"the first part", 0, 0, 100, 100},        {"all of it, by its length", 0, 0, 65536, 65536},
      {"one byte past its end", 0, 0, 65537, 0}, {"from a page into it", 0, 4096, 0, 0},
      {"from past 4 GiB", 1, 0, 0, 0},
  };
  const Owned segment = openSegment();
  ASSERT_NE(segment, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MappedView view =
        host().MapViewOfFile(segment.get(), FileMapAllAccess, c.offsetHigh, c.offsetLow, c.bytes);
    EXPECT_EQ(view.base != nullptr, c.length != 0);
    EXPECT_EQ(view.length, c.length);
    if (view.base != nullptr) {
      EXPECT_TRUE(host().UnmapViewOfFile(view.base));
    }
  }
}

TEST(HostPosixClock, GetTickCountReadsTheMonotonicClockInMilliseconds) {
  const std::uint64_t before = monotonicNanoseconds() / 1'000'000;
  const std::uint32_t tick = host().GetTickCount();
  const std::uint64_t after = monotonicNanoseconds() / 1'000'000;
  // Between the two readings, in the low 32 bits where it wraps.
  EXPECT_LE(static_cast<std::uint32_t>(tick - static_cast<std::uint32_t>(before)),
            static_cast<std::uint32_t>(after - before));
}

TEST(HostPosixClock, SleepLastsAtLeastWhatItIsAsked) {
  // Only the lower bound, which a busy machine can only make easier to meet.
  const std::uint64_t before = monotonicNanoseconds();
  host().Sleep(25);
  EXPECT_GE(monotonicNanoseconds() - before, 25'000'000u);
}

// Sets the process's umask for a scope.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : previous_(umask(mask)) {}
  ~ScopedUmask() { umask(previous_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t previous_;
};

class PlayerObjectsPosixTest : public PlayerNamesTest {};

TEST_F(PlayerObjectsPosixTest, BothObjectsArePrivateFullAndReadyWhateverTheUmask) {
  // 0277 would take the owner's write bit off an object made with mode 0600 alone; 0 would
  // leave an object made with a wider mode open to others.
  for (const mode_t mask : {mode_t{0}, mode_t{0277}}) {
    SCOPED_TRACE(mask);
    objects.reset();
    {
      const ScopedUmask scoped(mask);
      objects = PlayerObjects::create(70000);
    }
    ASSERT_NE(objects, nullptr);

    struct stat lockInfo {};
    struct stat segmentInfo {};
    ASSERT_EQ(stat(LockFile.c_str(), &lockInfo), 0);
    ASSERT_EQ(stat(SegmentFile.c_str(), &segmentInfo), 0);
    EXPECT_EQ(lockInfo.st_mode & 07777u, 0600u);
    EXPECT_EQ(segmentInfo.st_mode & 07777u, 0600u);
    EXPECT_EQ(lockInfo.st_uid, geteuid());
    EXPECT_EQ(segmentInfo.st_uid, geteuid());
    EXPECT_EQ(lockInfo.st_size, 4096);
    EXPECT_EQ(segmentInfo.st_size, 70000);

    const Owned segment = openSegment();
    const MappedView view = mapWhole(segment);
    ASSERT_NE(view.base, nullptr);
    EXPECT_TRUE(allZero(view));
    EXPECT_TRUE(host().UnmapViewOfFile(view.base));

    // A recursive mutex, initialised: a normal one would time out on the second wait.
    const Owned lock = openLock();
    EXPECT_EQ(wait(lock, LockWaitMs), WaitObject0);
    EXPECT_EQ(wait(lock, 0), WaitObject0);
    EXPECT_TRUE(release(lock));
    EXPECT_TRUE(release(lock));
  }
  EXPECT_TRUE(noTemporariesLeft());
}

TEST_F(PlayerObjectsPosixTest, ALockFoundIsReadyAndItsSegmentIsThereAlready) {
  // A participant that opens the lock the moment its name appears must find a finished one, and
  // the segment in place. Repeated, to give a half-made object many chances to be seen.
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    objects.reset();
    Child watcher([](Child& self) {
      if (!self.send(0)) return 10;
      const std::uint64_t giveUp = monotonicNanoseconds() + 10'000'000'000u;  // a hang guard
      struct stat info {};
      while (stat(LockFile.c_str(), &info) != 0) {
        if (monotonicNanoseconds() > giveUp) return 9;
      }
      if (info.st_size != 4096) return 1;
      const Owned lock = openLock();
      if (lock == nullptr) return 2;
      if (openSegment() == nullptr) return 3;
      if (wait(lock, 0) != WaitObject0) return 4;
      if (wait(lock, 0) != WaitObject0) return 5;
      return 0;
    });
    ASSERT_EQ(watcher.receive(), 0u);  // watching
    objects = PlayerObjects::create();
    ASSERT_NE(objects, nullptr);
    EXPECT_EQ(watcher.exitStatus(), 0);
  }
}

TEST_F(PlayerObjectsPosixTest, ReplacesWhatAKilledPlayerLeftWithoutTruncatingItsViews) {
  objects.reset();
  // A player killed while holding its lock, its segment written all over.
  Child killed([](Child&) {
    const std::unique_ptr<PlayerObjects> left = PlayerObjects::create(70000);
    if (left == nullptr) return 1;
    const Owned lock = openLock();
    if (wait(lock, LockWaitMs) != WaitObject0) return 2;
    const Owned segment = openSegment();
    const MappedView view = mapWhole(segment);
    if (view.base == nullptr) return 3;
    std::memset(view.base, 0xAB, view.length);
    _exit(0);
  });
  ASSERT_EQ(killed.exitStatus(), 0);
  // A bridge still has the leftover segment mapped.
  const Owned leftSegment = openSegment();
  const MappedView leftView = mapWhole(leftSegment);
  ASSERT_NE(leftView.base, nullptr);
  ASSERT_EQ(leftView.length, 70000u);

  objects = PlayerObjects::create();
  ASSERT_NE(objects, nullptr);

  const Owned lock = openLock();
  EXPECT_EQ(wait(lock, LockWaitMs), WaitObject0);  // a new lock, not the abandoned one
  EXPECT_TRUE(release(lock));
  const Owned segment = openSegment();
  const MappedView view = mapWhole(segment);
  ASSERT_NE(view.base, nullptr);
  EXPECT_EQ(view.length, participant::PlayerSegmentLength);
  EXPECT_TRUE(allZero(view));
  EXPECT_TRUE(host().UnmapViewOfFile(view.base));

  // The leftover was replaced, not cut short or wiped under the bridge: its view still reads
  // what it held, up to its end.
  EXPECT_EQ(leftView.base[leftView.length - 1], 0xAB);
  EXPECT_TRUE(host().UnmapViewOfFile(leftView.base));
  EXPECT_TRUE(noTemporariesLeft());
}

// A player replacing leftovers takes their lock first, renames its own objects over them while
// it holds it, the segment before the lock, and gives the old lock back only then. So while a
// participant holds the old lock, the names stay as they are; the lock's name is never free;
// and the new lock never stands beside the old segment.
TEST_F(PlayerObjectsPosixTest, ReplacesLeftoversUnderTheirOwnLockSegmentFirst) {
  const auto identityOf = [](const std::string& file) {
    struct stat info {};
    if (stat(file.c_str(), &info) != 0) return ObjectIdentity{};
    return ObjectIdentity{static_cast<std::uint64_t>(info.st_dev),
                          static_cast<std::uint64_t>(info.st_ino)};
  };
  const ObjectIdentity oldLock = identityOf(LockFile);
  const ObjectIdentity oldSegment = identityOf(SegmentFile);
  const Owned held = openLock();
  ASSERT_EQ(wait(held, LockWaitMs), WaitObject0);

  std::atomic<bool> done{false};
  std::atomic<int> lockMissing{0};
  std::atomic<int> newLockOldSegment{0};
  std::thread watcher([&] {
    while (!done) {
      // The lock first: the segment is renamed before the lock, so a new lock seen here means
      // the segment was new already. Looking at the segment first would see the old one, then
      // the new lock of a replacement that went on in between, and blame the player for it.
      const ObjectIdentity lock = identityOf(LockFile);
      const ObjectIdentity segment = identityOf(SegmentFile);
      if (lock == ObjectIdentity{}) ++lockMissing;
      if (lock != oldLock && lock != ObjectIdentity{} && segment == oldSegment) {
        ++newLockOldSegment;
      }
    }
  });
  std::unique_ptr<PlayerObjects> replacing;
  std::thread player([&] { replacing = PlayerObjects::create(); });
  host().Sleep(300);
  EXPECT_EQ(identityOf(LockFile), oldLock) << "the lock was replaced while another held it";
  EXPECT_EQ(identityOf(SegmentFile), oldSegment) << "the segment was replaced under its lock";
  EXPECT_TRUE(release(held));
  player.join();
  done = true;
  watcher.join();
  ASSERT_NE(replacing, nullptr);
  EXPECT_NE(identityOf(LockFile), oldLock);
  EXPECT_NE(identityOf(SegmentFile), oldSegment);
  EXPECT_EQ(lockMissing, 0) << "a moment without a lock";
  EXPECT_EQ(newLockOldSegment, 0) << "the new lock beside the old segment";
  EXPECT_TRUE(noTemporariesLeft());
  objects = std::move(replacing);
}

TEST_F(PlayerObjectsPosixTest, RemoveSegmentTakesTheSegmentOnly) {
  objects->removeSegment();
  EXPECT_FALSE(exists(SegmentFile));
  EXPECT_EQ(openSegment(), nullptr);
  const Owned lock = openLock();
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(wait(lock, LockWaitMs), WaitObject0);
  EXPECT_TRUE(release(lock));

  objects.reset();
  EXPECT_FALSE(exists(LockFile));
}

TEST_F(PlayerObjectsPosixTest, GoingRemovesBothUnlessAnotherPlayerReplacedThem) {
  objects.reset();
  EXPECT_FALSE(exists(LockFile));
  EXPECT_FALSE(exists(SegmentFile));

  std::unique_ptr<PlayerObjects> first = PlayerObjects::create();
  objects = PlayerObjects::create();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(objects, nullptr);
  first.reset();
  EXPECT_TRUE(exists(LockFile));
  EXPECT_TRUE(exists(SegmentFile));

  objects.reset();
  EXPECT_FALSE(exists(LockFile));
  EXPECT_FALSE(exists(SegmentFile));
}

TEST_F(PlayerObjectsPosixTest, AnObjectTheSystemRefusesLeavesNothingBehind) {
  objects.reset();
  // The file size limit makes ftruncate fail, once for the segment and once for the lock,
  // whose 4096 bytes come after a segment that was made.
  struct Case {
    const char* what;
    rlim_t sizeLimit;
    std::size_t segmentLength;
  };
  for (const Case& c : {Case{"the segment", 65536, 65537}, Case{"the lock", 2048, 1024}}) {
    SCOPED_TRACE(c.what);
    Child player([&c](Child&) {
      const rlimit limit{c.sizeLimit, c.sizeLimit};
      if (signal(SIGXFSZ, SIG_IGN) == SIG_ERR || setrlimit(RLIMIT_FSIZE, &limit) != 0) return 1;
      return PlayerObjects::create(c.segmentLength) == nullptr ? 0 : 2;
    });
    EXPECT_EQ(player.exitStatus(), 0);
    EXPECT_FALSE(exists(LockFile));
    EXPECT_FALSE(exists(SegmentFile));
    EXPECT_TRUE(noTemporariesLeft());
  }
}

TEST_F(PlayerObjectsPosixTest, ALengthNoObjectCanHaveIsRefusedAndDisturbsNothing) {
  EXPECT_EQ(PlayerObjects::create(SIZE_MAX), nullptr);
  EXPECT_NE(openLock(), nullptr);
  EXPECT_NE(openSegment(), nullptr);
  EXPECT_TRUE(noTemporariesLeft());
}

// The one bridge's mark: /dev/shm/vantrel-bridge-UID, locked for the holder's life and holding
// its process ID.
const std::string BridgeMark = "/dev/shm/vantrel-bridge-" + std::to_string(geteuid());

long markedProcess() {
  const int fd = open(BridgeMark.c_str(), O_RDONLY);
  if (fd < 0) return -1;
  char text[24] = {};
  const ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  return got > 0 ? std::strtol(text, nullptr, 10) : 0;
}

TEST(BridgePresence, ASecondBridgeIsRefusedNamingTheFirstUntilItEnds) {
  BridgeClaim first = claimBridgePresence();
  ASSERT_NE(first.presence, nullptr) << first.problem;
  EXPECT_FALSE(first.refused);
  EXPECT_EQ(markedProcess(), getpid());

  // Another process, as a second bridge is.
  Child second([](Child& self) {
    const BridgeClaim claim = claimBridgePresence();
    const bool sent =
        self.send(claim.refused ? static_cast<std::uint32_t>(claim.runningBridge) : Child::Nothing);
    return sent && claim.presence == nullptr ? 0 : 1;
  });
  EXPECT_EQ(second.receive(), static_cast<std::uint32_t>(getpid()));
  EXPECT_EQ(second.exitStatus(), 0);
  EXPECT_EQ(bridgeRunningAlready(getpid()),
            "a bridge is running already (process " + std::to_string(getpid()) + ")");

  // Given up, the mark goes, and the next bridge claims it.
  first.presence.reset();
  EXPECT_FALSE(exists(BridgeMark));
  const BridgeClaim next = claimBridgePresence();
  EXPECT_NE(next.presence, nullptr) << next.problem;
}

TEST(BridgePresence, WhatAKilledBridgeLeftIsNoObstacle) {
  Child killed([](Child& self) -> int {
    const BridgeClaim claim = claimBridgePresence();
    self.send(claim.presence ? static_cast<std::uint32_t>(getpid()) : 0);
    self.receive();  // until the parent has looked: then it dies holding the mark
    _exit(0);
  });
  const std::uint32_t holder = killed.receive();
  ASSERT_NE(holder, 0u);
  const BridgeClaim whileItRuns = claimBridgePresence();
  EXPECT_TRUE(whileItRuns.refused);
  EXPECT_EQ(whileItRuns.runningBridge, static_cast<long>(holder));
  killed.send(1);
  EXPECT_EQ(killed.exitStatus(), 0);

  // Its file stays, unlocked, with its ID in it; the next bridge takes it over.
  EXPECT_EQ(markedProcess(), static_cast<long>(holder));
  const BridgeClaim next = claimBridgePresence();
  ASSERT_NE(next.presence, nullptr) << next.problem;
  EXPECT_EQ(markedProcess(), getpid());
}

// A mark under a name of the test's own, as the stand-in player's presence is looked at: a look
// sees it held exactly while a holder lives, whether that is another process or this one, and
// not once a killed holder left only its unlocked file.
TEST(ProcessMark, ALookSeesItHeldExactlyWhileAHolderLives) {
  const std::string name = "/vantrel-test-mark";
  EXPECT_FALSE(processMarkHeld(name)) << "no mark yet";

  Child killed([&name](Child& self) -> int {
    const MarkClaim claim = claimProcessMark(name, ExistingMark::WaitForItToGo);
    self.send(claim.mark ? static_cast<std::uint32_t>(getpid()) : 0);
    self.receive();  // until the parent has looked: then it dies holding the mark
    _exit(0);
  });
  const std::uint32_t holder = killed.receive();
  ASSERT_NE(holder, 0u);
  EXPECT_TRUE(processMarkHeld(name));
  const MarkClaim refused = claimProcessMark(name, ExistingMark::WaitForItToGo);
  EXPECT_TRUE(refused.held);
  EXPECT_EQ(refused.mark, nullptr);
  EXPECT_EQ(refused.holder, static_cast<long>(holder));
  killed.send(1);
  EXPECT_EQ(killed.exitStatus(), 0);
  EXPECT_TRUE(exists("/dev/shm" + name));
  EXPECT_FALSE(processMarkHeld(name)) << "a killed holder's file is no holder";

  MarkClaim mine = claimProcessMark(name, ExistingMark::WaitForItToGo);
  ASSERT_NE(mine.mark, nullptr) << mine.problem;
  EXPECT_TRUE(processMarkHeld(name));
  mine.mark.reset();
  EXPECT_FALSE(exists("/dev/shm" + name));
  EXPECT_FALSE(processMarkHeld(name));
}

// Everything a file under a name shows: a claim that touched it would change one of these.
struct FileState {
  bool there = false;
  struct stat info {};
  std::string bytes;  // a regular file's content
};

FileState stateOf(const std::string& file) {
  FileState state;
  state.there = lstat(file.c_str(), &state.info) == 0;
  if (state.there && S_ISREG(state.info.st_mode)) {
    const int fd = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    char buffer[256];
    for (ssize_t got = 0; fd >= 0 && (got = read(fd, buffer, sizeof buffer)) > 0;) {
      state.bytes.append(buffer, static_cast<std::size_t>(got));
    }
    if (fd >= 0) close(fd);
  }
  return state;
}

void expectSame(const FileState& before, const FileState& after, const std::string& file) {
  SCOPED_TRACE(file);
  ASSERT_EQ(before.there, after.there);
  if (!before.there) return;
  EXPECT_EQ(before.info.st_ino, after.info.st_ino);
  EXPECT_EQ(before.info.st_mode, after.info.st_mode);
  EXPECT_EQ(before.info.st_uid, after.info.st_uid);
  EXPECT_EQ(before.info.st_nlink, after.info.st_nlink);
  EXPECT_EQ(before.info.st_size, after.info.st_size);
  EXPECT_EQ(before.bytes, after.bytes);
}

bool writeFile(const std::string& file, const std::string& bytes, mode_t mode) {
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  return fchmod(fd, mode) == 0 && close(fd) == 0 && written;
}

// What may stand under a mark's name without being this user's mark, as anyone who may write
// /dev/shm can leave it there. A claim leaves it and whatever it leads to exactly as they were,
// holds nothing and says what it found; the same whether the claimant may open the file or not
// (another user's file writable by all, or one of its own).
TEST(ProcessMark, WhatIsNotThisUsersOwnFileIsLeftAsItWas) {
  const std::string name = "/vantrel-test-mark";
  const std::string path = "/dev/shm" + name;
  const std::string other = "/dev/shm/vantrel-test-other";
  constexpr uid_t AnotherUser = 4242;
  struct Case {
    const char* what;
    bool needsRoot;              // to give a file to another user
    std::function<bool()> make;  // makes what stands under the name
    const char* says;            // what the claim says of it
  };
  const Case cases[] = {
      {"another user's, writable by all, locked", true,
       [&] {
         return writeFile(path, "4242\n", 0666) &&
                chown(path.c_str(), AnotherUser, AnotherUser) == 0;
       },
       "is not this user's own file (it belongs to user 4242)"},
      {"another user's, its owner's alone", true,
       [&] { return writeFile(path, "4242\n", 0600) && chown(path.c_str(), AnotherUser, 0) == 0; },
       "is not this user's own file (it belongs to user 4242)"},
      {"a hard link to another file", false,
       [&] {
         return writeFile(other, "keep me\n", 0600) && link(other.c_str(), path.c_str()) == 0;
       },
       "has 2 links: another name stands for the same file"},
      {"a symbolic link", false,
       [&] {
         return writeFile(other, "keep me\n", 0600) && symlink(other.c_str(), path.c_str()) == 0;
       },
       "is a symbolic link, not this user's own file"},
      {"a FIFO", false, [&] { return mkfifo(path.c_str(), 0600) == 0; }, "is not a regular file"},
      {"its own, writable by all", false, [&] { return writeFile(path, "", 0666); },
       "may be written by other users (mode 0666)"},
      {"its own, writable by its group", false, [&] { return writeFile(path, "17\n", 0620); },
       "may be written by other users (mode 0620)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unlink(path.c_str());
    unlink(other.c_str());
    if (c.needsRoot && geteuid() != 0) continue;  // run as root in CI
    ASSERT_TRUE(c.make()) << strerror(errno);
    // A lock held elsewhere on what is there, as a squatter's process holds it.
    const int squatter = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (squatter >= 0) flock(squatter, LOCK_EX | LOCK_NB);
    const FileState before = stateOf(path);
    const FileState otherBefore = stateOf(other);

    for (const ExistingMark existing :
         {ExistingMark::RunningHolderRefuses, ExistingMark::WaitForItToGo}) {
      const MarkClaim claim = claimProcessMark(name, existing);
      EXPECT_EQ(claim.mark, nullptr);
      EXPECT_FALSE(claim.held) << "nobody of this user holds it";
      EXPECT_TRUE(claim.notOwn);
      EXPECT_EQ(claim.problem, path + " " + c.says);
      EXPECT_EQ(claim.owner, c.needsRoot ? static_cast<long>(AnotherUser) : -1);
    }
    expectSame(before, stateOf(path), path);
    expectSame(otherBefore, stateOf(other), other);
    if (squatter >= 0) close(squatter);
  }
  unlink(path.c_str());
  unlink(other.c_str());
}

// A mark this process makes is its owner's alone, and writable by its owner, whatever the
// umask (0277 would leave it read-only, so that this user's next claimant could not open it to
// see it held); one of its own left by a killed holder (its owner's, one link, mode 0600, 0644,
// or 0400 as a umask left it) is taken over and given the same mode.
TEST(ProcessMark, AMarkMadeOrTakenOverIsThisUsersAlone) {
  const std::string name = "/vantrel-test-mark";
  const std::string path = "/dev/shm" + name;
  for (const mode_t mask : {mode_t{0}, mode_t{0277}}) {
    SCOPED_TRACE(mask);
    unlink(path.c_str());
    const ScopedUmask scoped(mask);
    const MarkClaim made = claimProcessMark(name, ExistingMark::RunningHolderRefuses);
    ASSERT_NE(made.mark, nullptr) << made.problem;
    const FileState state = stateOf(path);
    EXPECT_EQ(state.info.st_mode & 07777u, 0600u);
    EXPECT_EQ(state.bytes, std::to_string(getpid()) + "\n");
  }
  for (const mode_t left : {mode_t{0644}, mode_t{0400}}) {
    SCOPED_TRACE(left);
    ASSERT_TRUE(writeFile(path, "4242\n", left));
    const MarkClaim taken = claimProcessMark(name, ExistingMark::RunningHolderRefuses);
    ASSERT_NE(taken.mark, nullptr) << taken.problem;
    const FileState state = stateOf(path);
    EXPECT_EQ(state.info.st_mode & 07777u, 0600u);
    EXPECT_EQ(state.bytes, std::to_string(getpid()) + "\n");
  }
}

// A look at a name under which no mark can be held: a FIFO would block a plain open for
// ever, a link is no one's mark.
TEST(ProcessMark, ALookAtAFifoOrALinkSaysNotHeldAndDoesNotBlock) {
  const std::string name = "/vantrel-test-mark";
  const std::string path = "/dev/shm" + name;
  unlink(path.c_str());
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  EXPECT_FALSE(processMarkHeld(name));
  unlink(path.c_str());
  ASSERT_EQ(symlink("/dev/shm/vantrel-test-other", path.c_str()), 0);
  EXPECT_FALSE(processMarkHeld(name));
  unlink(path.c_str());
}

// What a killed player of another user left is not this player's to replace, also for root:
// neither object changes, whichever of the two is the other user's, and the reason names it.
TEST_F(PlayerObjectsPosixTest, AnotherUsersLeftoversAreNeitherRemovedNorReplaced) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give an object to another user";
  objects.reset();
  for (const std::string& object : {LockObject, SegmentObject}) {
    SCOPED_TRACE(object);
    removeObjects();
    ASSERT_TRUE(makeObject(LockObject, 4096));
    ASSERT_TRUE(makeObject(SegmentObject, 65536));
    ASSERT_TRUE(giveToUser(object, 4242));
    const FileState lockBefore = stateOf(LockFile);
    const FileState segmentBefore = stateOf(SegmentFile);
    std::string why;
    EXPECT_EQ(PlayerObjects::create(participant::PlayerSegmentLength, &why), nullptr);
    EXPECT_EQ(why, "/dev/shm" + object + " belongs to another user (user 4242); not replacing it");
    expectSame(lockBefore, stateOf(LockFile), LockFile);
    expectSame(segmentBefore, stateOf(SegmentFile), SegmentFile);
    EXPECT_TRUE(noTemporariesLeft());
  }
}

}  // namespace
}  // namespace vantrel::testing
