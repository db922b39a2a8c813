// The player's objects as one participant reaches them, through HostObjects: the lock handle,
// the segment handle and a view of the whole segment, each opened on the first access that
// needs it and kept until detached. Every access waits for the lock, binds the view as the
// current one while it holds it, works, and releases; the segment is touched only then.
//
// A participant that looks often (the running player) keeps its attachment; a one-shot command
// attaches for one access, and detaching gives everything back in the reverse order: view,
// segment handle, lock handle.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/platform.h"

namespace vantrel::participant {

enum class Access {
  Done,            // the work ran
  Abandoned,       // the work ran; the wait found that the lock's last owner had died holding it
  NoPlayer,        // there is no lock
  LockBusy,        // the lock was not acquired within the wait
  NoSegment,       // the lock was taken, but the segment could not be opened or mapped
  LockNotOurs,     // the lock exists but is another user's: no player of this user
  SegmentNotOurs,  // the lock was taken, but the segment is another user's
};

inline bool workRan(Access access) { return access == Access::Done || access == Access::Abandoned; }

// The objects are not there for this user, or no longer: nobody of this user plays.
inline bool playerAbsent(Access access) {
  return access == Access::NoPlayer || access == Access::NoSegment ||
         access == Access::LockNotOurs || access == Access::SegmentNotOurs;
}

// Why an access that did not run failed, as a command reports it.
std::string accessFailure(Access access);

class Attachment {
 public:
  explicit Attachment(HostObjects& host) : host_(host) {}
  ~Attachment() { detach(); }
  Attachment(const Attachment&) = delete;
  Attachment& operator=(const Attachment&) = delete;

  // Holds the lock, and only the lock, while work runs.
  Access withLock(std::uint32_t waitMs, const std::function<void()>& work);

  // Holds the lock and runs work with the whole segment bound as the current view.
  Access withSegment(std::uint32_t waitMs, const std::function<void()>& work);

  // Unmaps the view and closes the segment handle: on Windows a segment lives as long as any
  // handle or view of it, so a player removing its segment has to let go of its own first.
  void detachSegment();

  // detachSegment(), then closes the lock handle.
  void detach();

  // Whether the lock this attachment has open is still the one under the lock's name. A player
  // that replaces a killed one's objects renames its own over them, and whoever still holds the
  // old ones reaches no one through them. True where the platform tells no identity of a lock
  // (Windows, where a named object lives on while open and so is never replaced).
  bool holdsTheNamedLock();

 private:
  HostObjects& host_;
  Handle lock_ = nullptr;
  Handle segment_ = nullptr;
  MappedView view_;
};

// One access through an attachment of its own.
Access withLock(HostObjects& host, std::uint32_t waitMs, const std::function<void()>& work);
Access withSegment(HostObjects& host, std::uint32_t waitMs, const std::function<void()>& work);

}  // namespace vantrel::participant
