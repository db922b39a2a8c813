// The presence on Windows: a small named file mapping, "VantrelPlayer", holding the player's
// process ID. Like every named object it lives only while a handle to it is open, so it exists
// exactly while a stand-in player runs.
//
// A player of another kind does not make it, but its lock and segment say it runs all the same:
// on Windows they exist only while someone holds them. So once the presence is ours, objects
// that exist already mean a live holder. A bridge holds them only for a moment, between a
// player's end and its next cycle; anyone who holds them longer is a player, and we refuse
// rather than zero the segment under it.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "bridge/system_error_text.h"
#include "channel/settings.h"
#include "participant/player_presence.h"

namespace vantrel::player {
namespace {

constexpr const char* PresenceName = "VantrelPlayer";
constexpr DWORD PresenceLength = sizeof(LONG);
// Long enough for a bridge to finish the cycle it was in when the last player went, and for the
// system to close the handles of a player that was killed.
constexpr int ForeignHolderWaitMs = 2000;
constexpr int LookIntervalMs = 20;

class Win32PlayerPresence final : public PlayerPresence {
 public:
  Win32PlayerPresence(HANDLE mapping, void* view) : mapping_(mapping), view_(view) {}
  Win32PlayerPresence(const Win32PlayerPresence&) = delete;
  Win32PlayerPresence& operator=(const Win32PlayerPresence&) = delete;
  ~Win32PlayerPresence() override {
    ::UnmapViewOfFile(view_);
    ::CloseHandle(mapping_);
  }

 private:
  HANDLE mapping_;
  void* view_;
};

bool objectsExist() {
  const HANDLE lock = ::OpenMutexA(SYNCHRONIZE, FALSE, LockName.data());
  const HANDLE segment = ::OpenFileMappingA(FILE_MAP_READ, FALSE, SegmentName.data());
  if (lock != nullptr) ::CloseHandle(lock);
  if (segment != nullptr) ::CloseHandle(segment);
  return lock != nullptr || segment != nullptr;
}

// Makes the presence mapping, or opens the one that exists already, and maps it.
struct Made {
  HANDLE mapping = nullptr;
  void* view = nullptr;
  bool existed = false;
  std::string why;  // the system's words when it could not be made
};

Made makePresence() {
  Made made;
  ::SetLastError(ERROR_SUCCESS);
  made.mapping = ::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      PresenceLength, PresenceName);
  if (made.mapping == nullptr) {
    made.why = lastSystemErrorText();
    return made;
  }
  made.existed = ::GetLastError() == ERROR_ALREADY_EXISTS;
  made.view = ::MapViewOfFile(made.mapping, FILE_MAP_ALL_ACCESS, 0, 0, PresenceLength);
  if (made.view == nullptr) {
    made.why = lastSystemErrorText();
    ::CloseHandle(made.mapping);
    made.mapping = nullptr;
  }
  return made;
}

}  // namespace

PresenceClaim claimPlayerPresence() {
  // A player that has just ended may hold its presence a little longer: the system closes a
  // killed process's handles only once it has noticed the end. So an existing presence is
  // looked at again for a while before it counts as a running player.
  Made made;
  LONG holder = 0;
  for (int waited = 0;; waited += LookIntervalMs) {
    made = makePresence();
    if (made.mapping == nullptr) {
      return {nullptr, "cannot make the mapping " + std::string(PresenceName) + ": " + made.why};
    }
    if (!made.existed) break;
    // Its maker writes its ID right after making it.
    holder = ::InterlockedCompareExchange(static_cast<volatile LONG*>(made.view), 0, 0);
    ::UnmapViewOfFile(made.view);
    ::CloseHandle(made.mapping);
    if (waited >= ForeignHolderWaitMs) return {nullptr, runningAlready(holder)};
    ::Sleep(LookIntervalMs);
  }
  auto* const process = static_cast<volatile LONG*>(made.view);
  ::InterlockedExchange(process, static_cast<LONG>(::GetCurrentProcessId()));
  auto presence = std::make_unique<Win32PlayerPresence>(made.mapping, made.view);

  for (int waited = 0; objectsExist(); waited += LookIntervalMs) {
    if (waited >= ForeignHolderWaitMs) {
      return {nullptr,
              "the player's lock or segment is held by another program (is another player "
              "running?); stop it first"};
    }
    ::Sleep(LookIntervalMs);
  }
  return {std::move(presence), ""};
}

bool playerPresent() {
  // The mapping lives exactly as long as a player holds it (and, for a moment, whoever looks).
  const HANDLE mapping = ::OpenFileMappingA(FILE_MAP_READ, FALSE, PresenceName);
  if (mapping == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;
  ::CloseHandle(mapping);
  return true;
}

}  // namespace vantrel::player
