// Whether this process may own the player's lock right now, kept by the Windows host layer for
// the console control handler. The handler ends the process from a thread of its own when the
// loop cannot end it in time (a write that nobody reads cannot be interrupted), and must never
// do so while the process owns the lock or waits for it: the lock would be left abandoned, and
// a wait might have acquired it an instant before. On Linux only the loop ends the program, so
// nothing there needs this.
#pragma once

namespace vantrel::lock_ownership {

// Before any wait for the lock. False once the process is being ended: the caller must not
// wait then.
[[nodiscard]] bool beginWait();

// After that wait: acquired when it made the process an owner (one more level), otherwise
// the wait is simply over.
void endWait(bool acquired);

// After a successful release: one level less.
void released();

// For the thread that ends the process: true once the process neither owns the lock nor
// waits for it, and from then on no wait can begin. False means not yet; try again later.
[[nodiscard]] bool shutOut();

}  // namespace vantrel::lock_ownership
