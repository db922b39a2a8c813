// One run of vantrel-connect: the endpoint's cycles on this thread, the calls read in a second
// one and the events written out in a third, so that neither side can hold the other up.
//
// - The events wait in a bounded queue. While it is full, the endpoint's calls are held: its
//   cycles go on, but it takes no calls (they wait in the slot, unacknowledged) and writes no
//   send until the reader catches up, and takes a written call back within its limit; only the
//   outcomes of sends already handed over pass the limit. The player is never held up.
// - The calls are read a line at a time and handed to the endpoint; while its send queue is
//   full, nothing more is read. An input line that is not a call becomes an error event.
// - At the end of the calls (standard input's end, or the handler's end), the calls handed over
//   are sent or reported first; then the endpoint stops, and the run ends with 0 or the
//   handler's status.
// - A stop request (a signal, a failed cycle) ends the cycles at once; the events still
//   waiting are written if the reader takes them within a second, and a handler is asked to
//   end, then ended outright.
#pragma once

#include "connect/byte_streams.h"
#include "connect/handler_process.h"
#include "vantrel/endpoint.h"

namespace vantrel::connect {

struct SessionStreams {
  ByteSource& calls;
  ByteSink& events;
  HandlerProcess* handler = nullptr;  // handler mode: calls and events are its pipes
};

// backlog: how many event lines may wait for their reader.


// Runs until the calls end or a stop; the exit status.
int runSession(Endpoint& endpoint, SessionStreams streams, std::size_t backlog);

}  // namespace vantrel::connect
