#include "bridge/poll_cycle.h"

#include "bridge/held_lock.h"
#include "channel/current_view.h"
#include "channel/listener_registry.h"
#include "channel/message_slot.h"
#include "channel/settings.h"

namespace vantrel {
namespace {

// Notes what a cycle found of another user's, so that the entry tells a new meeting once.
void noteForeign(BridgeState& state, ForeignObject seen) {
  if (seen != ForeignObject::None && seen != state.foreign) state.foreignNotice = seen;
  state.foreign = seen;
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

// The locked region up to the lock's release: open and map the segment, exchange, unmap and
// close it.
CycleResult attachAndExchange(HostObjects& host, BridgeState& state, CycleOutput& printed,
                               ForeignObject& seen) {
  CycleResult result = CycleOk;
  // An unopened segment is not tested here: it shows as the failed mapping.
  const Handle segment =
      host.OpenFileMappingA(FileMapAllAccess, /*inheritHandle=*/false, SegmentName.data());
  // Asked at once, as the next call may change it. Another user's segment still shows as the
  // failed mapping.
  if (segment == nullptr && host.GetLastError() == ErrorAccessDenied) seen = ForeignObject::Segment;
  const MappedView view = host.MapViewOfFile(segment, FileMapAllAccess, /*fileOffsetHigh=*/0,
                                             /*fileOffsetLow=*/0, /*numberOfBytesToMap=*/0);
  if (view.base == nullptr) {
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

// Tells a new player from the one the last cycle found. No lock means no player: its objects
// went with it, and a player that starts later makes a new registry, which does not list us.
// A lock that is another object than the last cycle's means the same: on Linux a new player
// replaces what a killed one left at once, renaming its own objects over the old ones, so no
// cycle need ever find the lock absent. (Windows tells no identity of a mutex, and needs none:
// a named object lives as long as any handle to it, the bridge's included, so new objects
// appear under the names only after the old ones have gone, and the names can be free unseen
// only in the 10 to 110 ms between two cycles, far less than a player takes to start.)
void notePlayer(HostObjects& host, Handle lock, BridgeState& state) {
  if (lock == nullptr) {
    state.registered = false;
    state.lockIdentity.reset();
    return;
  }
  ObjectIdentity identity;
  if (!host.GetFileInformationByHandle(lock, identity)) return;
  if (state.lockIdentity && *state.lockIdentity != identity) state.registered = false;
  state.lockIdentity = identity;
}

// What cannot be written is dropped: the cycle is over, and nothing of it can be repeated.
void writeOut(const CycleOutput& printed, OutputSink& output) {
  if (!printed.text().empty()) static_cast<void>(output.write(printed.text()));
}

}  // namespace

CycleResult runCycle(HostObjects& host, BridgeState& state, OutputSink& output) {
  CycleOutput printed;
  // The settings are string literals, so their data() is zero-terminated.
  const Handle lock = host.OpenMutexA(MutexAllAccess, /*inheritHandle=*/false, LockName.data());
  // Another user's lock is no player of ours, only worth a word. Asked at once, as the calls
  // after the open change it.
  ForeignObject seen = ForeignObject::None;
  if (lock == nullptr && host.GetLastError() == ErrorAccessDenied) seen = ForeignObject::Lock;
  notePlayer(host, lock, state);
  const std::uint32_t wait = host.WaitForSingleObjectEx(lock, LockWaitMs, /*alertable=*/true);

  if (wait == WaitIoCompletion) {
    // Asked to end while waiting: nothing is owned and nothing to report, and the loop ends
    // before the next cycle, so there is no back-off or pause to take.
    if (lock != nullptr) static_cast<void>(host.CloseHandle(lock));
    return CycleOk;
  }

  if (wait != WaitObject0) {
    CycleResult result = CycleOk;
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
      printed.print(".");
    }
    // A failed close is not a reason to stop: nothing else is owned, and a lock still owned
    // after a failed release stays owned through the close, to be abandoned as the run ends.
    if (lock != nullptr) static_cast<void>(host.CloseHandle(lock));
    noteForeign(state, seen);
    writeOut(printed, output);
    host.Sleep(BackoffMs);
    host.Sleep(CyclePauseMs);
    return result;
  }

  CycleResult result = CycleOk;
  try {
    HeldLock held(host, lock, printed);
    result = attachAndExchange(host, state, printed, seen);
    if (const CycleResult detached = held.release(); detached != CycleOk) result = detached;
  } catch (...) {
    // A bounds check stopped the cycle. The lock is given back by now, and what the cycle
    // printed before the check belongs in the output all the same.
    writeOut(printed, output);
    throw;
  }
  noteForeign(state, seen);
  writeOut(printed, output);
  host.Sleep(CyclePauseMs);
  return result;
}

}  // namespace vantrel
