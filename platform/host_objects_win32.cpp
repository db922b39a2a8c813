// The player's objects on Windows: its named mutex and its named file mapping, reached by
// name through the Win32 calls that HostObjects is modelled on. Each operation passes its
// arguments straight through; the bridge only opens the objects, never creates them.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdint>
#include <type_traits>

#include "platform/host_objects.h"
#include "platform/lock_ownership.h"

namespace vantrel {
namespace {

// The console control handler is ending the process from its own thread (it has made sure that
// nothing is owned or waited for, and shut every later wait out): this thread must not begin a
// wait now, and has nothing else to do.
[[noreturn]] void parkWhileTheProcessEnds() {
  for (;;) ::Sleep(INFINITE);
}

// HANDLE is void*, like Handle. A failed open returns NULL (not INVALID_HANDLE_VALUE, which only
// CreateFile and its kin use), so none is nullptr here as everywhere else.
static_assert(std::is_same_v<HANDLE, Handle>);

class Win32HostObjects final : public HostObjects {
 public:
  Handle OpenMutexA(std::uint32_t desiredAccess, bool inheritHandle, const char* name) override {
    return ::OpenMutexA(desiredAccess, inheritHandle ? TRUE : FALSE, name);
  }

  // WAIT_ABANDONED already leaves the caller the owner, so unlike on Linux there is nothing to
  // repair before the lock can be used again.
  std::uint32_t WaitForSingleObject(Handle handle, std::uint32_t milliseconds) override {
    if (!lock_ownership::beginWait()) parkWhileTheProcessEnds();
    const DWORD result = ::WaitForSingleObject(handle, milliseconds);
    lock_ownership::endWait(result == WAIT_OBJECT_0 || result == WAIT_ABANDONED);
    return result;
  }

  // Alertable: WAIT_IO_COMPLETION once an APC has run on this thread, which is how a request to
  // end reaches the wait (stop_request_win32.cpp).
  std::uint32_t WaitForSingleObjectEx(Handle handle, std::uint32_t milliseconds,
                                      bool alertable) override {
    if (!lock_ownership::beginWait()) parkWhileTheProcessEnds();
    const DWORD result = ::WaitForSingleObjectEx(handle, milliseconds, alertable ? TRUE : FALSE);
    lock_ownership::endWait(result == WAIT_OBJECT_0 || result == WAIT_ABANDONED);
    return result;
  }

  // Fails (ERROR_NOT_OWNER) for a thread that does not own the mutex.
  bool ReleaseMutex(Handle mutex) override {
    if (::ReleaseMutex(mutex) == FALSE) return false;
    lock_ownership::released();
    return true;
  }

  bool CloseHandle(Handle object) override { return ::CloseHandle(object) != FALSE; }

  // A named object lives as long as any handle to it, so a player cannot put new objects
  // under the names while the old ones live: this fails for a mutex (it is no file), and the
  // cycle takes the lock's absence as the sign of a new player, as it always has.
  bool GetFileInformationByHandle(Handle object, ObjectIdentity& identity) override {
    BY_HANDLE_FILE_INFORMATION information{};
    if (::GetFileInformationByHandle(object, &information) == FALSE) return false;
    identity = {information.dwVolumeSerialNumber,
                (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
    return true;
  }

  // Nothing can take a name over while a handle to its object is open, so there is no other
  // object to tell from the held lock; the cycle never asks where no identity is told.
  bool GetNamedObjectIdentity(const char*, ObjectIdentity&) override {
    ::SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return false;
  }

  Handle OpenFileMappingA(std::uint32_t desiredAccess, bool inheritHandle,
                          const char* name) override {
    return ::OpenFileMappingA(desiredAccess, inheritHandle ? TRUE : FALSE, name);
  }

  MappedView MapViewOfFile(Handle mapping, std::uint32_t desiredAccess,
                           std::uint32_t fileOffsetHigh, std::uint32_t fileOffsetLow,
                           std::size_t numberOfBytesToMap) override {
    void* const base =
        ::MapViewOfFile(mapping, desiredAccess, fileOffsetHigh, fileOffsetLow, numberOfBytesToMap);
    if (base == nullptr) return {};
    // Win32 does not say how long a view of the whole object is, and the bridge does not know
    // the player's size. The view is one region of pages with the same state and protection,
    // so the region that VirtualQuery reports from the base is the view: the object's size
    // rounded up to whole pages.
    MEMORY_BASIC_INFORMATION region{};
    if (::VirtualQuery(base, &region, sizeof region) != sizeof region ||
        region.BaseAddress != base) {
      ::UnmapViewOfFile(base);
      return {};
    }
    return {static_cast<std::uint8_t*>(base), region.RegionSize};
  }

  bool UnmapViewOfFile(const void* baseAddress) override {
    return ::UnmapViewOfFile(baseAddress) != FALSE;
  }

  std::uint32_t GetTickCount() override { return ::GetTickCount(); }

  void Sleep(std::uint32_t milliseconds) override { ::Sleep(milliseconds); }

  std::uint32_t GetLastError() override { return ::GetLastError(); }
};

}  // namespace

HostObjects& platformHostObjects() {
  static Win32HostObjects host;
  return host;
}

}  // namespace vantrel
