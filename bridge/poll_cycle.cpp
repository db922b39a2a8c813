#include "bridge/poll_cycle.h"

#include <cstdio>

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
    std::printf("Recipient not connected\n");
    currentHost().Sleep(BackoffMs);
  } else if (state.pendingReply && sendReply(*state.pendingReply)) {
    std::printf("Message sent\n");
    state.pendingReply.reset();
  }
}

// The locked region up to the lock's release: open and map the segment, exchange, unmap and
// close it.
CycleResult attachAndExchange(HostObjects& host, BridgeState& state, ForeignObject& seen) {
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
    std::printf("MapViewOfFile failed\n");
    result = ViewFailed;
  } else {
    const ChannelScope scope(ChannelView(view.base, view.length), host);
    exchangeMessages(state);
  }

  if (view.base != nullptr && !host.UnmapViewOfFile(view.base)) {
    std::printf("UnmapViewOfFile failed\n");
    result = UnmapFailed;
  }
  if (segment != nullptr && !host.CloseHandle(segment)) {
    std::printf("CloseHandle failed\n");
    result = SegmentCloseFailed;
  }
  return result;
}

}  // namespace

CycleResult runCycle(HostObjects& host, BridgeState& state) {
  // The settings are string literals, so their data() is zero-terminated.
  const Handle lock = host.OpenMutexA(MutexAllAccess, /*inheritHandle=*/false, LockName.data());
  // No lock means no player: its objects went with it. A player that starts later makes a new
  // registry, which does not list us.
  if (lock == nullptr) state.registered = false;
  // Another user's lock is no player of ours either, only worth a word. Asked at once, as the
  // wait changes it.
  ForeignObject seen = ForeignObject::None;
  if (lock == nullptr && host.GetLastError() == ErrorAccessDenied) seen = ForeignObject::Lock;
  const std::uint32_t wait = host.WaitForSingleObject(lock, LockWaitMs);

  if (wait != WaitObject0) {
    CycleResult result = CycleOk;
    if (wait == WaitAbandoned) {
      // The wait has made us the owner of a lock whose last owner died mid-update. Touching
      // the segment now would trust whatever it left half-written, so this cycle only gives
      // the ownership back; the next cycle finds the lock in order. Should that fail, we may
      // still own it, and going on would keep it from the player for good.
      std::printf("Wait abandoned\n");
      if (!host.ReleaseMutex(lock)) {
        std::printf("ReleaseMutex failed\n");
        result = LockReleaseFailed;
      }
    } else if (wait == WaitTimeout) {
      std::printf("Wait timeout\n");
    } else {
      std::printf(".");
    }
    // Nothing is owned any more that this cycle could fail to give back, so a failed close is
    // not a reason to stop.
    if (lock != nullptr) static_cast<void>(host.CloseHandle(lock));
    noteForeign(state, seen);
    host.Sleep(BackoffMs);
    host.Sleep(CyclePauseMs);
    return result;
  }

  CycleResult result = CycleOk;
  {
    HeldLock held(host, lock);
    result = attachAndExchange(host, state, seen);
    if (const CycleResult detached = held.release(); detached != CycleOk) result = detached;
  }
  noteForeign(state, seen);
  host.Sleep(CyclePauseMs);
  return result;
}

}  // namespace vantrel
