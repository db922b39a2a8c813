// The standard streams as the platform hands them to the program, and the one writer of its
// standard output and standard error.
#pragma once

#include "platform/output_sink.h"

namespace vantrel {

// Called once, first thing in main, before any object is opened or anything is written. On
// Linux a standard stream that is closed is opened on the null device: otherwise the next object
// opened would take its number, and the output written there would go into the player's lock or
// segment.
// It also calls failWritesPastFileSizeLimit.
void prepareStandardStreams();

// Linux: a write past the file-size limit (RLIMIT_FSIZE, `ulimit -f`) fails with EFBIG, as a
// write to a full disk does, instead of ending the process with SIGXFSZ wherever it is. The
// signal is caught, not ignored, so that a program started from here gets it as usual. Nothing
// on Windows, which has no such limit.
void failWritesPastFileSizeLimit();

// Standard output, written with the system's own call, each write at once: nothing waits in a
// buffer of the C runtime for a later cycle, a full buffer or the program's end. On Linux a write
// that nobody reads gives way to a request to end (the rest of it is dropped); on Windows the
// console handler ends a process stuck in such a write a second after the request. A write that
// fails is said once on standard error with the system's reason (OutputFailureNotice), except
// when the reader has gone: that is a request to end (141 on Linux, 109 on Windows). On Windows
// a missing standard output makes every write fail, and nothing else.
OutputSink& standardOutput();

// Standard error, written the same way, so that a standard error that nobody reads never keeps
// a request to end waiting longer than one on standard output would. Its failures are not
// said anywhere (there is nowhere left); a reader gone is a request to end, as for standard
// output.
OutputSink& standardError();

// True once a write to standard output has failed.
bool standardOutputWriteFailed();

// True when standard output's other side has gone, found out without writing: a pipe whose
// reader has ended, a terminal that hung up. Linux only: on Windows only a write tells, so there
// it is always false, and so it is for a file, which has no reader to lose.
bool standardOutputGone();

}  // namespace vantrel
