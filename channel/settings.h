// The bridge's fixed settings. There is no run-time configuration: a bridge and the movie it
// talks to agree on these names when they are built.
#pragma once

#include <cstdint>
#include <string_view>

namespace vantrel {

// The player's two named kernel objects.
inline constexpr std::string_view LockName = "MacromediaMutexOmega";
inline constexpr std::string_view SegmentName = "MacromediaFMOmega";

// The connection the bridge listens on, and the one its replies are addressed to.
inline constexpr std::string_view OwnName = "localhost:toExe";
inline constexpr std::string_view PeerName = "localhost:fromExe";

// The only sender domain whose calls the bridge accepts, and the one it signs its replies with.
inline constexpr std::string_view SenderDomain = "localhost";

inline constexpr std::string_view InboundMethod = "swfSays";
inline constexpr std::string_view ReplyMethod = "exeSays";
inline constexpr std::string_view ReplyText = "Ok from exe!";

// Milliseconds.
inline constexpr std::uint32_t LockWaitMs = 5000;
inline constexpr std::uint32_t BackoffMs = 100;
inline constexpr std::uint32_t CyclePauseMs = 10;
// How long a lock may stand without its segment before the run ends as a failed mapping: a
// player that ends while the bridge waits leaves its lock alive through the bridge's own handle,
// for one cycle or a few.
inline constexpr std::uint32_t SegmentGraceMs = 1000;

}  // namespace vantrel
