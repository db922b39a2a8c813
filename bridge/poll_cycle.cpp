#include "bridge/poll_cycle.h"

#include "bridge/held_lock.h"
#include "channel/current_view.h"
#include "channel/listener_registry.h"
#include "channel/message_slot.h"
#include "channel/settings.h"

namespace vantrel {
namespace {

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
CycleResult attachAndExchange(HostObjects& host, BridgeState& state, CycleOutput& printed) {
  CycleResult result = CycleOk;
  // An unopened segment is not tested here: it shows as the failed mapping.
  const Handle segment =
      host.OpenFileMappingA(FileMapAllAccess, /*inheritHandle=*/false, SegmentName.data());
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

// What cannot be written is dropped: the cycle is over, and nothing of it can be repeated.
void writeOut(const CycleOutput& printed, OutputSink& output) {
  if (!printed.text().empty()) static_cast<void>(output.write(printed.text()));
}

}  // namespace

CycleResult runCycle(HostObjects& host, BridgeState& state, OutputSink& output) {
  CycleOutput printed;
  // The settings are string literals, so their data() is zero-terminated.
  const Handle lock = host.OpenMutexA(MutexAllAccess, /*inheritHandle=*/false, LockName.data());
  // No lock means no player: its objects went with it. A player that starts later makes a new
  // registry, which does not list us.
  if (lock == nullptr) state.registered = false;
  const std::uint32_t wait = host.WaitForSingleObject(lock, LockWaitMs);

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
    // Nothing is owned any more that this cycle could fail to give back, so a failed close is
    // not a reason to stop.
    if (lock != nullptr) static_cast<void>(host.CloseHandle(lock));
    writeOut(printed, output);
    host.Sleep(BackoffMs);
    host.Sleep(CyclePauseMs);
    return result;
  }

  CycleResult result = CycleOk;
  try {
    HeldLock held(host, lock, printed);
    result = attachAndExchange(host, state, printed);
    if (const CycleResult detached = held.release(); detached != CycleOk) result = detached;
  } catch (...) {
    // A bounds check stopped the cycle. The lock is given back by now, and what the cycle
    // printed before the check belongs in the output all the same.
    writeOut(printed, output);
    throw;
  }
  writeOut(printed, output);
  host.Sleep(CyclePauseMs);
  return result;
}

}  // namespace vantrel
