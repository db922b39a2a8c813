// The mark on Windows: a small named file mapping holding its holder's process ID. Like every
// named object it lives only while a handle to it is open, and the system closes a process's
// handles when it ends, however it ends: the mark exists exactly while its holder runs, and for
// the moment the system takes to notice a holder's end.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <memory>
#include <string>
#include <utility>

#include "platform/process_mark.h"
#include "platform/system_error_text.h"

namespace vantrel {
namespace {

// The holder's process ID, then what it is (MarkHolder: 0 the program that owns the mark's name,
// 1 an endpoint on the bridge's name). A mark of four bytes, which older bridges made, reads as
// 0 there: the system maps whole pages, zeroed.
constexpr DWORD MarkLength = 2 * sizeof(LONG);
// Long enough for the system to close the handles of a holder that has just been killed, for
// one that has just made the mark to write its ID into it, and for one on its way out to go.
constexpr int ExistingMarkWaitMs = 2000;
constexpr int LookIntervalMs = 20;

class Win32ProcessMark final : public ProcessMark {
 public:
  Win32ProcessMark(HANDLE mapping, void* view) : mapping_(mapping), view_(view) {}
  Win32ProcessMark(const Win32ProcessMark&) = delete;
  Win32ProcessMark& operator=(const Win32ProcessMark&) = delete;
  ~Win32ProcessMark() override {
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

MarkClaim failed(std::string what, std::string reason) {
  std::string problem = std::move(what) + ": " + reason;
  return {nullptr, false, 0, std::move(problem), std::move(reason)};
}

}  // namespace

MarkClaim claimProcessMark(const std::string& name, ExistingMark existing, MarkHolder as) {
  LONG holder = 0;
  LONG kind = 0;
  for (int waited = 0;; waited += LookIntervalMs) {
    ::SetLastError(ERROR_SUCCESS);
    const HANDLE mapping = ::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                                MarkLength, name.c_str());
    if (mapping == nullptr) {
      const DWORD error = ::GetLastError();
      return failed("cannot make the mapping " + name, systemErrorText(error));
    }
    const bool existed = ::GetLastError() == ERROR_ALREADY_EXISTS;
    void* const view = ::MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, MarkLength);
    if (view == nullptr) {
      const DWORD error = ::GetLastError();
      ::CloseHandle(mapping);
      return failed("cannot map " + name, systemErrorText(error));
    }
    auto* const process = static_cast<volatile LONG*>(view);
    if (!existed) {
      ::InterlockedExchange(process + 1, as == MarkHolder::Endpoint ? 1 : 0);
      ::InterlockedExchange(process, static_cast<LONG>(::GetCurrentProcessId()));
      return {std::make_unique<Win32ProcessMark>(mapping, view), false, 0, "", ""};
    }
    // Its maker writes its ID right after making it.
    holder = ::InterlockedCompareExchange(process, 0, 0);
    kind = ::InterlockedCompareExchange(process + 1, 0, 0);
    ::UnmapViewOfFile(view);
    ::CloseHandle(mapping);
    // One that has ended, or has not written its ID yet, is looked at again for a while: the
    // system may not have closed a killed holder's handles yet.
    const bool runningRefuses = existing == ExistingMark::RunningHolderRefuses;
    if ((runningRefuses && processRuns(holder)) || waited >= ExistingMarkWaitMs) {
      MarkClaim held{nullptr, true, holder, "", ""};
      held.holderKind = kind == 1 ? MarkHolder::Endpoint : MarkHolder::Program;
      return held;
    }
    ::Sleep(LookIntervalMs);
  }
}

bool processMarkHeld(const std::string& name) {
  // The mapping lives exactly as long as its holder holds it (and, for a moment, whoever looks).
  const HANDLE mapping = ::OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str());
  if (mapping == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;
  ::CloseHandle(mapping);
  return true;
}

}  // namespace vantrel
