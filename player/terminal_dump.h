// The dump as the `dump` command prints it: for a terminal. The diagnostic dump (dumpBytes)
// shows every byte from 32 on as it is; a terminal takes 127 (DEL) and, in many encodings and
// emulators, 128-159 as control codes, and 160-255 as the start or middle of a character of some
// encoding, so a segment's bytes could move the cursor, change the terminal's state or eat the
// row's end. Here the character column shows only printable ASCII, every other byte as '.', the
// same on every terminal; the hex columns say what the bytes are.
#pragma once

#include <cstdint>
#include <string>

namespace vantrel::player {

// dumpBytes(offset, count) on the current view, with every byte from 127 on in the character
// column shown as '.'. Rows and hex columns are dumpBytes' own.
std::string terminalDump(std::int32_t offset, std::int32_t count);

}  // namespace vantrel::player
