// The identity of the object under the player's lock's name now, where the platform tells one:
// a player that replaces another renames its objects over the old ones while it holds the old
// lock, so an endpoint compares this with the identity of the lock it holds.
#pragma once

#include <optional>

#include "platform/host_objects.h"

namespace vantrel {

// A stat of the lock's file on Linux; none on Windows, which needs none (a named object lives as
// long as any handle to it).
std::optional<ObjectIdentity> platformLockNameIdentity();

}  // namespace vantrel
