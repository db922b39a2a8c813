// The mark on Windows: a small named file mapping, "Local\VantrelBridge", holding the bridge's
// process ID. "Local\" puts it in the session's namespace, where the player's objects live too.
// Like every named object it lives only while a handle to it is open, and the system closes a
// process's handles when it ends, however it ends: the mark exists exactly while a bridge runs.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <memory>
#include <string>

#include "bridge/bridge_presence.h"
#include "bridge/system_error_text.h"

namespace vantrel {
namespace {

constexpr const char* MarkName = "Local\\VantrelBridge";
constexpr DWORD MarkLength = sizeof(LONG);
// Long enough for the system to close the handles of a bridge that has just been killed, and
// for a bridge that has just made the mark to write its ID into it.
constexpr int DepartingHolderWaitMs = 2000;
constexpr int LookIntervalMs = 20;

class Win32BridgePresence final : public BridgePresence {
 public:
  Win32BridgePresence(HANDLE mapping, void* view) : mapping_(mapping), view_(view) {}
  Win32BridgePresence(const Win32BridgePresence&) = delete;
  Win32BridgePresence& operator=(const Win32BridgePresence&) = delete;
  ~Win32BridgePresence() override {
    ::UnmapViewOfFile(view_);
    ::CloseHandle(mapping_);
  }

 private:
  HANDLE mapping_;
  void* view_;
};

bool processRuns(LONG process) {
  if (process <= 0) return false;
  const HANDLE handle = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(process));
  if (handle == nullptr) return false;
  const bool runs = ::WaitForSingleObject(handle, 0) == WAIT_TIMEOUT;
  ::CloseHandle(handle);
  return runs;
}

}  // namespace

BridgeClaim claimBridgePresence() {
  LONG holder = 0;
  for (int waited = 0;; waited += LookIntervalMs) {
    ::SetLastError(ERROR_SUCCESS);
    const HANDLE mapping = ::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                                MarkLength, MarkName);
    if (mapping == nullptr) {
      return {nullptr, false, 0,
              "cannot make the mapping " + std::string(MarkName) + ": " + lastSystemErrorText()};
    }
    const bool existed = ::GetLastError() == ERROR_ALREADY_EXISTS;
    void* const view = ::MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, MarkLength);
    if (view == nullptr) {
      const DWORD error = ::GetLastError();
      ::CloseHandle(mapping);
      return {nullptr, false, 0,
              "cannot map " + std::string(MarkName) + ": " + systemErrorText(error)};
    }
    auto* const process = static_cast<volatile LONG*>(view);
    if (!existed) {
      ::InterlockedExchange(process, static_cast<LONG>(::GetCurrentProcessId()));
      return {std::make_unique<Win32BridgePresence>(mapping, view), false, 0, ""};
    }
    // Its maker writes its ID right after making it.
    holder = ::InterlockedCompareExchange(process, 0, 0);
    ::UnmapViewOfFile(view);
    ::CloseHandle(mapping);
    // A live holder is a running bridge. One that has ended, or has not written its ID yet,
    // is looked at again for a while: the system may not have closed a killed bridge's
    // handles yet.
    if (processRuns(holder) || waited >= DepartingHolderWaitMs) return {nullptr, true, holder, ""};
    ::Sleep(LookIntervalMs);
  }
}

}  // namespace vantrel
