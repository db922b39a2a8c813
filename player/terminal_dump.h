// The dump as the `dump` command prints it: for a terminal. The diagnostic dump (dumpBytes)
// shows every byte from 32 on as it is; a terminal takes 127 (DEL) and, in many encodings and
// emulators, 128-159 as control codes, and 160-255 as the start or middle of a character of some
// encoding, so a segment's bytes could move the cursor, change the terminal's state or eat the
// row's end. Here the character column shows only printable ASCII, every other byte as '.', the
// same on every terminal; the hex columns say what the bytes are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "participant/segment_access.h"

namespace vantrel::player {

// dumpBytes(offset, count) on the current view, with every byte from 127 on in the character
// column shown as '.'. Rows and hex columns are dumpBytes' own.
std::string terminalDump(std::int32_t offset, std::int32_t count);

// How many bytes of the segment one locked region copies for the dump: a 65536-byte segment
// whole, rows of 16 never split between two pieces.
inline constexpr std::int32_t DumpPieceBytes = 65536;

struct SegmentDump {
  participant::Access access = participant::Access::NoPlayer;  // the last access's outcome
  std::size_t segmentLength = 0;  // the segment's length, once an access ran
};

// The dump of count bytes from offset of the player's segment, attached to through host once
// for every piece, as terminalDump shows it. Each piece of at most pieceBytes is copied under the
// lock, into a buffer held from the start, and formatted and handed to out after the lock's
// release: neither a large range nor a slow reader keeps the player from its lock longer than one
// copy takes, and nothing is allocated while it is held. Stops at the segment's end, at the first
// access that did not run, and when out returns false. Throws std::bad_alloc when the buffers
// cannot be had, the lock never held then.
SegmentDump dumpSegment(HostObjects& host, std::int32_t offset, std::int32_t count,
                        const std::function<bool(const std::string&)>& out,
                        std::int32_t pieceBytes = DumpPieceBytes);

}  // namespace vantrel::player
