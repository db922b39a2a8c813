// The platform operations the bridge needs, one per call it makes: the player's named lock, its
// named segment, the clock and the pause. The endpoints and the stand-in player take the same.
//
// Each operation keeps the name, the arguments and the result shape of the Win32 call it stands
// for, so that the Windows implementation is a thin pass-through and every other implementation
// (the POSIX stand-in, the test double, a benchmark decorator) can be read against the Win32
// documentation. Failures are values: a handle or none, true or false, a wait code. Nothing here
// throws.
//
// This header holds plain types only; platform headers appear in the platform files alone.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantrel {

// An open lock or segment. Opaque; nullptr means none.
using Handle = void*;

// A mapped view: its base address, or nullptr when mapping failed, and its length in bytes.
struct MappedView {
  std::uint8_t* base = nullptr;
  std::size_t length = 0;
};

// Access rights, as the Win32 calls take them.
inline constexpr std::uint32_t MutexAllAccess = 0x1F0001;   // MUTEX_ALL_ACCESS
inline constexpr std::uint32_t FileMapAllAccess = 0xF001F;  // FILE_MAP_ALL_ACCESS

// Results of WaitForSingleObject and WaitForSingleObjectEx.
inline constexpr std::uint32_t WaitObject0 = 0x0;        // WAIT_OBJECT_0: now owned
inline constexpr std::uint32_t WaitAbandoned = 0x80;     // WAIT_ABANDONED: owned, last owner died
inline constexpr std::uint32_t WaitIoCompletion = 0xC0;  // WAIT_IO_COMPLETION: cut short, see below
inline constexpr std::uint32_t WaitTimeout = 258;        // WAIT_TIMEOUT
inline constexpr std::uint32_t WaitFailed = 0xFFFFFFFF;  // WAIT_FAILED

// What tells one object from another that took its name, as GetFileInformationByHandle gives it
// for a file: the volume's serial number and the file's index on it (on Linux, the st_dev and
// st_ino of the object's file; both wider than Win32's, to hold those).
struct ObjectIdentity {
  std::uint64_t volumeSerialNumber = 0;
  std::uint64_t fileIndex = 0;
  bool operator==(const ObjectIdentity&) const = default;
};
// Results of GetLastError after a failed open or mapping. A caller tells these two apart; any
// other code is the system's own reason, which systemErrorText (system_error_text.h) words.
inline constexpr std::uint32_t ErrorFileNotFound = 2;  // ERROR_FILE_NOT_FOUND: no such object
inline constexpr std::uint32_t ErrorAccessDenied = 5;  // ERROR_ACCESS_DENIED: it exists, not ours
// Win32 keeps bit 29 of an error code for codes that are not its own. The POSIX host reports an
// errno value that way (ErrnoError | errno), so that no errno can pass for one of the codes
// above; systemErrorText takes such a code as the errno it carries.
inline constexpr std::uint32_t ErrnoError = 0x20000000;

class HostObjects {
 public:
  HostObjects() = default;
  HostObjects(const HostObjects&) = delete;
  HostObjects& operator=(const HostObjects&) = delete;
  virtual ~HostObjects() = default;

  // Opens the existing named lock; nullptr when there is none (the player is not running).
  virtual Handle OpenMutexA(std::uint32_t desiredAccess, bool inheritHandle, const char* name) = 0;

  // Waits up to the given milliseconds to own the lock. Ownership is per thread and recursive.
  // Returns WaitObject0, WaitAbandoned (owned all the same), WaitTimeout or WaitFailed.
  virtual std::uint32_t WaitForSingleObject(Handle handle, std::uint32_t milliseconds) = 0;

  // The same wait; an alertable one also ends early, owning nothing, with WaitIoCompletion once
  // the program has been asked to end (stop_request.h): on Windows the request queues an APC to
  // the thread that installed the handlers, on Linux the wait looks for the request every few
  // milliseconds. So a request never waits for a busy lock.
  virtual std::uint32_t WaitForSingleObjectEx(Handle handle, std::uint32_t milliseconds,
                                              bool alertable) = 0;

  // Gives up one level of ownership; false when the caller did not own the lock.
  virtual bool ReleaseMutex(Handle mutex) = 0;

  // Closes a lock or segment handle; false on failure. Closing does not release: a lock closed
  // while owned stays owned until the owner ends, and is then abandoned, as on Windows.
  virtual bool CloseHandle(Handle object) = 0;

  // The identity of the object an open handle refers to. False when the platform tells none for
  // that kind of object: Windows gives none for a mutex, and there a new player under an old
  // lock shows only in its registry (see platform/locked_region.h).
  virtual bool GetFileInformationByHandle(Handle object, ObjectIdentity& identity) = 0;

  // The identity of the object that is under the given lock name now, looked up by the name (on
  // Linux a stat of its file in /dev/shm). False when there is no object under the name, or the
  // platform tells no identity (Windows, where a name is not taken over while a handle to its
  // object is open: a new player opens the old object instead, which only its registry shows).
  virtual bool GetNamedObjectIdentity(const char* name, ObjectIdentity& identity) = 0;

  // Opens the existing named segment; nullptr when there is none.
  virtual Handle OpenFileMappingA(std::uint32_t desiredAccess, bool inheritHandle,
                                  const char* name) = 0;

  // Maps a read-write view of the segment; a length of 0 maps the whole object. The result's
  // base is nullptr on failure, including when mapping is nullptr.
  virtual MappedView MapViewOfFile(Handle mapping, std::uint32_t desiredAccess,
                                   std::uint32_t fileOffsetHigh, std::uint32_t fileOffsetLow,
                                   std::size_t numberOfBytesToMap) = 0;

  // Unmaps a view by its base address; false on failure.
  virtual bool UnmapViewOfFile(const void* baseAddress) = 0;

  // Milliseconds since the system started, wrapping at 32 bits.
  virtual std::uint32_t GetTickCount() = 0;

  // Suspends the calling thread for the given milliseconds.
  virtual void Sleep(std::uint32_t milliseconds) = 0;

  // Why the calling thread's last failed call failed; meaningful right after a failed open,
  // mapping or wait (WaitFailed: on Linux the mutex's error, such as ENOTRECOVERABLE), where
  // ErrorFileNotFound means the object is not there (on Linux also: too small to be it),
  // ErrorAccessDenied that it is there but not this user's, and anything else the system's reason
  // (too many open files, no memory, ...).
  virtual std::uint32_t GetLastError() = 0;
};

// Forwards every operation to another HostObjects, so that a decorator or a test double can
// override only the operations it cares about.
class HostObjectsWrapper : public HostObjects {
 public:
  explicit HostObjectsWrapper(HostObjects& target) : target_(target) {}

  Handle OpenMutexA(std::uint32_t desiredAccess, bool inheritHandle, const char* name) override {
    return target_.OpenMutexA(desiredAccess, inheritHandle, name);
  }
  std::uint32_t WaitForSingleObject(Handle handle, std::uint32_t milliseconds) override {
    return target_.WaitForSingleObject(handle, milliseconds);
  }
  std::uint32_t WaitForSingleObjectEx(Handle handle, std::uint32_t milliseconds,
                                      bool alertable) override {
    return target_.WaitForSingleObjectEx(handle, milliseconds, alertable);
  }
  bool ReleaseMutex(Handle mutex) override { return target_.ReleaseMutex(mutex); }
  bool CloseHandle(Handle object) override { return target_.CloseHandle(object); }
  bool GetFileInformationByHandle(Handle object, ObjectIdentity& identity) override {
    return target_.GetFileInformationByHandle(object, identity);
  }
  bool GetNamedObjectIdentity(const char* name, ObjectIdentity& identity) override {
    return target_.GetNamedObjectIdentity(name, identity);
  }
  Handle OpenFileMappingA(std::uint32_t desiredAccess, bool inheritHandle,
                          const char* name) override {
    return target_.OpenFileMappingA(desiredAccess, inheritHandle, name);
  }
  MappedView MapViewOfFile(Handle mapping, std::uint32_t desiredAccess,
                           std::uint32_t fileOffsetHigh, std::uint32_t fileOffsetLow,
                           std::size_t numberOfBytesToMap) override {
    return target_.MapViewOfFile(mapping, desiredAccess, fileOffsetHigh, fileOffsetLow,
                                 numberOfBytesToMap);
  }
  bool UnmapViewOfFile(const void* baseAddress) override {
    return target_.UnmapViewOfFile(baseAddress);
  }
  std::uint32_t GetTickCount() override { return target_.GetTickCount(); }
  void Sleep(std::uint32_t milliseconds) override { target_.Sleep(milliseconds); }
  std::uint32_t GetLastError() override { return target_.GetLastError(); }

 protected:
  HostObjects& target() { return target_; }

 private:
  HostObjects& target_;
};

// The real operations of the platform this binary was built for. Lives as long as the process.
HostObjects& platformHostObjects();

}  // namespace vantrel
