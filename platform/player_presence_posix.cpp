// The presence on Linux: the shared-memory object /vantrel-player.
#include <string>
#include <utility>

#include "platform/player_presence.h"
#include "platform/process_mark.h"

namespace vantrel::participant {
namespace {

constexpr const char* PresenceName = "/vantrel-player";

}  // namespace

PresenceClaim claimPlayerPresence(bool /*openLivingObjects*/) {
  MarkClaim claim = claimProcessMark(PresenceName, ExistingMark::WaitForItToGo);
  if (claim.held) return {nullptr, runningAlready(claim.holder)};
  // Only one player runs on a machine, whoever's it is; another user's presence, running or
  // left by a killed player, is that user's to end or remove.
  if (claim.owner >= 0) {
    return {nullptr, "another user's player (user " + std::to_string(claim.owner) +
                         ") holds or left /dev/shm" + PresenceName +
                         "; only that user can stop it or remove it"};
  }
  if (claim.notOwn) return {nullptr, "the presence " + claim.problem};
  return {std::move(claim.mark), std::move(claim.problem)};
}

bool playerPresent() { return processMarkHeld(PresenceName); }

std::optional<std::string> missingPresenceNote() {
  if (playerPresent()) return std::nullopt;
  return "no stand-in player holds these objects: a real player's, or what a killed stand-in "
         "left behind";
}

}  // namespace vantrel::participant
