// One endpoint per connection name and user: two would both take calls addressed to the name,
// each only some of them. An endpoint claims a mark of its name's own before it touches the
// channel; an endpoint on the bridge's name claims the bridge's mark, so that the bridge and an
// endpoint never split that name's calls either.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/process_mark.h"

namespace vantrel {

// 64-bit FNV-1a of the name's bytes: the mark's name must be short and of safe characters
// whatever the connection name holds.
std::uint64_t nameHash(std::string_view name);

// The mark's platform name for a connection name other than the bridge's
// (name_mark_posix.cpp, name_mark_win32.cpp).
std::string endpointMarkName(std::string_view name);

// Claims the mark for name, as claimProcessMark does: the bridge's own for the bridge's name.
MarkClaim claimNameMark(std::string_view name);

}  // namespace vantrel
