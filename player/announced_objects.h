// The start of every command that is the player: its presence claimed, its objects made, and
// the "ready:" line that tells a watching test or person they exist.
#pragma once

#include <memory>
#include <string_view>

#include "platform/platform.h"

namespace vantrel::player {

// Claims the presence of the one player, creates the player's objects and prints the ready
// line; null, with the reason on stderr under the command's name, when another player runs or
// the objects cannot be made. The presence is given up after the objects are removed.
// openLivingLock: see claimPlayerPresence.
std::unique_ptr<participant::PlayerObjects> createAnnouncedObjects(std::string_view command,
                                                                   bool openLivingLock = false);

}  // namespace vantrel::player
