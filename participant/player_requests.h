// Requests to a running stand-in player, left in the segment's first eight bytes.
//
// Those bytes belong to the player: the bridge never reads or writes them. A fault command that
// needs the running player to act (remove its segment, end, keep off the lock for a while)
// writes a request there under the lock, as any participant reaches the segment, and the player
// takes it on its next access. This works the same on every platform and needs no signal and no
// file: on Windows a mapping lives as long as any process holds a handle to it, so only the
// player itself can make its segment go away.
#pragma once

#include <cstdint>

namespace vantrel::participant {

inline constexpr std::int32_t RequestOffset = 0;          // u32 LE, a PlayerRequest
inline constexpr std::int32_t RequestArgumentOffset = 4;  // u32 LE

enum class PlayerRequest : std::uint32_t {
  None = 0,
  RemoveSegment = 1,  // remove the segment, keep the lock
  Stop = 2,           // end, removing both objects
  KeepOffLock = 3,    // do not touch the lock for argument milliseconds
};

struct PostedRequest {
  PlayerRequest request = PlayerRequest::None;
  std::uint32_t argument = 0;
};

// Leaves a request in the current view, replacing any that was not taken yet.
void postRequest(PlayerRequest request, std::uint32_t argument = 0);

// The request waiting in the current view, if any.
PostedRequest pendingRequest();

// Returns the waiting request and clears it; clearing is what tells the requester it was taken.
PostedRequest takeRequest();

}  // namespace vantrel::participant
