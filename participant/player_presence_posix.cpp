// The presence on Linux: the shared-memory object /vantrel-player.
#include <string>
#include <utility>

#include "bridge/process_mark.h"
#include "participant/player_presence.h"

namespace vantrel::player {
namespace {

constexpr const char* PresenceName = "/vantrel-player";

}  // namespace

PresenceClaim claimPlayerPresence() {
  MarkClaim claim = claimProcessMark(PresenceName, ExistingMark::WaitForItToGo);
  // A mark that is held gives a null presence and a message built from its holder.
  if (claim.held) return {nullptr, runningAlready(claim.holder)};
  // The mark and the problem text go on together, so a claim that failed for another reason keeps
  // its explanation.
  return {std::move(claim.mark), std::move(claim.problem)};
}

bool playerPresent() { return processMarkHeld(PresenceName); }

std::optional<std::string> missingPresenceNote() {
  // While a player holds the mark there is nothing to explain.
  if (playerPresent()) return std::nullopt;
  return "no stand-in player holds these objects: a real player's, or what a killed stand-in "
         "left behind";
}

}  // namespace vantrel::player
