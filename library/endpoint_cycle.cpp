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

void EndpointCycle::notePlayerAbsent(std::vector<Event>& events) {
  registered_ = false;
  fullSaid_ = false;
  if (listedWithPlayer_) events.push_back(eventOf(EventKind::PlayerGone));
  listedWithPlayer_ = false;
  if (player_ != PlayerState::Absent) events.push_back(eventOf(EventKind::NoPlayer));
  player_ = PlayerState::Absent;
  // A call written into a segment that has gone stays reported as written: whether its
  // recipient took it before the player ended, nothing here can tell.
  if (written_) writtenEnded_.fetch_add(1);
  written_.reset();
  for (Pending& pending : queue_) pending.obstacle = UnsentReason::NoPlayer;
}

void EndpointCycle::notePlayerPresent() { player_ = PlayerState::Present; }

void EndpointCycle::notePlayerReplaced(std::vector<Event>& events) {
  registered_ = false;
  fullSaid_ = false;
  if (listedWithPlayer_) events.push_back(eventOf(EventKind::PlayerGone));
  listedWithPlayer_ = false;
  // As with a player that has gone.
  if (written_) writtenEnded_.fetch_add(1);
  written_.reset();
}

void EndpointCycle::expire(std::uint32_t now, std::vector<Event>& events) {
  // Handed over in this order on one clock, so the first that is still in time ends the look.
  while (!queue_.empty() && expired(queue_.front().send.handedOverAt, now)) {
    events.push_back(unsentEvent(queue_.front().send.id, queue_.front().obstacle));
    queue_.pop_front();
  }
}

void EndpointCycle::reportStopped(std::vector<Event>& events) {
  for (QueuedSend& send : control_.takeSends()) {
    events.push_back(unsentEvent(send.id, UnsentReason::Stopped));
  }
  for (const Pending& pending : queue_) {
    events.push_back(unsentEvent(pending.send.id, UnsentReason::Stopped));
  }
  queue_.clear();
}

void EndpointCycle::registerName(std::vector<Event>& events, Pacing& pacing,
                                 const RegionOutcome& region) {
  // As the bridge: where the lock tells no identity (Windows), an own entry that has gone is a
  // new player's registry under its predecessor's lock, and the name is listed again; where it
  // tells one (Linux), an entry removed behind the endpoint's back while the same player runs is
  // not added again, as nothing in the channel removes entries.
  if (registered_ && !region.identityTold && findName(options_.name) != -1) {
    notePlayerReplaced(events);
  }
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
  events.push_back(std::move(event));
}

void EndpointCycle::checkWritten(std::uint32_t now, std::vector<Event>& events) {
  if (!written_) return;
  if (!participant::slotHolds(written_->message)) {
    written_.reset();  // taken
    writtenEnded_.fetch_add(1);
    return;
  }
  if (!expired(written_->handedOverAt, now)) return;
  // A name left listed by a program that ended takes nothing; taken back, the slot is free again.
  participant::withdraw();
  events.push_back(unsentEvent(written_->id, UnsentReason::NotTaken));
  written_.reset();
}

void EndpointCycle::writeNext(std::vector<Event>& events) {
  for (std::size_t i = 1; i < queue_.size(); ++i) queue_[i].obstacle = UnsentReason::SlotBusy;
  if (queue_.empty()) return;
  Pending& front = queue_.front();
  if (written_) {
    front.obstacle = UnsentReason::SlotBusy;
    return;
  }
  if (findName(front.send.to) != -1) {
    front.obstacle = UnsentReason::NotListening;
    return;
  }
  if (participant::messageWaiting()) {
    front.obstacle = UnsentReason::SlotBusy;
    return;
  }
  const participant::Call call{front.send.to, options_.senderDomain, front.send.method,
                               front.send.text};
  auto message = participant::writeCall(call);
  if (!message) {
    // Only a segment too short for the call gets here: it is as good as a busy slot.
    front.obstacle = UnsentReason::SlotBusy;
    return;
  }
  Event event = eventOf(EventKind::Sent);
  event.sendId = front.send.id;
  event.timestamp = message->timestamp;
  events.push_back(std::move(event));
  written_ = Written{front.send.id, front.send.handedOverAt, std::move(*message)};
  queue_.pop_front();
}

void EndpointCycle::underLock(std::vector<Event>& events, Pacing& pacing,
                              const RegionOutcome& region) {
  notePlayerPresent();
  const std::uint32_t now = host_.GetTickCount();
  registerName(events, pacing, region);
  takeCall(events);
  checkWritten(now, events);
  writeNext(events);
  // A recipient that does not listen yet is waited for as the bridge waits for its reply's: with
  // a back-off, not a cycle every 10 ms.
  if (!queue_.empty() && queue_.front().obstacle == UnsentReason::NotListening) {
    pacing = Pacing::BackOff;
  }
}

int EndpointCycle::exchange(std::vector<Event>& events, Pacing& pacing) {
  for (QueuedSend& send : control_.takeSends()) {
    if (tooLong(send)) {
      events.push_back(unsentEvent(send.id, UnsentReason::TooLong));
    } else {
      queue_.push_back(Pending{std::move(send), UnsentReason::NoPlayer});
    }
  }
  const std::uint32_t now = host_.GetTickCount();

  RegionOutcome region;
  bool outOfBounds = false;
  const RegionSettings settings{LockWaitMs, LockWait::Sliced,
                                [this] { return control_.stopStatus(); }, /*straightOn=*/false,
                                /*workWhenAbandoned=*/false};
  runLockedRegion(
      host_, settings, region_,
      [&](ChannelView view, const RegionOutcome& sofar) {
        if (sofar.anotherLock) notePlayerReplaced(events);
        try {
          const ChannelScope scope(view, host_);
          underLock(events, pacing, sofar);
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
  Pacing pacing = Pacing::Pause;
  if (result == 0) result = exchange(events, pacing);
  // Every event of the cycle leaves only now, with the lock given back and its handle closed.
  if (result != 0) {
    // Ended before anything is handed out, so that a callback that throws cannot leave the
    // run going on.
    ended_ = result;
    reportStopped(events);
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
    reportStopped(events);
    toHandOut_.insert(toHandOut_.end(), std::make_move_iterator(events.begin()),
                      std::make_move_iterator(events.end()));
    handOut(deliver);
  }
  return result;
}

}  // namespace vantrel
