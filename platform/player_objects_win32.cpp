// The player's objects on Windows: a named file mapping backed by the paging file, and a named
// mutex. A named object lives as long as some process holds a handle to it, so these handles
// are what keeps the channel in existence; nothing is ever left behind by a player that was
// killed, and there is nothing to unlink.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "channel/settings.h"
#include "platform/player_objects.h"
#include "platform/system_error_text.h"

namespace vantrel::participant {
namespace {

class Win32PlayerObjects final : public PlayerObjects {
 public:
  Win32PlayerObjects(HANDLE segment, HANDLE lock) : segment_(segment), lock_(lock) {}
  Win32PlayerObjects(const Win32PlayerObjects&) = delete;
  Win32PlayerObjects& operator=(const Win32PlayerObjects&) = delete;

  // The lock goes first, so that no bridge starts a cycle against a segment about to go, and
  // the segment a little later, so that a cycle already started can end.
  ~Win32PlayerObjects() override {
    ::CloseHandle(lock_);
    std::this_thread::sleep_for(std::chrono::milliseconds(LockToSegmentRemovalMs));
    removeSegment();
  }

  // The mapping disappears with its last handle: at once, or when the last other participant
  // holding it closes its own.
  void removeSegment() override {
    if (segment_ == nullptr) return;
    ::CloseHandle(segment_);
    segment_ = nullptr;
  }

 private:
  HANDLE segment_;
  HANDLE lock_;
};

// A segment that existed already is held by a participant still at work (a bridge inside its
// locked region, another player), and CreateFileMappingA has handed us that same object. It
// is zeroed so that a new player always starts from an empty registry and slot, as it does
// with a new object; under the lock, which every participant holds for as long as it has the
// segment open.
bool clearExistingSegment(HANDLE segment, HANDLE lock, std::size_t length) {
  const std::uint32_t wait = ::WaitForSingleObject(lock, LockWaitMs);
  if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) return false;
  bool cleared = false;
  void* const base = ::MapViewOfFile(segment, FILE_MAP_ALL_ACCESS, /*dwFileOffsetHigh=*/0,
                                     /*dwFileOffsetLow=*/0, /*dwNumberOfBytesToMap=*/0);
  MEMORY_BASIC_INFORMATION region{};
  if (base != nullptr && ::VirtualQuery(base, &region, sizeof region) == sizeof region &&
      region.RegionSize >= length) {
    std::memset(base, 0, length);
    cleared = true;
  }
  if (base != nullptr) ::UnmapViewOfFile(base);
  ::ReleaseMutex(lock);
  return cleared;
}

}  // namespace

std::unique_ptr<PlayerObjects> PlayerObjects::create(std::size_t segmentLength,
                                                     std::string* whyNot) {
  const auto fail = [whyNot](const std::string& why) {
    if (whyNot != nullptr) *whyNot = why;
    return nullptr;
  };
  if (segmentLength == 0) return nullptr;
  const auto length = static_cast<std::uint64_t>(segmentLength);
  // Backed by the paging file, so it starts zero-filled. The last error tells a new object from
  // one that existed already.
  ::SetLastError(ERROR_SUCCESS);
  const HANDLE segment = ::CreateFileMappingA(
      INVALID_HANDLE_VALUE, /*lpFileMappingAttributes=*/nullptr, PAGE_READWRITE,
      /*dwMaximumSizeHigh=*/static_cast<DWORD>(length >> 32),
      /*dwMaximumSizeLow=*/static_cast<DWORD>(length & 0xFFFFFFFFu), SegmentName.data());
  if (segment == nullptr) {
    return fail("cannot make the file mapping " + std::string(SegmentName) + ": " +
                lastSystemErrorText());
  }
  const bool existed = ::GetLastError() == ERROR_ALREADY_EXISTS;

  // Last, so that a bridge that finds the lock also finds the segment. A mutex that exists
  // already is simply shared: it holds no state to reset.
  const HANDLE lock =
      ::CreateMutexA(/*lpMutexAttributes=*/nullptr, /*bInitialOwner=*/FALSE, LockName.data());
  if (lock == nullptr) {
    const std::string why = lastSystemErrorText();
    ::CloseHandle(segment);
    return fail("cannot make the mutex " + std::string(LockName) + ": " + why);
  }
  if (existed && !clearExistingSegment(segment, lock, segmentLength)) {
    ::CloseHandle(lock);
    ::CloseHandle(segment);
    return fail("the file mapping " + std::string(SegmentName) +
                " existed already and could not be cleared under the lock");
  }
  return std::unique_ptr<PlayerObjects>(new Win32PlayerObjects(segment, lock));
}

}  // namespace vantrel::participant
