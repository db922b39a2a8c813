#include "player/announced_objects.h"

#include <new>
#include <string>
#include <utility>

#include "channel/settings.h"
#include "participant/output_lines.h"
#include "platform/platform.h"

namespace vantrel::player {
using participant::claimPlayerPresence;
using participant::formatted;
using participant::PlayerObjects;
using participant::PlayerSegmentLength;
using participant::PresenceClaim;
using participant::printError;
using participant::printLine;

namespace {

// The objects, and the presence that keeps a second player from replacing them. Members go in
// reverse order, so the objects are removed before the presence is given up: until they are
// gone, a new player is told this one still runs.
class PresentPlayerObjects final : public PlayerObjects {
 public:
  PresentPlayerObjects(std::unique_ptr<ProcessMark> presence,
                       std::unique_ptr<PlayerObjects> objects)
      : presence_(std::move(presence)), objects_(std::move(objects)) {}

  void removeSegment() override { objects_->removeSegment(); }

 private:
  std::unique_ptr<ProcessMark> presence_;
  std::unique_ptr<PlayerObjects> objects_;
};

}  // namespace

std::unique_ptr<PlayerObjects> createAnnouncedObjects(std::string_view command,
                                                      bool openLivingLock) {
  PresenceClaim claim = claimPlayerPresence(openLivingLock);
  if (!claim.presence) {
    printError(command, claim.refusal);
    return nullptr;
  }
  std::string why;
  auto objects = PlayerObjects::create(PlayerSegmentLength, &why);
  if (!objects) {
    printError(command, "cannot create the player's lock and segment: " + why);
    return nullptr;
  }
  std::unique_ptr<PlayerObjects> present(
      new (std::nothrow) PresentPlayerObjects(std::move(claim.presence), std::move(objects)));
  if (!present) return nullptr;  // both given up on the way out
  printLine(formatted("ready: lock %s and segment %s (%u bytes)", LockName.data(),
                      SegmentName.data(), static_cast<unsigned>(PlayerSegmentLength)));
  return present;
}

}  // namespace vantrel::player
