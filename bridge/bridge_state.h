// What the bridge remembers from one cycle to the next, and nothing else does.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/platform.h"

namespace vantrel {

// One of the player's objects that could not be opened or mapped for a reason other than its
// absence or its owner, or the lock that was opened but could not be taken (a wait that failed,
// not one that timed out): which object, whether it was the mapping or the taking that failed,
// and the code HostObjects::GetLastError gave.
struct ObjectFailure {
  ForeignObject object = ForeignObject::None;
  bool mapping = false;
  std::uint32_t error = 0;
  bool taking = false;
  bool operator==(const ObjectFailure&) const = default;
};

struct BridgeState {
  // The own name is known to be in the registry of the player that runs now. Cleared only
  // when a cycle finds no lock, or a lock that is another object than the last cycle's, as the
  // player has gone with its registry; an entry removed behind the bridge's back while the
  // same player runs is not added again.
  bool registered = false;
  // The identity of the lock that the last cycle opened, where the platform tells one.
  std::optional<ObjectIdentity> lockIdentity;
  // The last cycle opened a lock, and (where the platform tells identities) this same one: the
  // bridge has met this player's lock before. Only such a lock, found without its segment, can
  // be one that went with its player while the bridge waited.
  bool lockMet = false;
  // The host clock's reading at the first of the cycles in a row that owned a lock met before
  // and found no segment under its name. A second of them ends the run as a failed mapping;
  // any other cycle clears it.
  std::optional<std::uint32_t> segmentMissingSince;
  // The reply waiting for a free slot and a listening recipient. Calls that arrive while it
  // waits are answered by this same reply.
  std::optional<std::string_view> pendingReply;
  // The player's object that the last cycle found to be another user's, if any. The cycle only
  // notes a new one in foreignNotice; the entry says why on standard error once the cycle is
  // over, never inside the locked region, and clears it. So each meeting is told once: again
  // only after a cycle that found no such object.
  ForeignObject foreign = ForeignObject::None;
  ForeignObject foreignNotice = ForeignObject::None;
  // The same for an object that could not be opened or mapped for any other reason: told once
  // per change of object, step or reason.
  ObjectFailure failure;
  ObjectFailure failureNotice;
};

}  // namespace vantrel
