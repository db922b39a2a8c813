// A hex and character dump of any range of the current view, for diagnosing a segment.
#pragma once

#include <cstdint>
#include <string>

namespace vantrel {

// Appends to output the dump of count bytes from offset, 16 to a row: each byte as two upper-case
// hex digits and a space (a short last row padded to the same 48 columns), then the row's bytes
// as characters, bytes below 32 shown as '.', every other byte as it is. A count of 0 or less
// appends nothing, and so does a range that starts outside the view; a range that runs past the
// view's end is cut there.
void dumpBytes(std::int32_t offset, std::int32_t count, std::string& output);

}  // namespace vantrel
