#include "bridge/poll_cycle.h"

#include <optional>
#include <utility>

#include "channel/current_view.h"
#include "channel/listener_registry.h"
#include "channel/message_slot.h"
#include "channel/settings.h"
#include "platform/platform.h"

namespace vantrel {
namespace {

// What a cycle finds that it acts on only after the locked region: what to tell, and whether to
// back off before its pause.
struct Findings {
  ForeignObject foreign = ForeignObject::None;
  ObjectFailure failure;
  bool backOff = false;
};

// Notes what a cycle found of another user's, so that the entry tells a new meeting once.
void noteForeign(BridgeState& state, ForeignObject seen) {
  if (seen != ForeignObject::None && seen != state.foreign) state.foreignNotice = seen;
  state.foreign = seen;
}

// The same for an object that could not be opened or mapped: told once per change.
void noteFailure(BridgeState& state, const ObjectFailure& seen) {
  if (seen.object != ForeignObject::None && seen != state.failure) state.failureNotice = seen;
  state.failure = seen;
}

// What the reason for a failed open says. Not there says nothing more than the cycle's own line
// does; another user's object is worth a word; anything else is the system's reason (no
// descriptor left, no memory), named so that it is not taken for no player. A failure without a
// reason (0) has nothing to name.
void noteOpenError(std::uint32_t error, ForeignObject object, Findings& found) {
  if (error == ErrorAccessDenied) {
    found.foreign = object;
  } else if (error != ErrorFileNotFound && error != 0) {
    found.failure = {object, /*mapping=*/false, error};
  }
}

// Registration, reception and reply, on the view bound for this locked region.
void exchangeMessages(BridgeState& state) {
  if (!state.registered && registerOwnName()) state.registered = true;

  // A call stays in the slot after it has been acknowledged; it arms the reply on every cycle
  // that still finds it, which is harmless because only one reply is ever pending.
  if (const auto argument = matchInbound()) {
    consumeInbound(*argument);
    state.pendingReply = ReplyText;
  }

  if (findName(PeerName) != -1) {
    currentOutput().print("Recipient not connected\n");
    currentHost().Sleep(BackoffMs);
  } else if (state.pendingReply && sendReply(*state.pendingReply)) {
    currentOutput().print("Message sent\n");
    state.pendingReply.reset();
  }
}

// The player's lock is owned, but the segment under the name is not there. If the lock is one
// the bridge met before, its player has most likely ended while the bridge waited: the lock
// lives on only through the bridge's handle (or another participant's, for a moment longer),
// and the next cycle finds no lock, or a new player's. So such a cycle says nothing and backs
// off; only a lock that still stands without its segment a second later is a player without
// its segment, which ends the run. True while that second lasts.
bool awaitingTheLocksEnd(HostObjects& host, BridgeState& state, bool lockMetBefore,
                         std::optional<std::uint32_t> missingSince) {
  if (!lockMetBefore) return false;
  const std::uint32_t now = host.GetTickCount();
  const std::uint32_t since = missingSince.value_or(now);
  // Unsigned, so the difference is right across the clock's wrap.
  if (now - since >= SegmentGraceMs) return false;
  state.segmentMissingSince = since;
  return true;
}

// Whether the lock under its name is still the one this cycle owns, where the platform tells
// identities. A player that replaces a killed one's objects renames its segment in while it
// holds the old lock, and the lock after it, and only then gives the old lock back: a cycle
// that got the old lock then has opened the new player's segment, which is not under its lock.
bool lockStillNamed(HostObjects& host, const BridgeState& state) {
  if (!state.lockIdentity) return true;
  ObjectIdentity named;
  return host.GetNamedObjectIdentity(LockName.data(), named) && named == *state.lockIdentity;
}

// The locked region up to the lock's release: open and map the segment, exchange, unmap and
// close it.
CycleResult attachAndExchange(HostObjects& host, BridgeState& state, CycleOutput& printed,
                               bool lockMetBefore, std::optional<std::uint32_t> missingSince,
                               Findings& found) {
  CycleResult result = CycleOk;
  const Handle segment =
      host.OpenFileMappingA(FileMapAllAccess, /*inheritHandle=*/false, SegmentName.data());
  if (segment == nullptr) {
    // Asked at once, as the next call may change it. A segment that cannot be opened shows as
    // the failed mapping, at once, unless it is not there under a lock met before.
    const std::uint32_t error = host.GetLastError();
    noteOpenError(error, ForeignObject::Segment, found);
    if (error == ErrorFileNotFound &&
        awaitingTheLocksEnd(host, state, lockMetBefore, missingSince)) {
      found.backOff = true;
      return CycleOk;
    }
  } else if (!lockStillNamed(host, state)) {
    // Touch nothing of it: this cycle belongs to the new player, with whom the next registers.
    state.registered = false;
    state.lockIdentity.reset();
    state.lockMet = false;
    if (!host.CloseHandle(segment)) {
      printed.print("CloseHandle failed\n");
      return SegmentCloseFailed;
    }
    return CycleOk;
  }
  const MappedView view = host.MapViewOfFile(segment, FileMapAllAccess, /*fileOffsetHigh=*/0,
                                             /*fileOffsetLow=*/0, /*numberOfBytesToMap=*/0);
  if (view.base == nullptr) {
    // An unopened segment has told its reason already.
    if (segment != nullptr) {
      if (const std::uint32_t error = host.GetLastError(); error != 0) {
        found.failure = {ForeignObject::Segment, /*mapping=*/true, error};
      }
    }
    printed.print("MapViewOfFile failed\n");
    result = ViewFailed;
  } else {
    const ChannelScope scope(ChannelView(view.base, view.length), host, printed);
    exchangeMessages(state);
  }

  if (view.base != nullptr && !host.UnmapViewOfFile(view.base)) {
    printed.print("UnmapViewOfFile failed\n");
    result = UnmapFailed;
  }
  if (segment != nullptr && !host.CloseHandle(segment)) {
    printed.print("CloseHandle failed\n");
    result = SegmentCloseFailed;
  }
  return result;
}

// Tells a new player from the one the last cycle found, and whether this cycle's lock is one the
// bridge met before. No lock means no player: its objects went with it, and a player that
// starts later makes a new registry, which does not list us. A lock that is another object than
// the last cycle's means the same: on Linux a new player replaces what a killed one left at
// once, renaming its own objects over the old ones, so no cycle need ever find the lock absent.
// (Windows tells no identity of a mutex, and needs none: a named object lives as long as any
// handle to it, the bridge's included, so new objects appear under the names only after the old
// ones have gone, and the names can be free unseen only in the 10 to 110 ms between two cycles,
// far less than a player takes to start.)
bool notePlayer(HostObjects& host, Handle lock, BridgeState& state) {
  if (lock == nullptr) {
    state.registered = false;
    state.lockIdentity.reset();
    state.lockMet = false;
    return false;
  }
  const bool met = std::exchange(state.lockMet, true);
  ObjectIdentity identity;
  if (!host.GetFileInformationByHandle(lock, identity)) return met;
  const bool same = !state.lockIdentity || *state.lockIdentity == identity;
  if (!same) state.registered = false;
  state.lockIdentity = identity;
  return met && same;
}

// What cannot be written is dropped: the cycle is over, and nothing of it can be repeated.
void writeOut(const CycleOutput& printed, OutputSink& output) {
  if (!printed.text().empty()) static_cast<void>(output.write(printed.text()));
}

}  // namespace

CycleResult runCycle(HostObjects& host, BridgeState& state, OutputSink& output) {
  CycleOutput printed;
  Findings found;
  // The settings are string literals, so their data() is zero-terminated.
  const Handle lock = host.OpenMutexA(MutexAllAccess, /*inheritHandle=*/false, LockName.data());
  // Another user's lock is no player of ours, only worth a word; so is one that cannot be
  // opened for any reason but its absence. Asked at once, as the calls after the open change it.
  if (lock == nullptr) noteOpenError(host.GetLastError(), ForeignObject::Lock, found);
  const bool lockMetBefore = notePlayer(host, lock, state);
  // Only one more cycle that finds the lock without its segment keeps a series of them going.
  const std::optional<std::uint32_t> missingSince =
      std::exchange(state.segmentMissingSince, std::nullopt);
  const std::uint32_t wait = host.WaitForSingleObjectEx(lock, LockWaitMs, /*alertable=*/true);

  if (wait == WaitIoCompletion) {
    // Asked to end while waiting: nothing is owned and nothing to report, and the loop ends
    // before the next cycle, so there is no back-off or pause to take.
    if (lock != nullptr) static_cast<void>(host.CloseHandle(lock));
    return CycleOk;
  }

  CycleResult result = CycleOk;
  if (wait != WaitObject0) {
    if (wait == WaitAbandoned) {
      // The wait has made us the owner of a lock whose last owner died mid-update. Touching
      // the segment now would trust whatever it left half-written, so this cycle only gives
      // the ownership back; the next cycle finds the lock in order. Should that fail, we may
      // still own it, and going on would keep it from the player for good.
      printed.print("Wait abandoned\n");
      if (!host.ReleaseMutex(lock)) {
        printed.print("ReleaseMutex failed\n");
        result = LockReleaseFailed;
      }
    } else if (wait == WaitTimeout) {
      printed.print("Wait timeout\n");
    } else {
      // No player to talk to; a lock that is there and cannot be taken (one left unrecoverable,
      // bytes that are no mutex) is worth a word, as any object that cannot be used is.
      printed.print(".");
      if (wait == WaitFailed && lock != nullptr) {
        if (const std::uint32_t error = host.GetLastError(); error != 0) {
          found.failure = {ForeignObject::Lock, /*mapping=*/false, error, /*taking=*/true};
        }
      }
    }
    // A failed close is not a reason to stop: nothing else is owned, and a lock still owned
    // after a failed release stays owned through the close, to be abandoned as the run ends.
    if (lock != nullptr) static_cast<void>(host.CloseHandle(lock));
    found.backOff = true;
  } else {
    try {
      HeldLock held(host, lock, printed);
      result = attachAndExchange(host, state, printed, lockMetBefore, missingSince, found);
      if (const CycleResult detached = held.release(); detached != CycleOk) result = detached;
    } catch (...) {
      // A bounds check stopped the cycle. The lock is given back by now, and what the cycle
      // printed before the check belongs in the output all the same.
      writeOut(printed, output);
      throw;
    }
  }

  // The lock is given back and its handle closed: only now may the cycle tell, write and wait.
  noteForeign(state, found.foreign);
  noteFailure(state, found.failure);
  writeOut(printed, output);
  if (found.backOff) host.Sleep(BackoffMs);
  host.Sleep(CyclePauseMs);
  return result;
}

}  // namespace vantrel
