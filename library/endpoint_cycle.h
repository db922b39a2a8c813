// One endpoint's cycle, independent of the platform: it sees the player's objects only through
// HostObjects, and its stop requests, sends and pauses only through CycleControl, so that the
// tests run it over a segment image and a recording double.
//
// A cycle opens the lock, waits for it in short slices (a stop request ends the wait between
// two), opens and maps the segment, tells a new player from the one it knew (each player gets a
// generation, counted from 1), registers the name, takes the call addressed to it, sees its
// written send taken or takes it back once nobody took it in time, writes one queued send,
// unmaps, closes, releases, closes. Only then does it hand out what happened, and only then does
// it take a back-off or its pause: nothing of the program runs, and nothing waits, while the
// lock is owned. A written send ends in exactly one Taken or Unsent; at a stop, one more short
// locked region tries to take an untaken one back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "participant/slot_messages.h"
#include "platform/platform.h"
#include "vantrel/endpoint.h"

namespace vantrel {

// A send as it waits in the queue.
struct QueuedSend {
  std::uint64_t id = 0;
  std::string to;
  std::string method;
  std::string text;
  std::uint32_t handedOverAt = 0;  // GetTickCount when send() took it
  std::uint64_t player = 0;        // the generation it is for; 0: whichever player is there
};

// What a cycle asks of the endpoint around it.
class CycleControl {
 public:
  CycleControl() = default;
  CycleControl(const CycleControl&) = delete;
  CycleControl& operator=(const CycleControl&) = delete;
  virtual ~CycleControl() = default;

  // The status of a stop request, or 0. Asked between the lock wait's slices and between cycles.
  virtual int stopStatus() = 0;
  // The sends handed over since the last call, in their order. Asked before the lock is opened.
  virtual std::deque<QueuedSend> takeSends() = 0;
  // Told of count sends taken that have left the queue (written, or ended unwritten), so that
  // the queue's limit counts every send not written yet.
  virtual void sendsLeftQueue(std::size_t count) = 0;
  // True while the program's events wait for room: calls to the name are then left in the slot
  // and no send is written, so that only the outcomes of sends already handed over follow.
  // Asked under the lock: it only reads a flag.
  virtual bool callsHeld() = 0;
  // The 100 ms back-off, ended early by a stop request.
  virtual void backOff(std::uint32_t milliseconds) = 0;
  // The pause that ends a cycle, ended early by a stop request, and, after at least 1 ms, by a
  // send waiting to be written.
  virtual void pause(std::uint32_t milliseconds) = 0;
};

class EndpointCycle {
 public:
  // The lock is waited for in the locked region's slices (platform/locked_region.h), and a lock
  // may stand without its segment for its grace, before the run ends as the bridge's does.
  // How long the one locked region at a stop, which takes back a written call, waits for the
  // lock; a stop request does not cut this wait short, as it is the stop's own.
  static constexpr std::uint32_t StopTakeBackWaitMs = 100;

  EndpointCycle(HostObjects& host, CycleControl& control, const EndpointOptions& options);

  // One cycle, its hand-out and its pause. deliver gets each event after the lock's release.
  // 0 to go on; otherwise the stop request's status, or the bridge's status for a failed mapping
  // or detach (-1, -2, -3, 1, 2), or 3 when a bounds check stopped the cycle. Once a cycle has
  // ended the run, every later one returns the same at once. Whenever it returns nonzero, the
  // sends still queued are reported Unsent (Stopped) first, and a written call not yet seen
  // taken gets its outcome: at a stop request one locked region, waiting StopTakeBackWaitMs at
  // most for the lock, takes it back (Unsent, Stopped) or sees it taken (Taken); without the
  // lock, or after a failed cycle, it is left where it lies and reported Unsent (Stopped). An
  // exception out of deliver leaves runOnce with the lock given back and the cycle's state
  // whole: the events not yet handed out are handed out first by the next call, which then goes
  // on as usual.
  int runOnce(const std::function<void(const Event&)>& deliver);

 private:
  struct Pending {
    QueuedSend send;
    UnsentReason obstacle = UnsentReason::NoPlayer;  // why it is not written yet
  };
  struct Written {
    std::uint64_t id = 0;
    std::uint32_t handedOverAt = 0;
    participant::SlotMessage message;
  };
  enum class PlayerState { Unknown, Absent, Present };
  enum class Pacing { Pause, BackOff };
  // A cycle's work in the locked region, or the one region at a stop that only settles the
  // written call.
  enum class Work { Cycle, TakeBack };

  // The cycle up to the lock's release and the close of its handle.
  int exchange(std::vector<Event>& events, Pacing& pacing, Work work);
  // The work under the lock, on the bound view; sets pacing to BackOff when the name is not
  // listed, the front send's recipient does not listen, or a call was taken back.
  void underLock(std::vector<Event>& events, Pacing& pacing, Work work,
                 const RegionOutcome& region);
  // The player whose segment this region works in: a new generation unless one is current, and
  // where the lock tells no identity (Windows), a new one when the name's own entry has gone
  // (a new player's registry under its predecessor's lock). Comes before any look at the slot.
  void meetPlayer(std::vector<Event>& events, const RegionOutcome& region);
  void registerName(std::vector<Event>& events, Pacing& pacing);
  void takeCall(std::vector<Event>& events);
  // Taken (Taken), or out of time and taken back (Unsent, NotTaken; at a stop, Stopped): true
  // when it took the call back.
  bool checkWritten(std::uint32_t now, bool stopping, std::vector<Event>& events);
  // Writes the front send when its recipient is listed and the slot free; false when it was due
  // but did not fit in the segment.
  bool writeNext(std::vector<Event>& events);
  // Each waiting send's obstacle as this region sees it: its recipient unlisted, else the slot
  // busy, else the calls ahead of it (or a hold, or the back-off after a take-back).
  void noteObstacles();
  // Sends out of time get their Unsent, with the obstacle last seen.
  void expire(std::uint32_t now, std::vector<Event>& events);
  // The current player has ended (absent: no player is there; otherwise another is found in its
  // place): its written call and the sends meant for it end as PlayerGone.
  void notePlayerEnded(std::vector<Event>& events, bool absent);
  void notePlayerAbsent(std::vector<Event>& events);
  // The lock is a new player's (another object, or the old one under which a new registry no
  // longer lists the name): the old player has ended, and the name is to be listed again.
  void notePlayerReplaced(std::vector<Event>& events);
  // Sends meant for a player that is not the current one end as PlayerGone.
  void dropStrangers(std::vector<Event>& events);
  void noteForeign(ForeignObject seen, std::vector<Event>& events);
  void notice(std::vector<Event>& events, std::string line);
  void unsent(std::vector<Event>& events, std::uint64_t id, UnsentReason reason);
  // At the end of the run: the queue Unsent (Stopped), the written call settled.
  void reportStopped(std::vector<Event>& events, bool stopRequested);
  bool expired(std::uint32_t handedOverAt, std::uint32_t now) const;

  HostObjects& host_;
  CycleControl& control_;
  const EndpointOptions& options_;

  // Hands out the events waiting, each taken off before deliver sees it, so that one whose
  // delivery threw is not handed out twice.
  void handOut(const std::function<void(const Event&)>& deliver);

  // The events of a cycle, from the lock's release until deliver has seen them.
  std::deque<Event> toHandOut_;
  std::deque<Pending> queue_;
  std::optional<Written> written_;
  std::uint64_t generation_ = 0;  // players met so far
  std::uint64_t livePlayer_ = 0;  // the current player's generation; 0 while none is known
  bool registered_ = false;
  bool fullSaid_ = false;
  PlayerState player_ = PlayerState::Unknown;
  bool listedWithPlayer_ = false;
  RegionMemory region_;  // the lock's identity, and since when it stands without its segment
  ForeignObject foreign_ = ForeignObject::None;
  std::uint32_t lockOpenError_ = 0;  // the last open's failure other than absent or foreign
  int ended_ = 0;
  bool stoppedInWait_ = false;  // the lock wait was ended by a stop request
  std::size_t leftQueue_ = 0;   // sends that left the queue, told to the control after the release
};

}  // namespace vantrel
