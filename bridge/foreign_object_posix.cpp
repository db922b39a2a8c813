#include <string>

#include "bridge/foreign_object.h"
#include "channel/settings.h"

namespace vantrel {

// The objects are files in /dev/shm, so a user can look them up by these paths.
std::string foreignObjectReason(ForeignObject which) {
  switch (which) {
    case ForeignObject::Lock:
      return "the player's lock /dev/shm/" + std::string(LockName) + " belongs to another user";
    case ForeignObject::Segment:
      return "the player's segment /dev/shm/" + std::string(SegmentName) +
             " belongs to another user";
    case ForeignObject::None:
      break;
  }
  return "";
}

}  // namespace vantrel
