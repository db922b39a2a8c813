#include "player/terminal_dump.h"

#include "channel/dump_bytes.h"

namespace vantrel::player {

std::string terminalDump(std::int32_t offset, std::int32_t count) {
  std::string dump;
  dumpBytes(offset, count, dump);
  // The hex columns, the spaces and the row ends are all below 127, so only the character
  // column holds such bytes.
  for (char& c : dump) {
    if (static_cast<unsigned char>(c) >= 127) c = '.';
  }
  return dump;
}

}  // namespace vantrel::player
