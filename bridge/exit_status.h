// Every status the bridge ends with, and why it exists. A run ends only in one of these ways: a
// cycle that fails to attach or to detach, a bounds check that stopped a cycle, a request from
// outside to end (and a kill, which no program sees), or, before any of it, a bridge of the same
// user that runs already.
#pragma once

#include <cstdint>

namespace vantrel {

// The outcome of one poll cycle: 0 to go on, anything else ends the program with that value as
// its exit status. Within a cycle the last step that fails decides the value. On Windows the
// negative ones arrive as 32-bit values (-1 is 0xFFFFFFFF); a Linux shell keeps the low 8 bits.
using CycleResult = std::int32_t;

inline constexpr CycleResult CycleOk = 0;
inline constexpr CycleResult ViewFailed = -1;          // "MapViewOfFile failed"
inline constexpr CycleResult UnmapFailed = -2;         // "UnmapViewOfFile failed"
inline constexpr CycleResult SegmentCloseFailed = -3;  // "CloseHandle failed", the segment
// "ReleaseMutex failed": the lock may still be ours, and going on would keep it from the player.
inline constexpr CycleResult LockReleaseFailed = 1;
inline constexpr CycleResult LockCloseFailed = 2;  // "CloseHandle failed", the lock

// A bounds check of the view stopped a cycle (a bug, reported in one line on standard error),
// after the lock was given back. Distinct from every CycleResult.
inline constexpr int InternalErrorExit = 3;

// Another bridge of this user (on Windows: of this session) runs already; this one touched
// nothing of the channel and printed nothing on standard output, only one line on standard
// error naming the other. Two bridges would each answer some of the calls.
inline constexpr int BridgeRunningExit = 4;

// Linux: asked to end by a signal, with the status a shell reports for death by it (128 + its
// number): SIGINT 130, SIGTERM 143, SIGHUP 129, and SIGPIPE 141 once standard output's reader
// has gone.
inline constexpr int SignalExitBase = 128;

// Windows: Ctrl-C, Ctrl-Break or the console closing; the status the system gives a console
// program that Ctrl-C ended (STATUS_CONTROL_C_EXIT).
inline constexpr int ControlCExit = static_cast<int>(0xC000013AU);

// Windows: standard output was a pipe whose reader has ended (ERROR_BROKEN_PIPE); nothing the
// bridge prints can reach anyone any more.
inline constexpr int BrokenPipeExit = 109;

}  // namespace vantrel
