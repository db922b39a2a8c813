// A mark that one process at a time holds, under a name, for as long as it runs: how the bridge
// keeps to one per user, an endpoint to one per name, and the stand-in player to one at a time. The
// mark goes with its holder however that ends, a kill included, so what an ended holder left is no
// obstacle to the next.
//
// On Linux it is a shared-memory object in /dev/shm, locked with flock and holding the
// holder's process ID as text; on Windows a small named file mapping holding the ID, which the
// system removes with the last handle to it.
#pragma once

#include <memory>
#include <string>

namespace vantrel {

class ProcessMark {
 public:
  // Held for as long as it lives, and given up when destroyed.
  virtual ~ProcessMark() = default;

 protected:
  ProcessMark() = default;
};

// What a claim makes of a mark that exists already. On Windows the system closes an ended
// process's handles only once it has noticed the end, so a mark can outlive its holder for a
// moment, and a holder that still runs may be on its way out. On Linux the kernel drops the lock
// with its holder: a held mark's holder runs, and both kinds of claim are refused at once.
enum class ExistingMark {
  RunningHolderRefuses,  // a holder that runs refuses at once; an ended one is waited for
  WaitForItToGo,         // waited for a while, whoever holds it, before it refuses
};

// What holds a mark, as its holder wrote it beside its process ID: the bridge's mark is held by
// the bridge itself or by an endpoint on the bridge's name (library/name_mark.h).
enum class MarkHolder { Program, Endpoint };

struct MarkClaim {
  std::unique_ptr<ProcessMark> mark;  // null when held by another or when it could not be made
  bool held = false;                  // a live process holds it
  long holder = 0;                    // that process's ID when held; 0 when not known
  std::string problem;                // why it could not be made, naming the object (not held)
  std::string reason;                 // the system's words for that, which end problem
  // Something under the name that is not this user's own mark (Linux: another user's file, a
  // link, a FIFO, a file others may write; Windows: a mapping whose owner is not this user or
  // cannot be read, an object of another kind), left exactly as it was; problem says what it is.
  bool notOwn = false;
  long owner = -1;  // the user who owns that thing, when it is another user's; -1 otherwise
  MarkHolder holderKind = MarkHolder::Program;  // what holds it, when held
};

// Claims the mark called name for this process, or tells who holds it. The name is the
// platform's own: "/name" of a shared-memory object on Linux, a kernel object's name on Windows.
// On Linux anyone may make a file in /dev/shm, so only a regular file of this (effective) user,
// with one link and not writable by group or others, is taken for the mark: anything else is
// neither written, truncated, locked nor removed (notOwn), also for root. On Windows any process
// of the session may make an object under the name, so only a mapping whose owner is this
// process's user is taken for the mark; the claimant makes its own with that owner.
// The claimant writes as what it holds the mark, for a later claimant to name.
MarkClaim claimProcessMark(const std::string& name, ExistingMark existing,
                           MarkHolder as = MarkHolder::Program);

// Whether a live process holds the mark now. Only looks: it claims nothing, so the mark may be
// claimed at any moment after it said false. One that exists but may not be opened counts as
// held: it is someone's.
bool processMarkHeld(const std::string& name);

}  // namespace vantrel
