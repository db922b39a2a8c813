// The player's side of its two objects: creating them, keeping them alive, and removing them.
// The bridge never does any of this; the stand-in player, the end-to-end tests and the
// benchmarks do, so that everything can run on a machine with no player.
//
// Once created, the objects are used like any other participant uses them: through
// HostObjects (open, wait, map, ..., release, close).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace vantrel::participant {

inline constexpr std::size_t PlayerSegmentLength = 65536;

// How long the lock is gone before the segment goes too, when the player ends: long enough for
// a bridge that opened the lock just before to finish its cycle on the segment. Were the
// segment gone first, that bridge would take a lock without a segment: a cycle without work,
// which it takes as the player's end, as it must when a player is killed.
inline constexpr int LockToSegmentRemovalMs = 250;

class PlayerObjects {
 public:
  // Creates the segment (zero-filled) and then the lock, both under the fixed names, replacing
  // objects that a killed player left behind. Null when they cannot be created; then whyNot,
  // when given, says what failed in the system's words.
  static std::unique_ptr<PlayerObjects> create(std::size_t segmentLength = PlayerSegmentLength,
                                               std::string* whyNot = nullptr);

  // Removes whatever of the two objects still exists.
  virtual ~PlayerObjects() = default;

  // Removes the segment and keeps the lock: the next bridge cycle cannot map a view.
  virtual void removeSegment() = 0;

 protected:
  PlayerObjects() = default;
};

}  // namespace vantrel::participant
