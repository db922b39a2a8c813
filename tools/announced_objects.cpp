/*
 * Creates the player's lock and segment and says how it went: an error line under the command's
 * name and null, or a ready line and ownership for the caller.
 */
#include "tools/announced_objects.h"

#include "channel/settings.h"
#include "tools/output_lines.h"

namespace vantrel::player {

std::unique_ptr<PlayerObjects> createAnnouncedObjects(std::string_view command) {
  auto objects = PlayerObjects::create();
  if (!objects) {
    printError(command, "cannot create the player's lock and segment");
    return nullptr;
  }
  // %s reads up to a zero, so both names must be zero-terminated.
  printLine(formatted("ready: lock %s and segment %s (%u bytes)", LockName.data(),
                      SegmentName.data(), static_cast<unsigned>(PlayerSegmentLength)));
  return objects;
}

}  // namespace vantrel::player
