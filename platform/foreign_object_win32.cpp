#include <string>

#include "channel/settings.h"
#include "platform/foreign_object.h"
#include "platform/system_error_text.h"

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

std::string objectFailureReason(ForeignObject which, bool mapping, std::uint32_t error) {
  if (which == ForeignObject::None) return "";
  const std::string object = which == ForeignObject::Lock
                                 ? "the player's lock " + std::string(LockName)
                                 : "the player's segment " + std::string(SegmentName);
  return std::string(mapping ? "cannot map " : "cannot open ") + object + ": " +
         systemErrorText(error);
}

std::string lockTakingFailureReason(std::uint32_t error) {
  return "the player's lock " + std::string(LockName) +
         " cannot be taken: " + systemErrorText(error) +
         "; waiting for a player that makes a new one";
}

}  // namespace vantrel
