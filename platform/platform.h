// The platform layer's door: what the programs and the library take from the platform, in one
// include. Each part keeps its own header beside this one, with its contract; the files named
// *_posix.cpp and *_win32.cpp behind them are the only ones that see the system's headers, and
// the build compiles one of each pair.
//
// The channel needs no more than the clock and the pause of HostObjects, and includes
// platform/host_objects.h alone. The host layer's own bookkeeping (job_control.h on Linux,
// lock_ownership.h on Windows, output_failure_notice.h under the standard streams) stays behind
// this door: only the platform's files and their tests use it.
#pragma once

// The player's named lock and segment, the clock and the pause, one operation per system call.
#include "platform/host_objects.h"

// Where a cycle's output goes, and the standard streams with their one writer each.
#include "platform/console.h"
#include "platform/output_sink.h"

// Requests from outside to end the program, taken between cycles.
#include "platform/stop_request.h"

// The one locked region (lock, wait, segment, map, work, unmap, close, release) and what it found,
// and the statuses its detach and the programs end with.
#include "platform/exit_status.h"
#include "platform/locked_region.h"

// The words for another user's objects and for the system's errors.
#include "platform/foreign_object.h"
#include "platform/system_error_text.h"

// The marks one process at a time holds: the bridge's, an endpoint's per name, the stand-in
// player's presence.
#include "platform/bridge_presence.h"
#include "platform/name_mark.h"
#include "platform/player_presence.h"
#include "platform/process_mark.h"

// The words that ask a program for its usage, and the platform's ways that its usage names.
#include "platform/command_conventions.h"

// The player's side of its objects: making them, keeping them, removing them.
#include "platform/player_objects.h"
