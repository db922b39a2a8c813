#include <cerrno>
#include <string>

#include "channel/settings.h"
#include "platform/foreign_object.h"
#include "platform/host_objects.h"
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

// A robust mutex whose owner died, given back without being made consistent, refuses everyone
// for good (ENOTRECOVERABLE); bytes that are no mutex of this kind may give EINVAL. Only a new
// lock under the name helps: a player that starts makes one.
std::string lockTakingFailureReason(std::uint32_t error) {
  std::string meaning;
  if (error == (ErrnoError | ENOTRECOVERABLE)) {
    meaning =
        "its last owner died holding it, and it was given back without being repaired, so "
        "no one can take it any more (";
  } else if (error == (ErrnoError | EINVAL)) {
    meaning = "it holds no usable mutex (";
  }
  return "the player's lock /dev/shm/" + std::string(LockName) + " cannot be taken: " + meaning +
         systemErrorText(error) + (meaning.empty() ? "" : ")") +
         "; waiting for a player that makes a new one";
}

}  // namespace vantrel
