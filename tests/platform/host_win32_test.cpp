// The Win32 host objects against the real kernel objects (under Wine when cross-built), and the
// player's objects that the other programs meet them through.
//
// Tests that need no fixed name use names unique to the process and the test, so that they run
// in parallel with anything. The Win32PlayerObjects tests use the player's fixed names; CTest
// runs them under a resource lock.
//
// The program has its own main, so that it can double as the helper process of two tests:
// started with --own-lock-and-exit=NAME it takes the named lock and ends without releasing it;
// started with --print-and-wait=NAME it prints as the bridge does and waits to be let go; started
// with --write-without-output it writes to a standard output that it does not have; started
// with --make-object=KIND:NAME it makes an object of that kind under the name and keeps it until
// it is ended.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which they build on.
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <utility>

#include "channel/settings.h"
#include "platform/bridge_presence.h"
#include "platform/console.h"
#include "platform/foreign_object.h"
#include "platform/host_objects.h"
#include "platform/lock_ownership.h"
#include "platform/name_mark.h"
#include "platform/player_objects.h"
#include "platform/process_mark.h"
#include "platform/stop_request.h"
#include "platform/system_error_text.h"
#include "tests/support/case_trace.h"

namespace vantrel::testing {
namespace {

constexpr char OwnLockAndExitSwitch[] = "--own-lock-and-exit=";
constexpr char PrintAndWaitSwitch[] = "--print-and-wait=";
constexpr char WriteWithoutOutputSwitch[] = "--write-without-output";
constexpr char MakeObjectSwitch[] = "--make-object=";

// A helper's exit status.
constexpr DWORD HelperSucceeded = 0;
constexpr DWORD HelperFoundNoObject = 2;
constexpr DWORD HelperWaitFailed = 3;
constexpr DWORD HelperKilled = 4;
constexpr DWORD HelperWriteSucceeded = 5;
constexpr DWORD HelperNoFailureSeen = 6;
constexpr DWORD HelperAskedToEnd = 7;
constexpr DWORD HelperOwnerRefused = 8;

HostObjects& host() { return platformHostObjects(); }

std::string uniqueName(const char* what) {
  static int counter = 0;
  return "vantrel-test-" + std::to_string(::GetCurrentProcessId()) + "-" + what + "-" +
         std::to_string(++counter);
}

// Closes a handle when the test ends, also when an assertion ends it early. release() hands
// the handle over to a test that checks the result of closing it.
class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE handle = nullptr) : handle_(handle) {}
  ~ScopedHandle() {
    if (handle_ != nullptr) ::CloseHandle(handle_);
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;

  HANDLE get() const { return handle_; }
  HANDLE release() { return std::exchange(handle_, nullptr); }
  void reset(HANDLE handle) {
    if (handle_ != nullptr) ::CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_;
};

class ScopedView {
 public:
  explicit ScopedView(MappedView view) : view_(view) {}
  ~ScopedView() {
    if (view_.base != nullptr) ::UnmapViewOfFile(view_.base);
  }
  ScopedView(const ScopedView&) = delete;
  ScopedView& operator=(const ScopedView&) = delete;

  const MappedView& get() const { return view_; }
  std::uint8_t* release() { return std::exchange(view_.base, nullptr); }

 private:
  MappedView view_;
};

// Runs body on a thread of its own and returns its result: ownership of a mutex is per thread.
template <typename Body>
auto onAnotherThread(Body body) {
  decltype(body()) result{};
  std::thread thread([&] { result = body(); });
  thread.join();
  return result;
}

// What another thread sees of the lock right now: WaitObject0 (and then it ended owning it,
// abandoning it) or WaitTimeout (someone owns it).
std::uint32_t waitFromAnotherThread(Handle lock) {
  return onAnotherThread([lock] { return host().WaitForSingleObject(lock, 0); });
}

TEST(Win32HostObjects, MissingObjectsGiveNoneAndEveryCallOnNoneFails) {
  const std::string name = uniqueName("absent");
  EXPECT_EQ(host().OpenMutexA(MutexAllAccess, /*inheritHandle=*/false, name.c_str()), nullptr);
  EXPECT_EQ(host().GetLastError(), ErrorFileNotFound);
  EXPECT_EQ(host().OpenFileMappingA(FileMapAllAccess, /*inheritHandle=*/false, name.c_str()),
            nullptr);
  EXPECT_EQ(host().GetLastError(), ErrorFileNotFound);
  EXPECT_EQ(host().WaitForSingleObject(nullptr, 0), WaitFailed);
  EXPECT_FALSE(host().ReleaseMutex(nullptr));
  EXPECT_FALSE(host().CloseHandle(nullptr));
  const MappedView view = host().MapViewOfFile(nullptr, FileMapAllAccess, 0, 0, 0);
  EXPECT_EQ(view.base, nullptr);
  EXPECT_EQ(view.length, 0u);
  EXPECT_FALSE(host().UnmapViewOfFile(nullptr));
}

TEST(Win32HostObjects, TheLockAndTheSegmentAreFoundOnlyUnderTheirOwnKind) {
  // Mutexes and mappings share one namespace of names; opening a name as the wrong kind of
  // object finds nothing.
  const std::string lockName = uniqueName("lock");
  const std::string segmentName = uniqueName("segment");
  const ScopedHandle lock(::CreateMutexA(nullptr, /*bInitialOwner=*/FALSE, lockName.c_str()));
  const ScopedHandle segment(::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                                  /*dwMaximumSizeHigh=*/0,
                                                  /*dwMaximumSizeLow=*/4096, segmentName.c_str()));
  ASSERT_NE(lock.get(), nullptr);
  ASSERT_NE(segment.get(), nullptr);
  EXPECT_EQ(host().OpenMutexA(MutexAllAccess, false, segmentName.c_str()), nullptr);
  EXPECT_EQ(host().OpenFileMappingA(FileMapAllAccess, false, lockName.c_str()), nullptr);
}

// Objects whose security grants nobody anything (an empty access list) stand in for another
// user's: they exist, and opening them is denied, which GetLastError tells from absence.
TEST(Win32HostObjects, AnObjectThisUserMayNotOpenIsDeniedNotMissing) {
  SECURITY_DESCRIPTOR descriptor;
  ASSERT_TRUE(::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
  ACL acl;
  ASSERT_TRUE(::InitializeAcl(&acl, sizeof acl, ACL_REVISION));
  ASSERT_TRUE(::SetSecurityDescriptorDacl(&descriptor, TRUE, &acl, FALSE));
  SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
  const std::string lockName = uniqueName("denied-lock");
  const std::string segmentName = uniqueName("denied-segment");
  const ScopedHandle lock(::CreateMutexA(&attributes, FALSE, lockName.c_str()));
  const ScopedHandle segment(::CreateFileMappingA(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE,
                                                  0, 4096, segmentName.c_str()));
  ASSERT_NE(lock.get(), nullptr);
  ASSERT_NE(segment.get(), nullptr);
  EXPECT_EQ(host().OpenMutexA(MutexAllAccess, false, lockName.c_str()), nullptr);
  EXPECT_EQ(host().GetLastError(), ErrorAccessDenied);
  EXPECT_EQ(host().OpenFileMappingA(FileMapAllAccess, false, segmentName.c_str()), nullptr);
  EXPECT_EQ(host().GetLastError(), ErrorAccessDenied);
}

// A lock as the player makes it, and the bridge's handle to it.
class Win32Lock : public ::testing::Test {
 protected:
  void SetUp() override {
    player_.reset(::CreateMutexA(nullptr, /*bInitialOwner=*/FALSE, name_.c_str()));
    ASSERT_NE(player_.get(), nullptr);
    lock_.reset(host().OpenMutexA(MutexAllAccess, /*inheritHandle=*/false, name_.c_str()));
    ASSERT_NE(lock_.get(), nullptr);
  }

  const std::string name_ = uniqueName("lock");
  ScopedHandle player_;
  ScopedHandle lock_;
};

TEST_F(Win32Lock, AnOwnerWaitsAgainAtOnceAndReleasesOncePerWait) {
  EXPECT_EQ(host().WaitForSingleObject(lock_.get(), LockWaitMs), WaitObject0);
  EXPECT_EQ(host().WaitForSingleObject(lock_.get(), 0), WaitObject0);
  EXPECT_EQ(waitFromAnotherThread(lock_.get()), WaitTimeout);
  EXPECT_TRUE(host().ReleaseMutex(lock_.get()));
  EXPECT_EQ(waitFromAnotherThread(lock_.get()), WaitTimeout) << "one level is still owned";
  EXPECT_TRUE(host().ReleaseMutex(lock_.get()));
  EXPECT_FALSE(host().ReleaseMutex(lock_.get())) << "a third release, with nothing owned";
  EXPECT_TRUE(host().CloseHandle(lock_.release()));
}

TEST_F(Win32Lock, AWaitTimesOutWhileAnotherThreadOwnsTheLockAndSucceedsOnceItIsReleased) {
  std::promise<void> owned;
  std::promise<void> letGo;
  std::uint32_t ownerWait = WaitFailed;
  bool ownerReleased = false;
  std::thread owner([&] {
    ownerWait = host().WaitForSingleObject(lock_.get(), 0);
    owned.set_value();
    letGo.get_future().wait();
    ownerReleased = host().ReleaseMutex(lock_.get());
  });
  owned.get_future().wait();
  const std::uint32_t whileOwned = host().WaitForSingleObject(lock_.get(), 50);
  letGo.set_value();
  owner.join();

  EXPECT_EQ(ownerWait, WaitObject0);
  EXPECT_EQ(whileOwned, WaitTimeout);
  EXPECT_TRUE(ownerReleased);
  EXPECT_EQ(host().WaitForSingleObject(lock_.get(), LockWaitMs), WaitObject0);
  EXPECT_TRUE(host().ReleaseMutex(lock_.get()));
}

TEST_F(Win32Lock, OnlyTheOwningThreadCanRelease) {
  ASSERT_EQ(host().WaitForSingleObject(lock_.get(), 0), WaitObject0);
  EXPECT_FALSE(onAnotherThread([this] { return host().ReleaseMutex(lock_.get()); }));
  EXPECT_EQ(waitFromAnotherThread(lock_.get()), WaitTimeout) << "the failed release let go";
  EXPECT_TRUE(host().ReleaseMutex(lock_.get()));
}

void CALLBACK doNothing(ULONG_PTR) {}

// An APC is how a request to end reaches the bridge's wait for the lock: it ends an alertable
// wait with WAIT_IO_COMPLETION, owning nothing, long before the wait's time; a wait that is not
// alertable leaves it queued and goes on to its time-out, and the next alertable wait then ends
// at once.
TEST_F(Win32Lock, AnApcCutsAnAlertableWaitShortAndNoOtherWait) {
  std::promise<void> owned;
  std::promise<void> letGo;
  std::thread owner([&] {
    static_cast<void>(host().WaitForSingleObject(lock_.get(), 0));
    owned.set_value();
    letGo.get_future().wait();
    static_cast<void>(host().ReleaseMutex(lock_.get()));
  });
  owned.get_future().wait();
  const ScopedHandle self(::OpenThread(THREAD_SET_CONTEXT, FALSE, ::GetCurrentThreadId()));
  ASSERT_NE(self.get(), nullptr);

  std::thread requester([&] {
    ::Sleep(100);
    ::QueueUserAPC(doNothing, self.get(), 0);
  });
  const ULONGLONG start = ::GetTickCount64();
  const std::uint32_t cut = host().WaitForSingleObjectEx(lock_.get(), LockWaitMs, true);
  const ULONGLONG waited = ::GetTickCount64() - start;
  requester.join();
  EXPECT_EQ(cut, WaitIoCompletion);
  EXPECT_LT(waited, LockWaitMs / 2) << "the wait ran on towards its time-out";
  EXPECT_FALSE(host().ReleaseMutex(lock_.get())) << "a wait cut short owns nothing";

  ASSERT_NE(::QueueUserAPC(doNothing, self.get(), 0), 0u);
  EXPECT_EQ(host().WaitForSingleObjectEx(lock_.get(), 50, false), WaitTimeout);
  EXPECT_EQ(host().WaitForSingleObject(lock_.get(), 50), WaitTimeout);
  EXPECT_EQ(host().WaitForSingleObjectEx(lock_.get(), LockWaitMs, true), WaitIoCompletion);
  letGo.set_value();
  owner.join();
  EXPECT_EQ(host().WaitForSingleObjectEx(lock_.get(), LockWaitMs, true), WaitObject0);
  EXPECT_TRUE(host().ReleaseMutex(lock_.get()));
}

// Windows tells no identity of a mutex: the cycle then knows a new player only by the lock's
// absence, which on Windows always comes between two players.
TEST_F(Win32Lock, AMutexTellsNoIdentity) {
  ObjectIdentity identity;
  EXPECT_FALSE(host().GetFileInformationByHandle(lock_.get(), identity));
  EXPECT_FALSE(host().GetFileInformationByHandle(nullptr, identity));
}

// The console handler may end the process only while it neither owns the lock nor waits for
// it, and once it may, no wait begins any more. In a process of its own (a death test), as it
// shuts every later wait of that process out; each step that goes wrong ends it with its own
// status.
TEST_F(Win32Lock, TheProcessMayBeEndedOnlyWhileItNeitherOwnsNorWaitsForTheLock) {
  const Handle lock = lock_.get();
  EXPECT_EXIT(
      {
        if (host().WaitForSingleObject(lock, 0) != WaitObject0) ::ExitProcess(2);
        if (lock_ownership::shutOut()) ::ExitProcess(3);  // owned
        std::promise<void> acquired;
        std::promise<void> letGo;
        std::thread waiter([&] {
          if (host().WaitForSingleObject(lock, LockWaitMs) != WaitObject0) ::ExitProcess(4);
          acquired.set_value();
          letGo.get_future().wait();
          if (!host().ReleaseMutex(lock)) ::ExitProcess(5);
        });
        ::Sleep(100);
        if (lock_ownership::shutOut()) ::ExitProcess(6);  // owned, and waited for
        if (!host().ReleaseMutex(lock)) ::ExitProcess(7);
        acquired.get_future().wait();
        if (lock_ownership::shutOut()) ::ExitProcess(8);  // owned by the other thread
        letGo.set_value();
        waiter.join();
        if (!lock_ownership::shutOut()) ::ExitProcess(9);  // neither owned nor waited for
        std::thread late([lock] {
          static_cast<void>(host().WaitForSingleObject(lock, 0));
          ::ExitProcess(10);  // a wait began after all
        });
        late.detach();
        ::Sleep(300);
        ::ExitProcess(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// This program started again as a helper, with a switch and its argument. Ended by force if
// the test ends first, so that no helper outlives a failed test.
class HelperProcess {
 public:
  // With an output (an inheritable handle), that is the helper's standard output; with
  // noOutput, it has none at all.
  HelperProcess(const char* helperSwitch, const std::string& argument, HANDLE output = nullptr,
                bool noOutput = false) {
    char program[MAX_PATH];
    const DWORD length = ::GetModuleFileNameA(nullptr, program, sizeof program);
    if (length == 0 || length == sizeof program) return;
    std::string commandLine = "\"" + std::string(program) + "\" " + helperSwitch + argument;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    if (output != nullptr || noOutput) {
      startup.dwFlags = STARTF_USESTDHANDLES;
      startup.hStdOutput = output;
    }
    PROCESS_INFORMATION process{};
    if (::CreateProcessA(program, commandLine.data(), /*lpProcessAttributes=*/nullptr,
                         /*lpThreadAttributes=*/nullptr,
                         /*bInheritHandles=*/output != nullptr ? TRUE : FALSE,
                         /*dwCreationFlags=*/0, /*lpEnvironment=*/nullptr,
                         /*lpCurrentDirectory=*/nullptr, &startup, &process)) {
      process_.reset(process.hProcess);
      ::CloseHandle(process.hThread);
    }
  }
  ~HelperProcess() {
    if (process_.get() != nullptr && ::WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
      ::TerminateProcess(process_.get(), HelperKilled);
    }
  }
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  HANDLE process() const { return process_.get(); }

  // Waits for the helper to end and returns its exit status; HelperKilled if it was not
  // started or did not end within a minute.
  DWORD exitStatus() {
    DWORD status = HelperKilled;
    if (process_.get() != nullptr &&
        ::WaitForSingleObject(process_.get(), 60'000) == WAIT_OBJECT_0) {
      ::GetExitCodeProcess(process_.get(), &status);
    }
    return status;
  }

 private:
  ScopedHandle process_;
};

enum class OwnerEnd { Thread, Process };

class Win32AbandonedLock : public Win32Lock, public ::testing::WithParamInterface<OwnerEnd> {};

TEST_P(Win32AbandonedLock, TheNextWaitIsAbandonedAndOwnsTheLockWhichThenWorksNormally) {
  if (GetParam() == OwnerEnd::Thread) {
    ASSERT_EQ(waitFromAnotherThread(lock_.get()), WaitObject0);
  } else {
    ASSERT_EQ(HelperProcess(OwnLockAndExitSwitch, name_).exitStatus(), HelperSucceeded);
  }
  EXPECT_EQ(host().WaitForSingleObject(lock_.get(), LockWaitMs), WaitAbandoned);
  EXPECT_EQ(waitFromAnotherThread(lock_.get()), WaitTimeout) << "the abandoned wait owns it";
  EXPECT_TRUE(host().ReleaseMutex(lock_.get()));
  EXPECT_EQ(host().WaitForSingleObject(lock_.get(), LockWaitMs), WaitObject0);
  EXPECT_TRUE(host().ReleaseMutex(lock_.get()));
}

INSTANTIATE_TEST_SUITE_P(OwnerEnds, Win32AbandonedLock,
                         ::testing::Values(OwnerEnd::Thread, OwnerEnd::Process),
                         [](const auto& test) {
                           return test.param == OwnerEnd::Thread ? "Thread" : "Process";
                         });

// The view's length is what VirtualQuery reports for the mapped region: the mapped part of the
// object, rounded up to whole pages.
struct ViewCase {
  const char* label;
  DWORD objectBytes;
  DWORD offsetLow;
  SIZE_T bytesToMap;
};

class Win32SegmentView : public ::testing::TestWithParam<ViewCase> {};

std::size_t roundedToPages(std::size_t bytes) {
  SYSTEM_INFO system{};
  ::GetSystemInfo(&system);
  const std::size_t page = system.dwPageSize;
  return (bytes + page - 1) / page * page;
}

TEST_P(Win32SegmentView, CoversTheMappedPagesAndSharesTheirBytes) {
  const ViewCase& c = GetParam();
  const std::string name = uniqueName("segment");
  const ScopedHandle player(::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                                 /*dwMaximumSizeHigh=*/0, c.objectBytes,
                                                 name.c_str()));
  ASSERT_NE(player.get(), nullptr);
  auto* const whole = static_cast<std::uint8_t*>(
      ::MapViewOfFile(player.get(), FILE_MAP_ALL_ACCESS, 0, 0, /*dwNumberOfBytesToMap=*/0));
  ASSERT_NE(whole, nullptr);
  const ScopedView wholeView({whole, 0});

  ScopedHandle segment(
      host().OpenFileMappingA(FileMapAllAccess, /*inheritHandle=*/false, name.c_str()));
  ASSERT_NE(segment.get(), nullptr);
  ScopedView view(host().MapViewOfFile(segment.get(), FileMapAllAccess, /*fileOffsetHigh=*/0,
                                       c.offsetLow, c.bytesToMap));
  const MappedView& mapped = view.get();
  ASSERT_NE(mapped.base, nullptr);
  const std::size_t mappedBytes = c.bytesToMap != 0 ? c.bytesToMap : c.objectBytes - c.offsetLow;
  EXPECT_EQ(mapped.length, roundedToPages(mappedBytes));
  RecordProperty("viewLength", std::to_string(mapped.length));

  // Both ends of the view are the object's bytes at the offset, in both directions.
  whole[c.offsetLow] = 0x5A;
  EXPECT_EQ(mapped.base[0], 0x5A);
  mapped.base[mapped.length - 1] = 0xA5;
  EXPECT_EQ(whole[c.offsetLow + mapped.length - 1], 0xA5);

  EXPECT_TRUE(host().UnmapViewOfFile(view.release()));
  EXPECT_FALSE(host().UnmapViewOfFile(mapped.base)) << "unmapped twice";
  EXPECT_TRUE(host().CloseHandle(segment.release()));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, Win32SegmentView,
    ::testing::Values(ViewCase{"TheSmallestUsableSegment", 74, 0, 0},
                      ViewCase{"OnePage", 4096, 0, 0}, ViewCase{"ThePlayersSize", 65536, 0, 0},
                      ViewCase{"OneByteMoreThanThePlayersSize", 65537, 0, 0},
                      ViewCase{"AFirstPageOnly", 65536, 0, 4096},
                      ViewCase{"FromTheSecondAllocationUnitOn", 131072, 65536, 0}),
    [](const auto& test) { return std::string(test.param.label); });

// The player's objects under the fixed names, as any participant opens them.
TEST(Win32PlayerObjects, CreatesAnUnownedLockAndAZeroedSegmentOfThePlayersSize) {
  const auto player = participant::PlayerObjects::create();
  ASSERT_NE(player, nullptr);

  ScopedHandle lock(host().OpenMutexA(MutexAllAccess, false, LockName.data()));
  ASSERT_NE(lock.get(), nullptr);
  // Not owned by the thread that created it: another thread gets it at once.
  EXPECT_EQ(onAnotherThread([&] {
              const std::uint32_t wait = host().WaitForSingleObject(lock.get(), 0);
              if (wait == WaitObject0) host().ReleaseMutex(lock.get());
              return wait;
            }),
            WaitObject0);

  ScopedHandle segment(host().OpenFileMappingA(FileMapAllAccess, false, SegmentName.data()));
  ASSERT_NE(segment.get(), nullptr);
  const ScopedView view(host().MapViewOfFile(segment.get(), FileMapAllAccess, 0, 0, 0));
  const MappedView& mapped = view.get();
  ASSERT_NE(mapped.base, nullptr);
  EXPECT_EQ(mapped.length, participant::PlayerSegmentLength);
  EXPECT_TRUE(std::all_of(mapped.base, mapped.base + mapped.length,
                          [](std::uint8_t byte) { return byte == 0; }));
}

TEST(Win32PlayerObjects, ARemovedSegmentVanishesWithItsLastHandleAndTheLockWithThePlayer) {
  auto player = participant::PlayerObjects::create();
  ASSERT_NE(player, nullptr);
  ScopedHandle held(host().OpenFileMappingA(FileMapAllAccess, false, SegmentName.data()));
  ASSERT_NE(held.get(), nullptr);

  player->removeSegment();
  ScopedHandle stillThere(host().OpenFileMappingA(FileMapAllAccess, false, SegmentName.data()));
  EXPECT_NE(stillThere.get(), nullptr) << "another participant still holds the segment";
  ::CloseHandle(stillThere.release());
  ::CloseHandle(held.release());
  EXPECT_EQ(host().OpenFileMappingA(FileMapAllAccess, false, SegmentName.data()), nullptr);

  ScopedHandle lock(host().OpenMutexA(MutexAllAccess, false, LockName.data()));
  EXPECT_NE(lock.get(), nullptr) << "removing the segment keeps the lock";
  ::CloseHandle(lock.release());

  player.reset();
  EXPECT_EQ(host().OpenMutexA(MutexAllAccess, false, LockName.data()), nullptr);
}

// A player that ends while another participant has its lock open (the bridge, waiting for it):
// the lock lives on through that handle, the segment goes with the player's last handle and is
// then not there, which GetLastError tells as such, and not as an object that cannot be opened.
// No name is ever looked up for an identity: Windows tells none.
TEST(Win32PlayerObjects, APlayerThatEndsLeavesAWaitersLockWithoutASegment) {
  auto player = participant::PlayerObjects::create();
  ASSERT_NE(player, nullptr);
  ScopedHandle waiting(host().OpenMutexA(MutexAllAccess, false, LockName.data()));
  ASSERT_NE(waiting.get(), nullptr);
  player.reset();

  EXPECT_EQ(host().WaitForSingleObject(waiting.get(), 0), WaitObject0) << "the lock lives on";
  EXPECT_TRUE(host().ReleaseMutex(waiting.get()));
  EXPECT_EQ(host().OpenFileMappingA(FileMapAllAccess, false, SegmentName.data()), nullptr);
  EXPECT_EQ(host().GetLastError(), ErrorFileNotFound);
  ObjectIdentity identity;
  EXPECT_FALSE(host().GetNamedObjectIdentity(LockName.data(), identity));

  ::CloseHandle(waiting.release());
  EXPECT_EQ(host().OpenMutexA(MutexAllAccess, false, LockName.data()), nullptr);
  EXPECT_EQ(host().GetLastError(), ErrorFileNotFound);
}

// The line that names an object that cannot be opened gives the system's own words for the
// error, as Windows has them, and names the object.
TEST(Win32ForeignObject, AFailedOpenIsNamedWithTheSystemsWords) {
  const std::string line =
      objectFailureReason(ForeignObject::Segment, /*mapping=*/true, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(line.rfind("cannot map the player's segment MacromediaFMOmega: ", 0), 0u) << line;
  EXPECT_EQ(line.find("error 8"), std::string::npos) << line;
  EXPECT_GT(line.size(), std::string("cannot map the player's segment MacromediaFMOmega: ").size());
}

TEST(Win32PlayerObjects, ANewPlayerZeroesASegmentThatSomeoneStillHolds) {
  auto first = participant::PlayerObjects::create();
  ASSERT_NE(first, nullptr);
  ScopedHandle held(host().OpenFileMappingA(FileMapAllAccess, false, SegmentName.data()));
  ASSERT_NE(held.get(), nullptr);
  const ScopedView view(host().MapViewOfFile(held.get(), FileMapAllAccess, 0, 0, 0));
  ASSERT_NE(view.get().base, nullptr);
  view.get().base[0xA010] = 'x';
  first.reset();

  const auto second = participant::PlayerObjects::create();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(view.get().base[0xA010], 0) << "the same object, emptied";
  ScopedHandle lock(host().OpenMutexA(MutexAllAccess, false, LockName.data()));
  ASSERT_NE(lock.get(), nullptr);
  EXPECT_EQ(waitFromAnotherThread(lock.get()), WaitObject0) << "emptying it left the lock owned";
}

// The one bridge's mark, Local\VantrelBridge. A second claim while the first is held is
// refused, naming the holder, here this very process; once given up, the mark can be claimed
// again.
TEST(Win32BridgePresence, ASecondBridgeIsRefusedNamingTheFirstUntilItEnds) {
  BridgeClaim first = claimBridgePresence();
  ASSERT_NE(first.presence, nullptr) << first.problem;
  const BridgeClaim second = claimBridgePresence();
  EXPECT_TRUE(second.refused);
  EXPECT_EQ(second.presence, nullptr);
  EXPECT_EQ(second.runningBridge, static_cast<long>(::GetCurrentProcessId()));
  first.presence.reset();
  const BridgeClaim next = claimBridgePresence();
  EXPECT_NE(next.presence, nullptr) << next.problem;
  EXPECT_FALSE(next.refused);
}

// A mark under a name of the test's own, held by this very process. The bridge's claim refuses
// a holder that runs; the player's waits for the mark to go, and takes it once the holder gives
// it up within the wait. A look sees it exactly while it is held.
TEST(Win32ProcessMark, ARunningHolderRefusesOnlyAClaimThatDoesNotWaitForItToGo) {
  const std::string name = uniqueName("mark");
  EXPECT_FALSE(processMarkHeld(name)) << "no mark yet";
  MarkClaim first = claimProcessMark(name, ExistingMark::RunningHolderRefuses);
  ASSERT_NE(first.mark, nullptr) << first.problem;
  EXPECT_TRUE(processMarkHeld(name));
  const MarkClaim refused = claimProcessMark(name, ExistingMark::RunningHolderRefuses);
  EXPECT_TRUE(refused.held);
  EXPECT_EQ(refused.mark, nullptr);
  EXPECT_EQ(refused.holder, static_cast<long>(::GetCurrentProcessId()));

  std::thread givesUp([&first] {
    ::Sleep(200);
    first.mark.reset();
  });
  MarkClaim waited = claimProcessMark(name, ExistingMark::WaitForItToGo);
  givesUp.join();
  EXPECT_FALSE(waited.held) << "refused naming " << waited.holder;
  ASSERT_NE(waited.mark, nullptr) << waited.problem;
  EXPECT_TRUE(processMarkHeld(name));
  waited.mark.reset();
  EXPECT_FALSE(processMarkHeld(name));
}

// What another process may have made under a mark's name first. A mapping's owner that is
// another user is given at its making: Windows allows that only with a privilege, Wine always.
enum class ForeignObject {
  AnotherUsersMapping,        // owned by another user, open to all
  AnotherUsersClosedMapping,  // owned by another user, open to nobody: its owner cannot be read
  OwnClosedMapping,           // this user's, open to nobody (its owner may still read its owner)
  Mutex,                      // an object of another kind
};

constexpr char AnotherUser[] = "S-1-5-21-1-2-3-4242";
// What an AnotherUsersMapping holds: a holder's ID, were it taken for a mark.
constexpr LONG ForeignBytes = 0x2a2a2a2a;

struct ForeignObjectCase {
  const char* label;
  ForeignObject kind;
  // What the claim says of it, after its name; where denied, the system's words for a denied
  // access and then the rest.
  const char* why;
  bool denied;
  const char* rest;
};

const ForeignObjectCase ForeignObjectCases[] = {
    {"AnotherUsersMapping", ForeignObject::AnotherUsersMapping,
     "is not this user's own mapping (it belongs to user S-1-5-21-1-2-3-4242)", false, ""},
    {"AnotherUsersClosedMapping", ForeignObject::AnotherUsersClosedMapping,
     "is not this user's own mapping (its owner cannot be read: ", true, ")"},
    {"OwnClosedMapping", ForeignObject::OwnClosedMapping,
     "is this user's own mapping but may not be used: ", true, ""},
    {"Mutex", ForeignObject::Mutex, "is not a mapping", false, ""},
};

// A helper that makes the object and keeps it for as long as it runs; the test ends it.
class ForeignObjectMaker {
 public:
  ForeignObjectMaker(ForeignObject kind, const std::string& name)
      : made_(::CreateEventA(nullptr, /*bManualReset=*/TRUE, /*bInitialState=*/FALSE,
                             (name + "-made").c_str())),
        helper_(MakeObjectSwitch, std::to_string(static_cast<int>(kind)) + ":" + name) {}

  // Whether the object is there; when not, the helper's status says why.
  bool ready(DWORD& status) {
    const HANDLE madeOrEnded[] = {made_.get(), helper_.process()};
    if (helper_.process() != nullptr &&
        ::WaitForMultipleObjects(2, madeOrEnded, FALSE, 60'000) == WAIT_OBJECT_0) {
      return true;
    }
    status = helper_.exitStatus();
    return false;
  }

 private:
  ScopedHandle made_;
  HelperProcess helper_;
};

// Whatever is under the name and not this user's own mapping is no mark: the claim says what it
// is, takes nothing (no mark, nobody named as its holder), and changes nothing of it.
TEST(Win32ProcessMark, WhatIsNotThisUsersOwnMappingIsSaidAndLeftAsItWas) {
  for (const ForeignObjectCase& c : ForeignObjectCases) {
    const CaseTrace trace(c.label);
    const std::string name = uniqueName("foreign-mark");
    ForeignObjectMaker maker(c.kind, name);
    DWORD status = 0;
    if (!maker.ready(status)) {
      ASSERT_EQ(status, HelperOwnerRefused) << "the helper made nothing";
      std::printf("[ SKIPPED  ] %s: the system refuses an object of another owner\n", c.label);
      continue;
    }
    for (const ExistingMark existing :
         {ExistingMark::RunningHolderRefuses, ExistingMark::WaitForItToGo}) {
      const MarkClaim claim = claimProcessMark(name, existing);
      EXPECT_EQ(claim.mark, nullptr);
      EXPECT_FALSE(claim.held) << "refused naming " << claim.holder;
      EXPECT_TRUE(claim.notOwn);
      EXPECT_EQ(claim.problem, name + " " + c.why +
                                   (c.denied ? systemErrorText(ERROR_ACCESS_DENIED) : "") + c.rest);
    }
    if (c.kind == ForeignObject::AnotherUsersMapping) {
      const ScopedHandle mapping(::OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str()));
      ASSERT_NE(mapping.get(), nullptr);
      const auto* const bytes =
          static_cast<const LONG*>(::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0));
      ASSERT_NE(bytes, nullptr);
      EXPECT_EQ(bytes[0], ForeignBytes);
      EXPECT_EQ(bytes[1], ForeignBytes);
      ::UnmapViewOfFile(bytes);
    }
  }
}

// This user's own mark names this user as its owner, whatever the system's default owner (a
// group for an elevated user; none at all under Wine): a later claim takes it for the mark.
TEST(Win32ProcessMark, TheOwnMarkIsOwnedByThisUser) {
  const std::string name = uniqueName("own-mark");
  MarkClaim mark = claimProcessMark(name, ExistingMark::RunningHolderRefuses);
  ASSERT_NE(mark.mark, nullptr) << mark.problem;
  const ScopedHandle mapping(::OpenFileMappingA(READ_CONTROL, FALSE, name.c_str()));
  ASSERT_NE(mapping.get(), nullptr);
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(::GetSecurityInfo(mapping.get(), SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                              nullptr, nullptr, nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  HANDLE token = nullptr;
  ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
  BYTE user[256];
  DWORD length = 0;
  const bool read = ::GetTokenInformation(token, TokenUser, user, sizeof user, &length);
  ::CloseHandle(token);
  ASSERT_TRUE(read);
  ASSERT_NE(owner, nullptr) << "the mark names no owner";
  EXPECT_TRUE(::EqualSid(owner, reinterpret_cast<TOKEN_USER*>(user)->User.Sid));
  ::LocalFree(descriptor);
}

// An endpoint's mark is checked as the bridge's: something else under it is said, and the
// endpoint goes on without it.
TEST(Win32NameMark, WhatIsNotThisUsersOwnUnderAnEndpointsMarkIsSaid) {
  const std::string connection = "localhost:" + uniqueName("endpoint");
  const std::string name = endpointMarkName(connection);
  ForeignObjectMaker maker(ForeignObject::Mutex, name);
  DWORD status = 0;
  ASSERT_TRUE(maker.ready(status)) << "the helper made nothing: " << status;
  const MarkClaim claim = claimNameMark(connection);
  EXPECT_EQ(claim.mark, nullptr);
  EXPECT_FALSE(claim.held);
  EXPECT_EQ(claim.problem, name + " is not a mapping");
}

// Another user's mapping under the bridge's mark's name keeps no bridge out: it is named, and the
// bridge goes on unguarded.
TEST(Win32BridgePresence, AnotherUsersMappingUnderTheMarksNameIsNamedAndKeepsNoBridgeOut) {
  ForeignObjectMaker maker(ForeignObject::AnotherUsersMapping, "Local\\VantrelBridge");
  DWORD status = 0;
  if (!maker.ready(status)) {
    ASSERT_EQ(status, HelperOwnerRefused) << "the helper made nothing";
    GTEST_SKIP() << "the system refuses an object of another owner";
  }
  const BridgeClaim claim = claimBridgePresence();
  EXPECT_FALSE(claim.refused) << "refused naming " << claim.runningBridge;
  EXPECT_EQ(claim.presence, nullptr);
  EXPECT_EQ(claim.problem,
            "the mark Local\\VantrelBridge is not this user's own mapping (it belongs to user "
            "S-1-5-21-1-2-3-4242)");
}

// The bridge's standard output on a pipe: "\n" stays "\n" (the runtime's text mode would
// write "\r\n"), and every write goes out at once, the progress mark "." included: nothing
// waits in a buffer for the next cycle.
TEST(Win32StandardOutput, APipeGetsEachWriteAtOnceWithItsBytesAsWritten) {
  const std::string events = uniqueName("output");
  const ScopedHandle printed(::CreateEventA(nullptr, /*bManualReset=*/TRUE,
                                            /*bInitialState=*/FALSE,
                                            (events + "-printed").c_str()));
  const ScopedHandle goOn(::CreateEventA(nullptr, /*bManualReset=*/TRUE, /*bInitialState=*/FALSE,
                                         (events + "-go-on").c_str()));
  ASSERT_NE(printed.get(), nullptr);
  ASSERT_NE(goOn.get(), nullptr);
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, /*bInheritHandle=*/TRUE};
  HANDLE reading = nullptr;
  HANDLE writing = nullptr;
  ASSERT_TRUE(::CreatePipe(&reading, &writing, &inheritable, /*nSize=*/0));
  const ScopedHandle readEnd(reading);
  ScopedHandle writeEnd(writing);
  ::SetHandleInformation(reading, HANDLE_FLAG_INHERIT, 0);

  HelperProcess helper(PrintAndWaitSwitch, events, writing);
  writeEnd.reset(nullptr);  // the helper's copy is the last writer: the pipe ends with it
  ASSERT_NE(helper.process(), nullptr);
  const HANDLE printedOrEnded[] = {printed.get(), helper.process()};
  ASSERT_EQ(::WaitForMultipleObjects(2, printedOrEnded, /*bWaitAll=*/FALSE, 60'000), WAIT_OBJECT_0)
      << "the helper ended before it had printed, with status " << helper.exitStatus();

  DWORD waiting = 0;
  ASSERT_TRUE(::PeekNamedPipe(reading, nullptr, 0, nullptr, &waiting, nullptr));
  const std::string written = "Start vantrel\n.";
  EXPECT_EQ(waiting, written.size()) << "the written bytes did not all go out at once";
  ::SetEvent(goOn.get());
  std::string output;
  char chunk[256];
  DWORD got = 0;
  while (::ReadFile(reading, chunk, sizeof chunk, &got, nullptr) && got > 0)
    output.append(chunk, got);
  EXPECT_EQ(output, written + "Recipient not connected\n");
  EXPECT_EQ(helper.exitStatus(), HelperSucceeded);
}

// A process started with no standard output (no handle at all): a write fails, and nothing else
// happens; it is no request to end, as the reader of a pipe going away is.
TEST(Win32StandardOutput, WithNoStandardOutputAWriteFailsHarmlessly) {
  HelperProcess helper(WriteWithoutOutputSwitch, "", /*output=*/nullptr, /*noOutput=*/true);
  ASSERT_NE(helper.process(), nullptr);
  EXPECT_EQ(helper.exitStatus(), HelperSucceeded);
}

// Takes the named lock and ends without releasing it: returning from main ends the thread, and
// with it the process, still owning the lock.
int ownLockAndExit(const char* lockName) {
  const Handle lock = host().OpenMutexA(MutexAllAccess, false, lockName);
  if (lock == nullptr) return HelperFoundNoObject;
  if (host().WaitForSingleObject(lock, LockWaitMs) != WaitObject0) return HelperWaitFailed;
  return HelperSucceeded;
}

// Prints as the bridge does, up to a progress mark, says so through the event NAME-printed and
// waits for NAME-go-on; then prints one more line and returns from main, which writes out what
// is still buffered.
int printAndWait(const std::string& events) {
  prepareStandardStreams();
  if (!standardOutput().write("Start vantrel\n") || !standardOutput().write(".")) {
    return HelperWaitFailed;
  }
  const ScopedHandle printed(
      ::OpenEventA(EVENT_MODIFY_STATE, /*bInheritHandle=*/FALSE, (events + "-printed").c_str()));
  const ScopedHandle goOn(
      ::OpenEventA(SYNCHRONIZE, /*bInheritHandle=*/FALSE, (events + "-go-on").c_str()));
  if (printed.get() == nullptr || goOn.get() == nullptr) return HelperFoundNoObject;
  ::SetEvent(printed.get());
  if (::WaitForSingleObject(goOn.get(), 60'000) != WAIT_OBJECT_0) return HelperWaitFailed;
  return standardOutput().write("Recipient not connected\n") ? HelperSucceeded : HelperWaitFailed;
}

// Writes to the standard output it was started without, as the bridge writes a cycle's lines.
int writeWithoutOutput() {
  prepareStandardStreams();
  catchStopRequests();
  if (::GetStdHandle(STD_OUTPUT_HANDLE) != nullptr) return HelperFoundNoObject;
  if (standardOutput().write("Start vantrel\n")) return HelperWriteSucceeded;
  if (!standardOutputWriteFailed()) return HelperNoFailureSeen;
  if (stopRequested() != 0) return HelperAskedToEnd;
  return HelperSucceeded;
}

// Makes an object of the kind (a ForeignObject's number) under the name, says so through the
// event NAME-made, where a test made it, and in a line on standard output (for the end-to-end
// scenarios), and keeps it until it is ended; HelperOwnerRefused when the system refuses the
// owner asked for.
int makeObject(const std::string& argument) {
  const std::size_t colon = argument.find(':');
  if (colon == std::string::npos) return HelperFoundNoObject;
  const auto kind = static_cast<ForeignObject>(std::stoi(argument.substr(0, colon)));
  const std::string name = argument.substr(colon + 1);
  SECURITY_DESCRIPTOR descriptor;
  ::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
  ACL nobody;
  ::InitializeAcl(&nobody, sizeof nobody, ACL_REVISION);
  PSID another = nullptr;
  if (!::ConvertStringSidToSidA(AnotherUser, &another)) return HelperWaitFailed;
  // The own one names this user as its owner explicitly: what the system gives otherwise may be
  // a group (Wine's objects made with a descriptor get the group of the domain's users).
  BYTE user[256];
  DWORD length = 0;
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return HelperWaitFailed;
  const bool read = ::GetTokenInformation(token, TokenUser, user, sizeof user, &length);
  ::CloseHandle(token);
  if (!read) return HelperWaitFailed;
  ::SetSecurityDescriptorOwner(&descriptor,
                               kind == ForeignObject::OwnClosedMapping
                                   ? reinterpret_cast<TOKEN_USER*>(user)->User.Sid
                                   : another,
                               FALSE);
  if (kind == ForeignObject::AnotherUsersClosedMapping || kind == ForeignObject::OwnClosedMapping) {
    ::SetSecurityDescriptorDacl(&descriptor, TRUE, &nobody, FALSE);
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
  const HANDLE object = kind == ForeignObject::Mutex
                            ? ::CreateMutexA(nullptr, FALSE, name.c_str())
                            : ::CreateFileMappingA(INVALID_HANDLE_VALUE, &attributes,
                                                   PAGE_READWRITE, 0, 4096, name.c_str());
  if (object == nullptr) {
    return ::GetLastError() == ERROR_INVALID_OWNER ? HelperOwnerRefused : HelperWaitFailed;
  }
  if (kind == ForeignObject::AnotherUsersMapping) {
    auto* const bytes = static_cast<LONG*>(::MapViewOfFile(object, FILE_MAP_WRITE, 0, 0, 0));
    if (bytes == nullptr) return HelperWaitFailed;
    bytes[0] = ForeignBytes;
    bytes[1] = ForeignBytes;
  }
  const ScopedHandle made(
      ::OpenEventA(EVENT_MODIFY_STATE, /*bInheritHandle=*/FALSE, (name + "-made").c_str()));
  if (made.get() != nullptr) ::SetEvent(made.get());
  std::printf("made %s\n", name.c_str());
  std::fflush(stdout);
  ::Sleep(120'000);
  return HelperSucceeded;
}

// The helper named by the program's one argument, if it is a helper's switch.
bool isHelper(int argc, char** argv, const char* helperSwitch, const char*& argument) {
  const std::size_t length = std::strlen(helperSwitch);
  if (argc != 2 || std::strncmp(argv[1], helperSwitch, length) != 0) return false;
  argument = argv[1] + length;
  return true;
}

}  // namespace
}  // namespace vantrel::testing

int main(int argc, char** argv) {
  using namespace vantrel::testing;
  const char* argument = nullptr;
  if (isHelper(argc, argv, OwnLockAndExitSwitch, argument)) return ownLockAndExit(argument);
  if (isHelper(argc, argv, PrintAndWaitSwitch, argument)) return printAndWait(argument);
  if (isHelper(argc, argv, WriteWithoutOutputSwitch, argument)) return writeWithoutOutput();
  if (isHelper(argc, argv, MakeObjectSwitch, argument)) return makeObject(argument);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
