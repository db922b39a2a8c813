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

#include "channel/settings.h"
#include "tools/player_presence.h"

namespace vantrel::player {
namespace {

constexpr const char* PresenceName = "VantrelPlayer";
constexpr DWORD PresenceLength = sizeof(LONG);
// Long enough for a bridge to finish the cycle it was in when the last player went.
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

std::string runningAlready(LONG process) {
  return "a player is running already (process " +
         (process != 0 ? std::to_string(process) : std::string("unknown")) +
         "); stop it first with vantrel-player stop";
}

}  // namespace

PresenceClaim claimPlayerPresence() {
  ::SetLastError(ERROR_SUCCESS);
  const HANDLE mapping = ::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                              PresenceLength, PresenceName);
  if (mapping == nullptr) return {nullptr, "cannot make the mapping " + std::string(PresenceName)};
  const bool existed = ::GetLastError() == ERROR_ALREADY_EXISTS;
  void* const view = ::MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, PresenceLength);
  if (view == nullptr) {
    ::CloseHandle(mapping);
    return {nullptr, "cannot map " + std::string(PresenceName)};
  }
  auto* const process = static_cast<volatile LONG*>(view);

  if (existed) {
    // Its maker writes its ID right after making it; give it a moment to.
    LONG holder = 0;
    for (int waited = 0; holder == 0 && waited < 1000; waited += LookIntervalMs) {
      holder = ::InterlockedCompareExchange(process, 0, 0);
      if (holder == 0) ::Sleep(LookIntervalMs);
    }
    ::UnmapViewOfFile(view);
    ::CloseHandle(mapping);
    return {nullptr, runningAlready(holder)};
  }
  ::InterlockedExchange(process, static_cast<LONG>(::GetCurrentProcessId()));
  auto presence = std::make_unique<Win32PlayerPresence>(mapping, view);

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

}  // namespace vantrel::player
