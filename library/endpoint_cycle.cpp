#include "library/endpoint_cycle.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "channel/channel_view.h"
#include "channel/current_view.h"
#include "channel/cycle_output.h"
#include "channel/listener_registry.h"
#include "channel/registry_walk.h"
#include "channel/segment_layout.h"
#include "channel/settings.h"
#include "channel/slot_decoder.h"
#include "platform/platform.h"

namespace vantrel {
namespace {

Event eventOf(EventKind kind) {
  Event event;
  event.kind = kind;
  return event;
}

Event unsentEvent(std::uint64_t id, UnsentReason reason) {
  Event event = eventOf(EventKind::Unsent);
  event.sendId = id;
  event.unsent = reason;
  return event;
}

bool tooLong(const QueuedSend& send) {
  return send.to.size() > MaxValueBytes || send.method.size() > MaxValueBytes ||
         send.text.size() > MaxValueBytes;
}

bool contains(const std::vector<std::string>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Where name is listed in the bound view; -1 when it is not.
std::int32_t listedAt(std::string_view name) {
  RegistryWalk walk(currentView());
  while (const auto entry = walk.next()) {
    if (entry->text == name) return entry->offset;
  }
  return -1;
}

}  // namespace

EndpointCycle::EndpointCycle(HostObjects& host, CycleControl& control,
                             const EndpointOptions& options)
    : host_(host), control_(control), options_(options) {}

bool EndpointCycle::expired(std::uint32_t handedOverAt, std::uint32_t now) const {
  // The clock wraps at 32 bits; the difference does not.
  return static_cast<std::uint32_t>(now - handedOverAt) > options_.sendTimeLimitMs;
}

void EndpointCycle::notice(std::vector<Event>& events, std::string line) {
  Event event = eventOf(EventKind::Notice);
  event.detail = std::move(line);
  events.push_back(std::move(event));
}

void EndpointCycle::noteForeign(ForeignObject seen, std::vector<Event>& events) {
  if (seen != ForeignObject::None && seen != foreign_) {
    notice(events, foreignObjectReason(seen) + "; waiting for a player of this user");
  }
  foreign_ = seen;
}

void EndpointCycle::unsent(std::vector<Event>& events, std::uint64_t id, UnsentReason reason) {
  events.push_back(unsentEvent(id, reason));
}

void EndpointCycle::notePlayerEnded(std::vector<Event>& events, bool absent) {
  registered_ = false;
  fullSaid_ = false;
  if (listedWithPlayer_) events.push_back(eventOf(EventKind::PlayerGone));
  listedWithPlayer_ = false;
  if (absent && player_ != PlayerState::Absent) events.push_back(eventOf(EventKind::NoPlayer));
  if (absent) player_ = PlayerState::Absent;
  // Not seen taken: whether its recipient took it before the player ended, nothing here can
  // tell, so it may have been delivered.
  if (written_) unsent(events, written_->id, UnsentReason::PlayerGone);
  written_.reset();
  livePlayer_ = 0;
  dropStrangers(events);
}

void EndpointCycle::notePlayerAbsent(std::vector<Event>& events) {
  notePlayerEnded(events, /*absent=*/true);
  for (Pending& pending : queue_) pending.obstacle = UnsentReason::NoPlayer;
}

void EndpointCycle::notePlayerReplaced(std::vector<Event>& events) {
  notePlayerEnded(events, /*absent=*/false);
}

void EndpointCycle::dropStrangers(std::vector<Event>& events) {
  std::size_t left = 0;
  for (auto pending = queue_.begin(); pending != queue_.end();) {
    const std::uint64_t player = pending->send.player;
    if (player != 0 && player != livePlayer_) {
      unsent(events, pending->send.id, UnsentReason::PlayerGone);
      pending = queue_.erase(pending);
      ++left;
    } else {
      ++pending;
    }
  }
  leftQueue_ += left;
}

void EndpointCycle::meetPlayer(std::vector<Event>& events, const RegionOutcome& region) {
  // As the bridge: where the lock tells no identity (Windows), an own entry that has gone is a
  // new player's registry under its predecessor's lock, and the name is listed again; where it
  // tells one (Linux), an entry removed behind the endpoint's back while the same player runs is
  // not added again, as nothing in the channel removes entries. Before the slot is looked at, so
  // that the new player's empty slot never reads as the old one's call taken.
  if (registered_ && !region.identityTold && findName(options_.name) != -1) {
    notePlayerReplaced(events);
  }
  player_ = PlayerState::Present;
  if (livePlayer_ == 0) livePlayer_ = ++generation_;
}

void EndpointCycle::expire(std::uint32_t now, std::vector<Event>& events) {
  // Handed over in this order on one clock, so the first that is still in time ends the look.
  std::size_t left = 0;
  while (!queue_.empty() && expired(queue_.front().send.handedOverAt, now)) {
    unsent(events, queue_.front().send.id, queue_.front().obstacle);
    queue_.pop_front();
    ++left;
  }
  leftQueue_ += left;
}

void EndpointCycle::reportStopped(std::vector<Event>& events, bool stopRequested) {
  std::size_t left = 0;
  for (QueuedSend& send : control_.takeSends()) {
    unsent(events, send.id, UnsentReason::Stopped);
    ++left;
  }
  for (const Pending& pending : queue_) {
    unsent(events, pending.send.id, UnsentReason::Stopped);
    ++left;
  }
  queue_.clear();
  leftQueue_ += left;
  if (!written_) return;
  // Left in the slot, a call to a name that nobody serves would keep the slot from everyone
  // until the player ends: one short region takes it back. After a failed cycle the objects are
  // not touched again.
  if (stopRequested) {
    Pacing unused = Pacing::Pause;
    static_cast<void>(exchange(events, unused, Work::TakeBack));
  }
  if (written_) unsent(events, written_->id, UnsentReason::Stopped);
  written_.reset();
}

void EndpointCycle::registerName(std::vector<Event>& events, Pacing& pacing) {
  if (registered_) return;
  const std::string& name = options_.name;
  std::int32_t offset = -1;
  const std::int32_t end = findName(name);
  if (end == -1) {
    offset = listedAt(name);
  } else {
    ChannelView& view = currentView();
    const auto entryBytes = static_cast<std::int32_t>(name.size()) + 1;
    if (end < RegistryLimit && view.contains(end, entryBytes)) {
      auto entry = view.writableBytes(end, entryBytes);
      std::memcpy(entry.data(), name.data(), name.size());
      entry[name.size()] = 0;
      // The list ends after the new entry whatever lies beyond it.
      const std::int32_t after = end + entryBytes;
      if (after < RegistryLimit && view.contains(after, 1)) view.setByte(after, 0);
      offset = end;
    }
  }
  if (offset < 0) {
    if (!fullSaid_) events.push_back(eventOf(EventKind::RegistryFull));
    fullSaid_ = true;
    pacing = Pacing::BackOff;
    return;
  }
  registered_ = true;
  listedWithPlayer_ = true;
  fullSaid_ = false;
  Event event = eventOf(EventKind::Listening);
  event.registryOffset = offset;
  event.player = livePlayer_;
  events.push_back(std::move(event));
}

void EndpointCycle::takeCall(std::vector<Event>& events) {
  const DecodedSlot slot = decodeSlot(currentView());
  if (!slot.size || *slot.size == 0 || !slot.complete()) return;
  // Byte for byte, all of it: a prefix of the name, or the name with more after a zero, is
  // another name.
  if (slot.addressee().bytes() != options_.name) return;
  ReceivedCall call{std::string(slot.addressee().bytes()), std::string(slot.domain().bytes()),
                    std::string(slot.method().bytes()), std::string(slot.argument().bytes()),
                    slot.timestamp.value_or(0)};
  // Acknowledged whatever becomes of it: left in the slot, it would keep the slot from everyone.
  participant::acknowledge();
  Event event = eventOf(EventKind::Call);
  if (!contains(options_.acceptedDomains, call.domain)) {
    event.kind = EventKind::Ignored;
    event.detail = "the sender domain is not accepted";
  } else if (!options_.methods.empty() && !contains(options_.methods, call.method)) {
    event.kind = EventKind::Ignored;
    event.detail = "the method is not taken";
  }
  event.call = std::move(call);
  if (event.kind == EventKind::Call) event.player = livePlayer_;
  events.push_back(std::move(event));
}

bool EndpointCycle::checkWritten(std::uint32_t now, bool stopping, std::vector<Event>& events) {
  if (!written_) return false;
  if (!participant::slotHolds(written_->message)) {
    Event event = eventOf(EventKind::Taken);
    event.sendId = written_->id;
    events.push_back(std::move(event));
    written_.reset();
    return false;
  }
  if (!stopping && !expired(written_->handedOverAt, now)) return false;
  // A name left listed by a program that ended takes nothing; taken back, the slot is free again.
  participant::withdraw();
  unsent(events, written_->id, stopping ? UnsentReason::Stopped : UnsentReason::NotTaken);
  written_.reset();
  return true;
}

bool EndpointCycle::writeNext(std::vector<Event>& events) {
  if (queue_.empty() || written_) return true;
  const Pending& front = queue_.front();
  if (findName(front.send.to) != -1 || participant::messageWaiting()) return true;
  const participant::Call call{front.send.to, options_.senderDomain, front.send.method,
                               front.send.text};
  auto message = participant::writeCall(call);
  if (!message) return false;
  Event event = eventOf(EventKind::Sent);
  event.sendId = front.send.id;
  event.timestamp = message->timestamp;
  events.push_back(std::move(event));
  written_ = Written{front.send.id, front.send.handedOverAt, std::move(*message)};
  queue_.pop_front();
  ++leftQueue_;
  return true;
}

void EndpointCycle::noteObstacles() {
  // A segment too short for the slot's fields has no slot to write into: as good as a busy one.
  const ChannelView& view = currentView();
  const bool slotBusy = !view.contains(SizeOffset, 4) || participant::messageWaiting();
  for (Pending& pending : queue_) {
    if (findName(pending.send.to) != -1) {
      pending.obstacle = UnsentReason::NotListening;
    } else if (slotBusy) {
      pending.obstacle = UnsentReason::SlotBusy;
    } else {
      pending.obstacle = UnsentReason::Queued;
    }
  }
}

void EndpointCycle::underLock(std::vector<Event>& events, Pacing& pacing, Work work,
                              const RegionOutcome& region) {
  // Before anything reads the slot: a new player's empty slot is not the old one's taken call.
  meetPlayer(events, region);
  const std::uint32_t now = host_.GetTickCount();
  if (work == Work::TakeBack) {
    static_cast<void>(checkWritten(now, /*stopping=*/true, events));
    return;
  }
  registerName(events, pacing);
  // Read once, so that the calls and the sends of one region follow the same answer.
  const bool held = control_.callsHeld();
  if (!held) takeCall(events);
  const bool tookBack = checkWritten(now, /*stopping=*/false, events);
  dropStrangers(events);
  // Those out of time end now, with what held them back at the last look, so that the one
  // written next is one in time.
  expire(now, events);
  // After a take-back nothing is written for a back-off, so that the player and the others get
  // the slot beside a steady sender to a name that nobody serves.
  if (tookBack) pacing = Pacing::BackOff;
  const bool fitted = held || tookBack || writeNext(events);
  noteObstacles();
  // Only a segment too short for the call keeps a front send with its recipient listed and the
  // slot free: it is as good as a busy slot.
  if (!fitted) queue_.front().obstacle = UnsentReason::SlotBusy;
  // A recipient that does not listen yet is waited for as the bridge waits for its reply's: with
  // a back-off, not a cycle every 10 ms.
  if (!queue_.empty() && queue_.front().obstacle == UnsentReason::NotListening) {
    pacing = Pacing::BackOff;
  }
}

int EndpointCycle::exchange(std::vector<Event>& events, Pacing& pacing, Work work) {
  std::size_t refused = 0;
  // The region at a stop comes after the stop has reported the queue: a send taken now would
  // be left in the queue with no outcome.
  std::deque<QueuedSend> handedOver;
  if (work == Work::Cycle) handedOver = control_.takeSends();
  for (QueuedSend& send : handedOver) {
    if (tooLong(send)) {
      unsent(events, send.id, UnsentReason::TooLong);
      ++refused;
    } else {
      queue_.push_back(Pending{std::move(send), UnsentReason::NoPlayer});
    }
  }
  leftQueue_ += refused;
  // Those for a player already gone end at once.
  dropStrangers(events);
  const std::uint32_t now = host_.GetTickCount();

  RegionOutcome region;
  bool outOfBounds = false;
  // A cycle's wait is cut short by a stop request between two slices; the region at a stop has
  // been asked for by one, and waits its short limit.
  const RegionSettings settings =
      work == Work::Cycle
          ? RegionSettings{LockWaitMs, LockWait::Sliced, [this] { return control_.stopStatus(); },
                           /*straightOn=*/false, /*workWhenAbandoned=*/false}
          : RegionSettings{StopTakeBackWaitMs,
                           LockWait::Sliced,
                           {},
                           /*straightOn=*/false,
                           /*workWhenAbandoned=*/false};
  runLockedRegion(
      host_, settings, region_,
      [&](ChannelView view, const RegionOutcome& sofar) {
        if (sofar.anotherLock) notePlayerReplaced(events);
        try {
          const ChannelScope scope(view, host_);
          underLock(events, pacing, work, sofar);
        } catch (const ViewBoundsError&) {
          outOfBounds = true;
        }
      },
      region);
  if (region.anotherLock && region.step != RegionStep::WorkDone) notePlayerReplaced(events);
  if (region.step != RegionStep::NoLock) lockOpenError_ = 0;

  int result = CycleOk;
  bool absent = false;
  ForeignObject seen = ForeignObject::None;
  switch (region.step) {
    case RegionStep::NoLock: {
      const std::uint32_t error = region.lockError;
      noteForeign(error == ErrorAccessDenied ? ForeignObject::Lock : ForeignObject::None, events);
      // Any other failure than "not there" and "not ours" (no descriptors left, say) is no player
      // either, but worth a word, once until it changes.
      const bool otherFailure =
          error != 0 && error != ErrorFileNotFound && error != ErrorAccessDenied;
      if (otherFailure && error != lockOpenError_) {
        notice(events, "the player's lock " + std::string(LockName) +
                           " cannot be opened: " + systemErrorText(error));
      }
      lockOpenError_ = otherFailure ? error : 0;
      notePlayerAbsent(events);
      expire(now, events);
      pacing = Pacing::BackOff;
      return CycleOk;
    }
    case RegionStep::Stopped:
      stoppedInWait_ = true;
      return region.stopStatus;
    case RegionStep::Abandoned:
    case RegionStep::TimedOut:
    case RegionStep::NotAcquired:
      if (region.releaseFailed) {
        notice(events, "ReleaseMutex failed");
        result = LockReleaseFailed;
      }
      expire(now, events);
      pacing = Pacing::BackOff;
      return result;
    case RegionStep::SegmentForeign:
      seen = ForeignObject::Segment;
      absent = true;
      break;
    case RegionStep::SegmentMissing:
      // Far more often a lock that went with its player while this cycle waited for it than a
      // player without its segment: only a lock that stands without one for a second ends the
      // run, as the bridge's does.
      if (region.segmentPastGrace) {
        notice(events, "MapViewOfFile failed: the player's lock stands without its segment");
        result = ViewFailed;
      } else {
        absent = true;
      }
      break;
    case RegionStep::PlayerGone:
      absent = true;
      break;
    case RegionStep::SegmentUnopened:
      notice(events, "MapViewOfFile failed: the player's segment cannot be opened: " +
                         systemErrorText(region.segmentError));
      result = ViewFailed;
      break;
    case RegionStep::NewPlayer:
      // A new player renamed its objects in while this cycle held the old lock: the segment is
      // the new player's, and was left alone. The next cycle meets the new lock.
      notePlayerReplaced(events);
      break;
    case RegionStep::MapFailed:
      notice(events, "MapViewOfFile failed");
      result = ViewFailed;
      break;
    case RegionStep::WorkDone:
      break;
  }
  // Each failed detach step, in the order of the steps; the last one decides.
  if (region.unmapFailed) notice(events, "UnmapViewOfFile failed");
  if (region.segmentCloseFailed) notice(events, "CloseHandle failed");
  if (region.releaseFailed) notice(events, "ReleaseMutex failed");
  if (region.lockCloseFailed) notice(events, "CloseHandle failed");
  if (const CycleResult detached = region.detachResult(); detached != CycleOk) result = detached;
  noteForeign(seen, events);
  if (absent) {
    notePlayerAbsent(events);
    pacing = Pacing::BackOff;
  }
  expire(now, events);
  if (outOfBounds) {
    notice(events, "internal error: a segment access outside the view was stopped");
    if (result == CycleOk) result = InternalErrorExit;
  }
  return result;
}

void EndpointCycle::handOut(const std::function<void(const Event&)>& deliver) {
  // The queue hears of the room made first, as its mutex is not taken under the lock.
  if (leftQueue_ != 0) control_.sendsLeftQueue(std::exchange(leftQueue_, 0));
  while (!toHandOut_.empty()) {
    const Event event = std::move(toHandOut_.front());
    toHandOut_.pop_front();
    deliver(event);
  }
}

int EndpointCycle::runOnce(const std::function<void(const Event&)>& deliver) {
  // What a throwing callback left of the last cycle goes first, in its order.
  handOut(deliver);
  if (ended_ != 0) return ended_;
  std::vector<Event> events;
  int result = control_.stopStatus();
  bool stopRequested = result != 0;
  Pacing pacing = Pacing::Pause;
  if (result == 0) {
    result = exchange(events, pacing, Work::Cycle);
    stopRequested = stoppedInWait_;
  }
  // Every event of the cycle leaves only now, with the lock given back and its handle closed.
  if (result != 0) {
    // Ended before anything is handed out, so that a callback that throws cannot leave the
    // run going on.
    ended_ = result;
    reportStopped(events, stopRequested);
  }
  toHandOut_.insert(toHandOut_.end(), std::make_move_iterator(events.begin()),
                    std::make_move_iterator(events.end()));
  events.clear();
  handOut(deliver);
  if (result != 0) return result;
  if (pacing == Pacing::BackOff) control_.backOff(BackoffMs);
  control_.pause(CyclePauseMs);
  result = control_.stopStatus();
  if (result != 0) {
    ended_ = result;
    reportStopped(events, /*stopRequested=*/true);
    toHandOut_.insert(toHandOut_.end(), std::make_move_iterator(events.begin()),
                      std::make_move_iterator(events.end()));
    handOut(deliver);
  }
  return result;
}

}  // namespace vantrel
