// The system calls a poll cycle cannot do without, made directly and with nothing around them:
// the floor that the bridge's cycle is measured against, in cycle_bench and in bare_loop.
//
// Attaching opens the lock object (shm_open, fstat), maps its mutex, locks it, opens the
// segment object (shm_open, fstat), maps the whole segment and reads one byte of it, so that
// the page fault a cycle takes is taken here too. Detaching unmaps the segment, closes it,
// unlocks, unmaps the mutex and closes the lock object: the cycle's order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantrel::bench {

struct BareAttachment {
  int lockDescriptor = -1;
  void* mutex = nullptr;
  int segmentDescriptor = -1;
  std::uint8_t* segment = nullptr;
  std::size_t segmentLength = 0;
};

// Attaches to the player's objects under their fixed names. False when they do not exist or
// cannot be mapped or locked, with everything given back.
bool bareAttach(BareAttachment& attachment);

// Gives back, in the cycle's order, whatever attach took.
void bareDetach(BareAttachment& attachment);

// The one call a cycle makes while there is no player: the lock's shm_open, which fails. True
// when it failed (the player is absent); a descriptor it did get is closed again.
bool bareLockAbsent();

// A sleep of the given milliseconds, as the bridge's pause makes it.
void barePause(std::uint32_t milliseconds);

}  // namespace vantrel::bench
