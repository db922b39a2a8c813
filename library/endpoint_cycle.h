// One endpoint's cycle, independent of the platform: it sees the player's objects only through
// HostObjects, and its stop requests, sends and pauses only through CycleControl, so that the
// tests run it over a segment image and a recording double.
//
// A cycle opens the lock, waits for it in short slices (a stop request ends the wait between
// two), opens and maps the segment, registers the name, takes the call addressed to it, writes
// one queued send, takes back a written send that nobody took in time, unmaps, closes, releases,
// closes. Only then does it hand out what happened, and only then does it take a back-off or its
// pause: nothing of the program runs, and nothing waits, while the lock is owned.
#pragma once

#include <atomic>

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
  EndpointCycle(HostObjects& host, CycleControl& control, const EndpointOptions& options);

  // One cycle, its hand-out and its pause. deliver gets each event after the lock's release.
  // 0 to go on; otherwise the stop request's status, or the bridge's status for a failed mapping
  // or detach (-1, -2, -3, 1, 2), or 3 when a bounds check stopped the cycle. Once a cycle has
  // ended the run, every later one returns the same at once. Whenever it returns nonzero, the
  // sends still queued are reported Unsent (Stopped) first. An exception out of deliver leaves
  // runOnce with the lock given back and the cycle's state whole: the events not yet handed out
  // are handed out first by the next call, which then goes on as usual.
  int runOnce(const std::function<void(const Event&)>& deliver);

  // How many written calls ended with no Unsent event: seen taken from the slot, or gone with
  // their player. Every other end of a send is an Unsent event.
  std::uint64_t writtenEndedCount() const { return writtenEnded_.load(); }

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

  // The cycle up to the lock's release and the close of its handle.
  int exchange(std::vector<Event>& events, Pacing& pacing);
  // The work under the lock, on the bound view; sets pacing to BackOff when the name is not
  // listed.
  void underLock(std::vector<Event>& events, Pacing& pacing, const RegionOutcome& region);
  void registerName(std::vector<Event>& events, Pacing& pacing, const RegionOutcome& region);
  void takeCall(std::vector<Event>& events);
  void checkWritten(std::uint32_t now, std::vector<Event>& events);
  void writeNext(std::vector<Event>& events);
  // Sends out of time get their Unsent, with the obstacle last seen.
  void expire(std::uint32_t now, std::vector<Event>& events);
  void notePlayerAbsent(std::vector<Event>& events);
  void notePlayerPresent();
  // The lock is a new player's (another object, or the old one under which a new registry no
  // longer lists the name): the name is to be listed again.
  void notePlayerReplaced(std::vector<Event>& events);
  void noteForeign(ForeignObject seen, std::vector<Event>& events);
  void notice(std::vector<Event>& events, std::string line);
  void reportStopped(std::vector<Event>& events);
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
  std::atomic<std::uint64_t> writtenEnded_{0};
  bool registered_ = false;
  bool fullSaid_ = false;
  PlayerState player_ = PlayerState::Unknown;
  bool listedWithPlayer_ = false;
  RegionMemory region_;  // the lock's identity, and since when it stands without its segment
  ForeignObject foreign_ = ForeignObject::None;
  std::uint32_t lockOpenError_ = 0;  // the last open's failure other than absent or foreign
  int ended_ = 0;
};

}  // namespace vantrel
