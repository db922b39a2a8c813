// The mark on Windows: a small named file mapping holding its holder's process ID. Like every
// named object it lives only while a handle to it is open, and the system closes a process's
// handles when it ends, however it ends: the mark exists exactly while its holder runs, and for
// the moment the system takes to notice a holder's end.
//
// Any process in the session may make an object under the name first: a mapping of another
// user's (whose holder would then keep this user's bridges out for ever), one nobody may open,
// an object of another kind. So a mapping that exists is taken for the mark only when its
// security information names this process's user as its owner; anything else is left as it is,
// and said (notOwn). The own mark is made with that owner explicitly: the system's default owner
// may be a group (the administrators, for an elevated user), and Wine's objects name none.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// After windows.h, which they build on.
#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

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

MarkClaim notOwn(const std::string& name, std::string why) {
  MarkClaim claim;
  claim.problem = name + " " + why;
  claim.reason = std::move(why);
  claim.notOwn = true;
  return claim;
}

// This process's user, from its token: empty when it cannot be read.
std::vector<BYTE> thisUser() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD length = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &length);
  std::vector<BYTE> user(length);
  const bool read =
      length > 0 && ::GetTokenInformation(token, TokenUser, user.data(), length, &length);
  ::CloseHandle(token);
  if (!read) return {};
  const PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
  const DWORD sidLength = ::GetLengthSid(sid);
  std::vector<BYTE> copy(sidLength);
  if (!::CopySid(sidLength, copy.data(), sid)) return {};
  return copy;
}

std::string sidText(PSID sid) {
  char* text = nullptr;
  if (!::ConvertSidToStringSidA(sid, &text)) return "unknown";
  std::string result(text);
  ::LocalFree(text);
  return result;
}

// Why the object behind handle is not this user's own, or "" when its owner is user.
std::string notOwnOwner(HANDLE handle, const std::vector<BYTE>& user) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD error = ::GetSecurityInfo(handle, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION,
                                        &owner, nullptr, nullptr, nullptr, &descriptor);
  if (error != ERROR_SUCCESS) {
    return "is not this user's own mapping (its owner cannot be read: " + systemErrorText(error) +
           ")";
  }
  std::string why;
  if (owner == nullptr) {
    why = "is not this user's own mapping (it names no owner)";
  } else if (user.empty() || !::EqualSid(owner, const_cast<BYTE*>(user.data()))) {
    why = "is not this user's own mapping (it belongs to user " + sidText(owner) + ")";
  }
  ::LocalFree(descriptor);
  return why;
}

// What stands under the name when this user may not even open it as a mapping.
std::string whyUnusable(const std::string& name, DWORD error, const std::vector<BYTE>& user) {
  // The object of another kind: a mapping's name is taken by a mutex, an event, ...
  if (error == ERROR_INVALID_HANDLE) return "is not a mapping";
  // Reading the owner takes only READ_CONTROL, which the owner always has.
  const HANDLE mapping = ::OpenFileMappingA(READ_CONTROL, FALSE, name.c_str());
  if (mapping == nullptr) {
    return "is not this user's own mapping (its owner cannot be read: " +
           systemErrorText(::GetLastError()) + ")";
  }
  std::string why = notOwnOwner(mapping, user);
  ::CloseHandle(mapping);
  if (why.empty())
    why = "is this user's own mapping but may not be used: " + systemErrorText(error);
  return why;
}

// Security attributes that make this user the owner of what they create; the system's default
// DACL stands, as no DACL is given.
class OwnedByUser {
 public:
  explicit OwnedByUser(std::vector<BYTE>& user) {
    valid_ = !user.empty() &&
             ::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
             ::SetSecurityDescriptorOwner(&descriptor_, user.data(), FALSE);
    attributes_ = {sizeof attributes_, &descriptor_, FALSE};
  }
  // Null, for the system's defaults, when the user could not be read.
  SECURITY_ATTRIBUTES* get() { return valid_ ? &attributes_ : nullptr; }

 private:
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
  bool valid_ = false;
};

}  // namespace

MarkClaim claimProcessMark(const std::string& name, ExistingMark existing, MarkHolder as) {
  LONG holder = 0;
  LONG kind = 0;
  std::vector<BYTE> user = thisUser();
  OwnedByUser owned(user);
  for (int waited = 0;; waited += LookIntervalMs) {
    ::SetLastError(ERROR_SUCCESS);
    const HANDLE mapping = ::CreateFileMappingA(INVALID_HANDLE_VALUE, owned.get(), PAGE_READWRITE,
                                                0, MarkLength, name.c_str());
    if (mapping == nullptr) {
      const DWORD error = ::GetLastError();
      // Something exists under the name that this user may not open as a mapping.
      if (error == ERROR_ACCESS_DENIED || error == ERROR_INVALID_HANDLE) {
        return notOwn(name, whyUnusable(name, error, user));
      }
      return failed("cannot make the mapping " + name, systemErrorText(error));
    }
    const bool existed = ::GetLastError() == ERROR_ALREADY_EXISTS;
    if (existed) {
      if (std::string why = notOwnOwner(mapping, user); !why.empty()) {
        ::CloseHandle(mapping);
        return notOwn(name, std::move(why));
      }
    }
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
