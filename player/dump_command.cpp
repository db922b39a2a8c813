// `dump`: a hex dump of a range of a running player's segment, read under its lock.
#include <algorithm>
#include <cstdint>
#include <new>
#include <string>

#include "channel/settings.h"
#include "participant/output_lines.h"
#include "participant/segment_access.h"
#include "platform/platform.h"
#include "player/player_command.h"
#include "player/terminal_dump.h"

namespace vantrel::player {
using participant::Access;
using participant::accessFailure;
using participant::Arguments;
using participant::formatted;
using participant::OptionDefinition;
using participant::parseInteger;
using participant::printError;
using participant::printText;
using participant::workRan;

namespace {

constexpr std::string_view Help = R"(usage: vantrel-player dump OFFSET COUNT

Attaches to a running player's lock and segment, as any participant does, and
prints COUNT bytes from OFFSET on (each in decimal or 0x hex), 16 to a row: the
bytes in hex, then as characters: printable ASCII as it is, every other byte
(below 32, and from 127 on, which a terminal could take for control codes) as
'.'. A range that runs past the segment's end is
cut there. Some ranges worth a look:
  dump 0 80            the player's request word, the slot's timestamp and size,
                       the body
  dump 0xA010 64       the start of the listener registry

exit status: 0; 1 with a message on stderr when no player is running, its lock
is not to be had within 5 s or OFFSET lies beyond the segment; 2 for bad usage.
)";

constexpr OptionDefinition Options[] = {{"help", false}};

int runDump(const Arguments& arguments) {
  const auto& words = arguments.positional();
  // Both words are parsed only when there are exactly two, so words[0] and words[1] exist whenever
  // they are read. Any other number of words leaves offset and count empty and ends as bad usage
  // below.
  const auto offset = words.size() == 2 ? parseInteger(words[0]) : std::nullopt;
  const auto count = words.size() == 2 ? parseInteger(words[1]) : std::nullopt;
  // The upper bounds make the casts to int32_t below lossless: 2147483647 passes, while 2147483648
  // is refused here instead of turning negative.
  if (!offset || !count || *offset < 0 || *offset > INT32_MAX || *count < 1 || *count > INT32_MAX) {
    printError("dump", "wants OFFSET and COUNT, whole numbers with OFFSET >= 0 and COUNT >= 1");
    return UsageExit;
  }
  SegmentDump dumped;
  try {
    // The rows are printed as they are handed over, while the access result and the segment's
    // length come back in dumped and are judged afterwards.
    dumped = dumpSegment(platformHostObjects(), static_cast<std::int32_t>(*offset),
                         static_cast<std::int32_t>(*count), [](const std::string& rows) {
                           printText(rows);
                           return true;
                         });
  } catch (const std::bad_alloc&) {
    // Raised before the lock is taken or after its release, never while it is held.
    printError("dump", formatted("cannot hold a piece of %d bytes of the segment and its dump: "
                                 "out of memory",
                                 static_cast<int>(std::min<std::int64_t>(*count, DumpPieceBytes))));
    return FailureExit;
  }
  // Checked before the length, so that a player that is not running is reported as such and not as
  // an offset beyond the segment.
  if (!workRan(dumped.access)) {
    printError("dump", accessFailure(dumped.access));
    return FailureExit;
  }
  // The offset is known to be non-negative here, so the cast keeps its value. The last valid
  // offset is the length minus one: in a segment of 64 bytes, 63 passes and 64 is refused. Only
  // OFFSET is tested, because a COUNT that runs past the end is merely cut short and still counts
  // as success.
  if (static_cast<std::uint64_t>(*offset) >= dumped.segmentLength) {
    printError("dump", formatted("offset %lld lies beyond the segment's %llu bytes",
                                 static_cast<long long>(*offset),
                                 static_cast<unsigned long long>(dumped.segmentLength)));
    return FailureExit;
  }
  return SuccessExit;
}

}  // namespace

// A const object at namespace scope has internal linkage by default; extern lets other source
// files refer to this one.
extern const Command DumpCommand{"dump", "print a hex dump of a running player's segment", Help,
                                 Options, runDump};

}  // namespace vantrel::player
