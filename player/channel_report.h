// The channel as `vantrel-player show` reports it: the segment's size, each registry entry with
// its offset, and what the message slot holds, decoded by the channel's own registry walk and
// slot decoder. Text is printed as the bytes it is, quoted, with every byte that is not
// printable ASCII (and the quote and the backslash) written as an escape, so that a report of
// any segment is one line per item and safe on any terminal.
#pragma once

#include <string>

#include "channel/channel_view.h"

namespace vantrel::player {

// The whole report on view, lines ending in "\n". Reads nothing outside the view and changes
// nothing in it; any content gives a report.
std::string channelReport(const ChannelView& view);

// A value's bytes as the report shows them: in double quotes, printable ASCII as it is, '"' and
// '\' after a backslash, any other byte as \xNN.
std::string quotedBytes(std::string_view bytes);

}  // namespace vantrel::player
