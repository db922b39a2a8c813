#include <string>

#include "bridge/foreign_object.h"
#include "channel/settings.h"

namespace vantrel {

// Windows says only that access was denied: the object may be another user's, or one that a
// program of higher integrity made in this session.
std::string foreignObjectReason(ForeignObject which) {
  switch (which) {
    case ForeignObject::Lock:
      return "the player's lock " + std::string(LockName) +
             " exists but this user may not open it (access denied)";
    case ForeignObject::Segment:
      return "the player's segment " + std::string(SegmentName) +
             " exists but this user may not open it (access denied)";
    case ForeignObject::None:
      break;
  }
  return "";
}

}  // namespace vantrel
