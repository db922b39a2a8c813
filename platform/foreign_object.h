// One of the player's objects that exists but is another user's: on Linux a file of another
// owner, on Windows an object this user may not open. A participant treats it as absent, as it
// is not the player this user talks to, and says why, in the platform's own words.
#pragma once

#include <cstdint>
#include <string>

namespace vantrel {

enum class ForeignObject { None, Lock, Segment };

// Why the object cannot be used, as part of one line, e.g. "the player's lock
// /dev/shm/MacromediaMutexOmega belongs to another user". Empty for None.
std::string foreignObjectReason(ForeignObject which);

// Why one of the player's objects (which names the kind, whoever owns it) could not be opened,
// or mapped, for a reason other than its absence or its owner, as part of one line, e.g. "cannot
// open the player's lock /dev/shm/MacromediaMutexOmega: Too many open files". error is the code
// HostObjects::GetLastError gave. Empty for None.
std::string objectFailureReason(ForeignObject which, bool mapping, std::uint32_t error);

// Why the player's lock, opened, cannot be taken (its wait failed: neither taken, abandoned nor
// timed out), as part of one line, e.g. "the player's lock /dev/shm/MacromediaMutexOmega cannot
// be taken: ...", with what it means where the system's words say little. error is the code
// HostObjects::GetLastError gave after the wait.
std::string lockTakingFailureReason(std::uint32_t error);

}  // namespace vantrel
