// An endpoint on the player's local-connection channel: a connection name that this program
// owns, listed with every player that runs, receiving the calls addressed to it and sending calls
// to other names. Usable from C++17.
//
// The contract every endpoint keeps, whatever the program does:
// - No code of the program runs while the player's lock is owned. Events are handed out after
//   the cycle that produced them has given the lock back; sends are queued and written by the
//   next cycle.
// - The lock is never owned across anything that can block on someone else: no stream, no file,
//   no callback, no wait but the lock's own and the channel's pauses.
// - Every read of the segment is bounded by the mapped view; any segment content is safe.
// - A player that ends, crashes or is replaced is survived: the name is listed again with the
//   next player. Each player the endpoint meets gets a generation, counted from 1; a send that
//   names one is written only into that player's segment.
// - Every send ends in exactly one outcome: Unsent, or, once written (Sent), one Taken or one
//   Unsent. A call written into the slot never keeps it: it is taken back when nobody takes it
//   within the limit, and at a stop.
// - One endpoint per name and user: a second endpoint on a name that a live one holds is refused
//   at open. An endpoint on the bridge's own name shares the bridge's mark.
// - Failures are values; nothing here throws. An exception that the program's own callback
//   throws out of run() leaves run() (or step()) only after the cycle has given the lock back,
//   with the endpoint whole: the events of that cycle not yet handed out come first from the
//   next step() or run(), and the endpoint goes on as if the callback had returned.
//
// Threads: step() and run() of one endpoint are called from one thread at a time, and so is
// its destruction, with no step() or run() under way. send(), holdCalls(), requestStop(),
// stopStatus(), sendsInFlight() and options() may be called from any thread, at any time while
// it exists.
// Two endpoints, in one thread or in two, share nothing but the channel.
#pragma once

// The library's version, as these headers give it; libraryVersion() gives the library's own.
#define VANTREL_VERSION_MAJOR 0
#define VANTREL_VERSION_MINOR 2
#define VANTREL_VERSION_PATCH 0
#define VANTREL_VERSION_STRING "0.2.0"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// The version of the library linked in, such as "0.2.0": VANTREL_VERSION_STRING as it was
// built. A program built against other headers than the library it links can tell so.
const char* libraryVersion();

// What step() and run() return. 0 goes on; any other status ends the run, and every later
// step() returns the same at once. A stop request's status is any other nonzero value the
// program (or catchStopSignals()) asked for; the others are the bridge's own exit statuses.
enum StepStatus : int {
  StepGoOn = 0,
  StepMapFailed = -1,           // the player's segment could not be opened or mapped
  StepUnmapFailed = -2,         // unmapping the segment failed
  StepSegmentCloseFailed = -3,  // closing the segment's handle failed
  StepReleaseFailed = 1,        // releasing the player's lock failed: it may still be owned
  StepLockCloseFailed = 2,      // closing the lock's handle failed
  StepInternalError = 3,        // a segment access outside the view was stopped (a bug)
};

// A short English phrase for a status of step(), such as "releasing the player's lock failed";
// for any other nonzero status "stopped with status N". A stop request with one of the values
// above reads as that value does: stopStatus() tells the two apart.
std::string stepStatusText(int status);

// The longest value a call can carry: each of its four values has one length byte.
inline constexpr std::size_t MaxValueBytes = 255;

// The platform operations an endpoint reaches the player's objects, the clock and the pause
// through, one per system call (the player's named lock and segment, GetTickCount, Sleep). Not
// defined in the installed headers: within the project, platform/host_objects.h defines it.
class HostObjects;

struct EndpointOptions {
  // The connection name to listen on, for example "localhost:toExe".
  std::string name;
  // Calls from other sender domains are acknowledged and reported as ignored.
  std::vector<std::string> acceptedDomains{"localhost"};
  // The methods taken; empty takes every method. Calls of others are acknowledged and ignored.
  std::vector<std::string> methods;
  // The sender domain written into the calls this endpoint sends.
  std::string senderDomain = "localhost";
  // How long a send may wait, from when it was handed over, for its recipient to be listed and
  // the slot to be free, and then for the written call to be taken.
  std::uint32_t sendTimeLimitMs = 5000;
  // How many sends may wait at once; a send beyond that is refused.
  std::size_t sendQueueLimit = 256;
  // The host layer, as a database's options take its environment: null (the default) for the
  // platform's own, which lives as long as the process. Any other is the caller's, not the
  // endpoint's: it must outlive the endpoint, and is used from the thread that steps the
  // endpoint and, for GetTickCount, from every thread that calls send(). A test gives a
  // recording double; the mark on the name is the platform's whatever is given.
  HostObjects* host = nullptr;
};

// A call as it lay in the slot: the four values as bytes, and the timestamp field.
struct ReceivedCall {
  std::string to;
  std::string domain;
  std::string method;
  std::string text;
  std::uint32_t timestamp = 0;
};

enum class EventKind {
  Listening,     // listed with a player (offset in registryOffset); again with each new player
  NoPlayer,      // no player of this user (said once, again after a player was there)
  PlayerGone,    // the player the endpoint was listed with has gone
  RegistryFull,  // the registry has no room for the name (said once per player)
  Call,          // a call to this name, accepted (player: the generation of the player it came
                 // from, to hand back to send())
  Ignored,       // a call to this name refused by its domain or method: acknowledged all the same
  Sent,          // a send was written into the slot (timestamp); exactly one Taken or one Unsent
                 // for the same id follows
  Unsent,        // a send was not written, or written and not seen taken (unsent says why)
  Notice,        // something the program should tell its user (detail): another user's objects,
                 // an object that could not be opened, a mark that could not be used
  Taken,         // a written send was seen taken from the slot by its recipient
};

// What held a send back: for one not written, its own recipient's and the slot's state when its
// limit ran out, whatever its place in the queue.
enum class UnsentReason {
  NotListening,  // its recipient was not listed when its limit ran out
  SlotBusy,      // its recipient was listed, but the slot was busy
  NotTaken,      // written, but nobody took it within the time limit: taken back
  TooLong,       // a value is longer than MaxValueBytes
  NoPlayer,      // no player ran when its limit ran out
  Stopped,       // the endpoint stopped before it was sent, or before a written call was seen
                 // taken: then taken back, or, without the lock within 100 ms, left in the slot
  PlayerGone,    // its player ended before it was seen taken, so it may have been delivered; or
                 // it was meant for a player (a generation) that is no longer there: not written
  Queued,        // its recipient was listed and the slot free, but sends ahead of it, written in
                 // their order, kept it waiting (or the program's events waited for room)
};

// A short English phrase for reason, such as "the recipient is not listening".
const char* unsentReasonText(UnsentReason reason);

struct Event {
  EventKind kind = EventKind::Notice;
  ReceivedCall call;                                 // Call, Ignored
  std::uint64_t sendId = 0;                          // Sent, Unsent: as send() returned it
  std::uint32_t timestamp = 0;                       // Sent: the timestamp written with the call
  UnsentReason unsent = UnsentReason::NotListening;  // Unsent
  std::int32_t registryOffset = -1;                  // Listening: where the name is listed
  std::string detail;                                // Notice: the line; Ignored: why
  std::uint64_t player = 0;                          // Listening, Call: the player's generation
};

class Endpoint;

struct OpenResult {
  std::unique_ptr<Endpoint> endpoint;  // null when refused
  // Why it was refused: a bad name or option, or the name held by a live endpoint of this user.
  std::string problem;
  long holder = 0;  // the process that holds the name, when known
  // Said about the mark though the endpoint opened (it could not be made or used: the endpoint
  // runs unguarded against a second one on its name).
  std::string notice;
};

class Endpoint {
 public:
  // Checks the options and claims the name's mark. Touches nothing of the channel.
  static OpenResult open(EndpointOptions options);

  ~Endpoint();
  Endpoint(const Endpoint&) = delete;
  Endpoint& operator=(const Endpoint&) = delete;

  // Hands a call over to be sent, from any thread. Its id, counted from 1 in the order given;
  // none when the queue is full (sendQueueLimit sends not written yet). A value too long is
  // accepted here and reported as Unsent (TooLong) by the next step. Sends are written in the
  // order given. player, a generation from a Listening or Call event: the call is written only
  // into that player's segment, and ends as Unsent (PlayerGone) once that player is not there;
  // 0 writes it to whichever player is there when its turn comes.
  std::optional<std::uint64_t> send(std::string to, std::string method, std::string text,
                                    std::uint64_t player = 0);

  // From any thread: while held, calls to the name are left in the slot, unacknowledged, and
  // no send is written, while the cycles go on (taking a written call back at its limit,
  // ending sends at theirs). For a program whose own queue of events is full.
  void holdCalls(bool hold);

  // One cycle: attach, exchange, detach, then the pause (ended early, after at least 1 ms, by a
  // send handed over meanwhile, and by a stop request). Appends what happened to events.
  // StepGoOn to go on; otherwise the run is over with this status: a stop request's, or one of
  // the StepStatus values for a failed mapping or detach, or an internal error.
  int step(std::vector<Event>& events);
  // The same cycle, calling onEvent with each event as run() does: after the lock's release and
  // before the pause, so that a program driving its own loop sees a call as soon as run() would.
  int step(const std::function<void(const Event&)>& onEvent);

  // Cycles until a stop request or a failed cycle, calling onEvent with each event after the
  // cycle has given the lock back. Returns step()'s status. Sends still queued are reported as
  // Unsent (Stopped) before it returns, and a written call not yet seen taken gets its outcome:
  // after a stop request one more locked region (100 ms at most for the lock) takes it back
  // (Unsent, Stopped) or finds it taken (Taken); without the lock it is left in the slot and
  // reported Unsent (Stopped). step() does the same when it returns nonzero. An exception out
  // of onEvent leaves run() as said above; a later run() or step() goes on from there.
  int run(const std::function<void(const Event&)>& onEvent);

  // Asks the endpoint to stop, from any thread: a lock wait ends at once, a pause at once, a
  // locked region at its end. status is what step() and run() return. The first request
  // decides; true when this one was taken. 0, which cannot stop anything, is refused (false).
  bool requestStop(int status = 1);

  // The status of the first stop request, or 0.
  int stopStatus() const;

  // How many sends handed over have no final outcome yet (no Taken or Unsent handed out):
  // queued, waiting to be written, or written and not yet seen taken. From any thread; exact
  // between two cycles, so that a program that has handed over its last send knows when every
  // one is done.
  std::uint64_t sendsInFlight() const;

  // The options as opened.
  const EndpointOptions& options() const;

 private:
  struct State;
  explicit Endpoint(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Opt-in, for a program that wants the bridge's handling of signals (never done by open()):
// SIGINT (Ctrl-C), SIGTERM, SIGHUP and SIGQUIT (on Windows Ctrl-C, Ctrl-Break and the
// console's closing) become stop requests to every endpoint of the process, with status 128 +
// the signal's number (on Windows 0xC000013A); a SIGINT, SIGQUIT or SIGHUP ignored at start
// stays ignored; the four are unblocked in the calling thread; and a Ctrl-Z (SIGTSTP) that
// comes while an endpoint owns the player's lock is held back until it is released. SIGPIPE is
// left as it was: a program's own write to a closed pipe or socket is its own to handle, and
// must not stop every endpoint. Call once, from the thread that steps, before the first step;
// later calls do nothing.
void catchStopSignals();

// The status of the first stop signal caught by catchStopSignals(), or 0.
int stopSignalStatus();

}  // namespace vantrel
