// Job control on Linux: a stop (SIGTSTP, Ctrl-Z) must never freeze the process while it owns
// the player's lock, or the player could not reach its own segment until the user's `fg`. The
// host layer counts the attempts to own the lock in progress and the levels of ownership held;
// once the handler is installed, a stop that comes while the count is above zero waits for the
// release (or the end of the wait's slice) that brings it to zero, and one that comes at any
// other time takes effect at once. After SIGCONT everything goes on where it stopped.
//
// Only a program that asks for it gets the handler (a library must not take over a program's
// signals): stop_request.h's catchStopRequests and catchJobControlStops install it. Without it
// the count is kept all the same and nothing else happens. SIGSTOP cannot be caught, and stops
// the process wherever it is.
#pragma once

namespace vantrel::job_control {

// Installs the SIGTSTP handler and unblocks SIGTSTP, unless it was ignored at start (whoever
// started the program asked for no stops). Once is enough; later calls do nothing.
void deferStopsWhileOwning();

// The host layer, around each attempt to own the lock: begin before it, end after it, with
// whether the attempt made the process an owner (one more level, until released()).
void beginAttempt();
void endAttempt(bool acquired);

// After a successful release: one level less. A stop that waited for this takes effect here.
void released();

}  // namespace vantrel::job_control
