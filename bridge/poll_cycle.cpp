#include "bridge/poll_cycle.h"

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
void exchangeMessages(BridgeState& state, const RegionOutcome& region) {
  // Where the lock tells no identity (Windows), a new player can open its predecessor's lock
  // while someone still holds it, and make a new segment under it: the only sign is the
  // registry, which no longer lists us. So there an own entry that has gone is a new player's
  // registry, and the name is listed again. Where the lock tells its identity (Linux) a new
  // player is always another lock, and an entry removed while the same player runs stays away.
  if (state.registered && !region.identityTold && findName(OwnName) != -1) {
    state.registered = false;
  }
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

// What cannot be written is dropped: the cycle is over, and nothing of it can be repeated.
void writeOut(const CycleOutput& printed, OutputSink& output) {
  if (!printed.text().empty()) static_cast<void>(output.write(printed.text()));
}

// A new player, or none: its registry goes with it, and a new one does not list us.
void forgetPlayer(BridgeState& state) { state.registered = false; }

// Each failed detach step's line, in the order of the steps; the last one decides.
CycleResult reportDetach(const RegionOutcome& region, CycleOutput& printed) {
  if (region.unmapFailed) printed.print("UnmapViewOfFile failed\n");
  if (region.segmentCloseFailed) printed.print("CloseHandle failed\n");
  if (region.releaseFailed) printed.print("ReleaseMutex failed\n");
  if (region.lockCloseFailed) printed.print("CloseHandle failed\n");
  return region.detachResult();
}

// What the cycle makes of a region that did not get to the work. The segment's failures end the
// run as a failed mapping, at once; a missing one only once it has stood so for a second.
CycleResult reportRegion(const RegionOutcome& region, BridgeState& state, CycleOutput& printed,
                         Findings& found) {
  switch (region.step) {
    case RegionStep::NoLock:
      // No lock means no player: its objects went with it, and a player that starts later
      // makes a new registry. Another user's lock is no player of ours, only worth a word; so
      // is one that cannot be opened for any reason but its absence.
      forgetPlayer(state);
      noteOpenError(region.lockError, ForeignObject::Lock, found);
      printed.print(".");
      found.backOff = true;
      return CycleOk;
    case RegionStep::Abandoned:
    case RegionStep::TimedOut:
    case RegionStep::NotAcquired:
      // An abandoned wait has made us the owner of a lock whose last owner died mid-update.
      // Touching the segment then would trust whatever it left half-written, so the region only
      // gave the ownership back; the next cycle finds the lock in order.
      printed.print(region.step == RegionStep::Abandoned  ? "Wait abandoned\n"
                    : region.step == RegionStep::TimedOut ? "Wait timeout\n"
                                                          : ".");
      // No player to talk to; a lock that is there and cannot be taken (one left unrecoverable,
      // bytes that are no mutex) is worth a word, as any object that cannot be used is.
      if (region.waitError != 0) {
        found.failure = {ForeignObject::Lock, /*mapping=*/false, region.waitError,
                         /*taking=*/true};
      }
      found.backOff = true;
      return CycleOk;
    case RegionStep::SegmentMissing:
      if (region.segmentPastGrace) break;
      // Most likely a player that ended while the bridge waited: nothing to say yet.
      found.backOff = true;
      return CycleOk;
    case RegionStep::PlayerGone:
      forgetPlayer(state);
      found.backOff = true;
      return CycleOk;
    case RegionStep::NewPlayer:
      // This cycle belongs to the new player, with whom the next registers.
      forgetPlayer(state);
      return CycleOk;
    case RegionStep::SegmentForeign:
    case RegionStep::SegmentUnopened:
      noteOpenError(region.segmentError, ForeignObject::Segment, found);
      break;
    case RegionStep::MapFailed:
      if (region.mapError != 0) {
        found.failure = {ForeignObject::Segment, /*mapping=*/true, region.mapError};
      }
      break;
    case RegionStep::Stopped:
    case RegionStep::WorkDone:
      return CycleOk;
  }
  printed.print("MapViewOfFile failed\n");
  return ViewFailed;
}

}  // namespace

CycleResult runCycle(HostObjects& host, BridgeState& state, OutputSink& output) {
  CycleOutput printed;
  Findings found;
  const RegionSettings settings{LockWaitMs,
                                LockWait::Alertable,
                                {},
                                /*straightOn=*/true,
                                /*workWhenAbandoned=*/false};
  RegionOutcome region;
  try {
    runLockedRegion(
        host, settings, state.region,
        [&](ChannelView view, const RegionOutcome& sofar) {
          if (sofar.anotherLock) forgetPlayer(state);
          const ChannelScope scope(view, host, printed);
          exchangeMessages(state, sofar);
        },
        region);
  } catch (...) {
    // A bounds check stopped the cycle. The lock is given back by now, and what the cycle
    // printed before the check belongs in the output all the same.
    static_cast<void>(reportDetach(region, printed));
    writeOut(printed, output);
    throw;
  }
  // Asked to end while waiting: nothing is owned and nothing to report, and the loop ends
  // before the next cycle, so there is no back-off or pause to take.
  if (region.step == RegionStep::Stopped) return CycleOk;
  if (region.anotherLock && region.step != RegionStep::WorkDone) forgetPlayer(state);

  CycleResult result = reportRegion(region, state, printed, found);
  if (const CycleResult detached = reportDetach(region, printed); detached != CycleOk) {
    result = detached;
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
