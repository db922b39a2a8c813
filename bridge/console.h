// The standard streams as the platform hands them to the program, and the one writer of its
// standard output.
#pragma once

#include "bridge/output_sink.h"

namespace vantrel {

// Called once, first thing in main, before any object is opened or anything is written. On
// Linux a standard stream that is closed is opened on the null device: otherwise the next object
// opened would take its number, and the output written there would go into the player's lock or
// segment.
void prepareStandardStreams();

// Standard output, written with the system's own call, each write at once: nothing waits in a
// buffer of the C runtime for a later cycle, a full buffer or the program's end. On Linux a write
// that nobody reads gives way to a request to end (the rest of it is dropped); on Windows a
// missing standard output makes every write fail, and nothing else.
OutputSink& standardOutput();

// True once a write to standard output has failed.
bool standardOutputWriteFailed();

// True when standard output's other side has gone, found out without writing: a pipe whose
// reader has ended, a terminal that hung up. Linux only: on Windows only a write tells, so there
// it is always false, and so it is for a file, which has no reader to lose.
bool standardOutputGone();

}  // namespace vantrel
