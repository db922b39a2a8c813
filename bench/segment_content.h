// What the benchmarks put into a segment or a segment image before they measure: registries
// of a chosen fill and a waiting inbound call, laid out byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "channel/channel_view.h"

namespace vantrel::bench {

// Writes names into the registry from RegistryStart on. With fillerLength 0 a zero byte follows
// them, ending the list; otherwise filler names of fillerLength bytes (none of them a name the
// bridge looks for; written as the stand-in player fills its registry) follow until the next
// entry would start at RegistryLimit, the last ones shortened to land there. Returns the
// offset where the walk stops, so that offset - RegistryStart is the number of bytes a walk
// reads.
std::int32_t layOutRegistry(ChannelView view, std::initializer_list<std::string_view> names,
                            std::size_t fillerLength);

// Lays a call of InboundMethod on OwnName from SenderDomain with argument into the slot and
// marks it waiting (timestamp and size set). Returns the body's size.
std::uint32_t putInboundCall(ChannelView view, std::string_view argument, std::uint32_t timestamp);

// Marks the call in the slot waiting again, as the player does when it writes one.
void rearmCall(ChannelView view, std::uint32_t size, std::uint32_t timestamp);

}  // namespace vantrel::bench
