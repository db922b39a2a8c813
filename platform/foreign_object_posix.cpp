#include <string>

#include "channel/settings.h"
#include "platform/foreign_object.h"
#include "platform/system_error_text.h"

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

std::string objectFailureReason(ForeignObject which, bool mapping, std::uint32_t error) {
  if (which == ForeignObject::None) return "";
  const std::string object = which == ForeignObject::Lock
                                 ? "the player's lock /dev/shm/" + std::string(LockName)
                                 : "the player's segment /dev/shm/" + std::string(SegmentName);
  return std::string(mapping ? "cannot map " : "cannot open ") + object + ": " +
         systemErrorText(error);
}

}  // namespace vantrel
