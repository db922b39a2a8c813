// The presence on Windows: the mark "VantrelPlayer".
//
// A player of another kind does not make it, but its lock and segment say it runs all the same:
// on Windows they exist only while someone holds them. So once the presence is ours, objects
// that exist already mean a live holder. A bridge holds them only for a moment, between a
// player's end and its next cycle; anyone who holds them longer is a player, and we refuse
// rather than zero the segment under it.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <memory>
#include <string>
#include <utility>

#include "channel/settings.h"
#include "platform/player_presence.h"
#include "platform/process_mark.h"

namespace vantrel::participant {
namespace {

constexpr const char* PresenceName = "VantrelPlayer";
// Long enough for a bridge to finish the cycle it was in when the last player went.
constexpr int ForeignHolderWaitMs = 2000;
constexpr int LookIntervalMs = 20;

bool objectsExist() {
  const HANDLE lock = ::OpenMutexA(SYNCHRONIZE, FALSE, LockName.data());
  const HANDLE segment = ::OpenFileMappingA(FILE_MAP_READ, FALSE, SegmentName.data());
  if (lock != nullptr) ::CloseHandle(lock);
  if (segment != nullptr) ::CloseHandle(segment);
  return lock != nullptr || segment != nullptr;
}

}  // namespace

PresenceClaim claimPlayerPresence(bool openLivingObjects) {
  // A player that has just ended, or is ending, may hold its presence a little longer, so an
  // existing presence is looked at again for a while before it counts as a running player.
  MarkClaim claim = claimProcessMark(PresenceName, ExistingMark::WaitForItToGo);
  if (claim.held) return {nullptr, runningAlready(claim.holder)};
  if (claim.notOwn) return {nullptr, "the presence " + claim.problem};
  if (!claim.mark) {
    // Made or mapped, the presence is one object to the player's user.
    return {nullptr, "cannot make the mapping " + std::string(PresenceName) + ": " + claim.reason};
  }
  for (int waited = 0; !openLivingObjects && objectsExist(); waited += LookIntervalMs) {
    if (waited >= ForeignHolderWaitMs) {
      return {nullptr,
              "the player's lock or segment is held by another program (is another player "
              "running?); stop it first"};
    }
    ::Sleep(LookIntervalMs);
  }
  return {std::move(claim.mark), ""};
}

bool playerPresent() { return processMarkHeld(PresenceName); }

// On Windows a player's objects go with the last handle to them, so a killed stand-in leaves
// none: objects without a presence are a real player's, the case `show` is there for, and a line
// saying so at every look would be noise.
std::optional<std::string> missingPresenceNote() { return std::nullopt; }

}  // namespace vantrel::participant
