// One run of vantrel-connect: the endpoint's cycles on this thread, the calls read in a second
// one and the events written out in a third, so that neither side can hold the other up; a
// fourth waits for a handler's end, and one more for the stop signals. Every thread waits on
// its stream, its process or a condition variable, and wakes only when there is something to
// do: no thread looks at anything on a timer of its own.
//
// - The events wait in a bounded queue. While it is full, the endpoint's calls are held: its
//   cycles go on, but it takes no calls (they wait in the slot, unacknowledged) and writes no
//   send until the reader catches up, and takes a written call back within its limit; only the
//   outcomes of sends already handed over pass the limit, and no more calls are read meanwhile.
//   The player is never held up.
// - The calls are read a line at a time and handed to the endpoint; while its send queue is
//   full, nothing more is read until a cycle has run. An input line that is not a call becomes
//   an error event.
// - The run goes through these states, each with its ways out:
//     Serving   cycles run, calls are read, events written. Out: to Settling at the end of the
//               calls (standard input's end, or the handler's output's end, or the handler's
//               end and half a second more for a process it started that holds its output);
//               to Stopping at a stop request or a failed run.
//     Settling  the calls have ended; cycles run until every call handed over has its outcome
//               and, in handler mode, the handler has ended. Out: to Draining then; to
//               Stopping as from Serving.
//     Draining  cycles over; the events left are written, however long their reader takes.
//               Out: to Ending once written (or the stream failed); a stop request cuts it to
//               the final write of Stopping.
//     Stopping  a stop (a signal, standard output's end or failure, a failed run): the cycles
//               end (sends still queued reported stopped), the reading is cancelled, a handler
//               is asked to end at once (SIGTERM, or Ctrl-Break); the events left are written if
//               their reader takes them within 100 ms, then the write is cancelled. Out: to
//               Ending.
//     Ending    the handler's input closed; a handler still running has the rest of its 2 s
//               grace from its ask, then is ended outright. The threads are joined and the run
//               ends with 0 (its calls' end), the handler's status, the stop's status, or 1 for
//               a failed run (said on standard error).
#pragma once

#include <string>

#include "connect/byte_streams.h"
#include "connect/handler_process.h"
#include "connect/recording.h"
#include "vantrel/endpoint.h"

namespace vantrel::connect {

struct SessionStreams {
  ByteSource& calls;
  ByteSink& events;
  HandlerProcess* handler = nullptr;  // handler mode: calls and events are its pipes
  Recording* recording = nullptr;     // --record: told every call handed over and every event
};

// backlog: how many event lines may wait for their reader. firstLine: written before any
// event when not empty (a notice of the endpoint's opening).
// Runs until the calls end or a stop; the exit status.
int runSession(Endpoint& endpoint, SessionStreams streams, std::size_t backlog,
               std::string firstLine = {});

}  // namespace vantrel::connect
