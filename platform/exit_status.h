// Every status the bridge ends with, and why it exists. A run ends only in one of these ways: a
// cycle that fails to attach or to detach, a bounds check that stopped a cycle, a request from
// outside to end (and a kill, which no program sees), or, before any of it, a bridge of the same
// user that runs already.
#pragma once

#include <cstdint>
#include <string_view>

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
// number): SIGINT 130, SIGQUIT 131, SIGTERM 143, SIGHUP 129, and SIGPIPE 141 once standard
// output's reader has gone (also when the write's EPIPE is all that says so).
inline constexpr int SignalExitBase = 128;

// Windows: Ctrl-C, Ctrl-Break or the console closing; the status the system gives a console
// program that Ctrl-C ended (STATUS_CONTROL_C_EXIT).
inline constexpr int ControlCExit = static_cast<int>(0xC000013AU);

// Windows: standard output was a pipe whose reader has ended (ERROR_BROKEN_PIPE); nothing the
// bridge prints can reach anyone any more.
inline constexpr int BrokenPipeExit = 109;

// Every value above once, as one table, so that what is written about the statuses (the
// README's table) can be checked against the header by a test. A status added above gets its
// row here; the test fails for a constant that has none.
enum class ExitSeenOn : std::uint8_t {
  Never,    // not an exit status: the run goes on
  Both,     // Linux and Windows
  Linux,    // only the Linux build ends with it
  Windows,  // only the Windows build ends with it
};

struct ExitStatusRow {
  std::string_view name;  // the constant, and for a signal's status the signal too
  std::int32_t value;     // as the program returns it; a Linux shell sees value & 0xFF
  ExitSeenOn seenOn;
};

inline constexpr ExitStatusRow ExitStatuses[] = {
    {"CycleOk", CycleOk, ExitSeenOn::Never},
    {"ViewFailed", ViewFailed, ExitSeenOn::Both},
    {"UnmapFailed", UnmapFailed, ExitSeenOn::Both},
    {"SegmentCloseFailed", SegmentCloseFailed, ExitSeenOn::Both},
    {"LockReleaseFailed", LockReleaseFailed, ExitSeenOn::Both},
    {"LockCloseFailed", LockCloseFailed, ExitSeenOn::Both},
    {"InternalErrorExit", InternalErrorExit, ExitSeenOn::Both},
    {"BridgeRunningExit", BridgeRunningExit, ExitSeenOn::Both},
    // Linux's signal numbers.
    {"SignalExitBase + SIGINT", SignalExitBase + 2, ExitSeenOn::Linux},
    {"SignalExitBase + SIGQUIT", SignalExitBase + 3, ExitSeenOn::Linux},
    {"SignalExitBase + SIGTERM", SignalExitBase + 15, ExitSeenOn::Linux},
    {"SignalExitBase + SIGHUP", SignalExitBase + 1, ExitSeenOn::Linux},
    {"SignalExitBase + SIGPIPE", SignalExitBase + 13, ExitSeenOn::Linux},
    {"ControlCExit", ControlCExit, ExitSeenOn::Windows},
    {"BrokenPipeExit", BrokenPipeExit, ExitSeenOn::Windows},
};

}  // namespace vantrel
