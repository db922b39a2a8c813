// Runs one whole poll cycle on a segment image of any length and content.
//
// Input: one byte that sets the bridge's state at entry (bit 0: the own name is registered,
// bit 1: a reply is pending) and the image's form (bit 2), then the segment image:
// - as it is, of any length;
// - or compact: the slot's region (its first 1048 bytes, as far as a body can reach), then the
//   registry's region from RegistryStart on, with zero bytes between them as the player leaves
//   them. Most of a real segment is that unused gap, which the bridge never reads; leaving it
//   out of the input makes mutations land where the bridge looks. An input that ends within
//   the slot's region is the image as it is.
//
// The sanitizers catch any access outside the view (the image is a heap block of exactly its
// length) and any undefined behaviour; a bounds exception escaping the cycle ends the fuzzer as
// a crash. On top of that every input is held to what a cycle may do to a segment written by
// others:
// - it may write only the timestamp and size (when it acknowledged a call or wrote a reply),
//   the reply body with its trailing zero (when it wrote the reply) and the own name's 16 bytes
//   at the list's end (when it registered there); every other byte stays as it was;
// - what it writes there is exactly the acknowledgement, the standing reply or the own name;
// - what it prints is exactly the lines the image calls for, written only once it holds neither
//   the lock nor the view, and it leaves no lock owned, no view mapped and the bridge's state as
//   the exchange left it.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/bridge_state.h"
#include "bridge/poll_cycle.h"
#include "channel/current_view.h"
#include "channel/listener_registry.h"
#include "channel/message_slot.h"
#include "channel/segment_layout.h"
#include "channel/settings.h"
#include "channel/short_string.h"
#include "fuzz/compact_image.h"
#include "fuzz/fuzz_host.h"

namespace vantrel::testing {
namespace {

constexpr std::uint8_t EntersRegistered = 1;
constexpr std::uint8_t EntersWithReplyPending = 2;
constexpr std::uint8_t CompactImage = 4;

constexpr std::size_t OwnEntryLength = OwnName.size() + 1;
// The slot's fields, the 57-byte standing reply and the zero byte after it.
constexpr std::size_t ReplyEnd = 74;

[[noreturn]] void fail(const char* what, std::string_view output) {
  std::fprintf(stderr, "poll cycle: %s\n--- the cycle printed ---\n%.*s\n--- end ---\n", what,
               static_cast<int>(output.size()), output.data());
  std::abort();
}

void require(bool holds, const char* what, std::string_view output) {
  if (!holds) fail(what, output);
}

std::uint32_t u32At(const std::uint8_t* image, std::size_t offset) {
  return static_cast<std::uint32_t>(image[offset]) |
         static_cast<std::uint32_t>(image[offset + 1]) << 8 |
         static_cast<std::uint32_t>(image[offset + 2]) << 16 |
         static_cast<std::uint32_t>(image[offset + 3]) << 24;
}

// Bytes 8 to 73 once the standing reply is written with the fixed clock, laid out by hand so
// that the check does not trust the encoder it checks.
std::array<std::uint8_t, ReplyEnd - TimestampOffset> standingReply() {
  std::array<std::uint8_t, ReplyEnd - TimestampOffset> bytes{};
  std::size_t at = 0;
  for (int i = 0; i < 4; ++i) bytes[at++] = static_cast<std::uint8_t>(FuzzHost::Clock >> (8 * i));
  bytes[at++] = 57;
  at += 3;
  for (std::string_view text : {PeerName, SenderDomain, ReplyMethod, ReplyText}) {
    bytes[at++] = 2;
    bytes[at++] = 0;
    bytes[at++] = static_cast<std::uint8_t>(text.size());
    std::memcpy(bytes.data() + at, text.data(), text.size());
    at += text.size();
  }
  bytes[at] = 0;  // the zero byte that ends the body; the array is exactly this long
  return bytes;
}

struct Range {
  std::size_t begin;
  std::size_t end;
};

// True when before and after agree on every byte outside the allowed ranges.
bool unchangedOutside(const std::uint8_t* before, const std::uint8_t* after, std::size_t length,
                      std::span<Range> allowed) {
  std::sort(allowed.begin(), allowed.end(),
            [](const Range& a, const Range& b) { return a.begin < b.begin; });
  std::size_t at = 0;
  for (const Range& range : allowed) {
    const std::size_t begin = std::min(range.begin, length);
    if (begin > at && std::memcmp(before + at, after + at, begin - at) != 0) return false;
    at = std::max(at, std::min(range.end, length));
  }
  return length <= at || std::memcmp(before + at, after + at, length - at) == 0;
}

// What a cycle must do, worked out from the state at entry and from what the channel's reads
// found in the image.
struct Expected {
  std::string output;
  bool registers = false;  // writes the own name at the list's end
  bool receives = false;   // prints and acknowledges the waiting call
  bool replies = false;    // writes the standing reply
  BridgeState exit;
};

// before is the image as the cycle found it; listEnd and argument are what findName(OwnName)
// and matchInbound() gave on it. peerListed is whether findName(PeerName) finds the recipient
// after the cycle, since writing the own name can join the list to entries behind its old end.
Expected expectedCycle(const BridgeState& entry, std::span<const std::uint8_t> before,
                       std::int32_t listEnd, std::optional<std::int32_t> argument,
                       bool peerListed) {
  Expected expected;
  expected.exit = entry;
  char line[96];
  if (!entry.registered) {
    if (listEnd == -1) {
      expected.exit.registered = true;
    } else if (listEnd >= RegistryLimit ||
               static_cast<std::size_t>(listEnd) + OwnEntryLength > before.size()) {
      expected.output += "Registering failed\n";
    } else {
      std::snprintf(line, sizeof line, "%4Xh: localhost:toExe (myself)\n",
                    static_cast<unsigned>(listEnd));
      expected.output += line;
      expected.registers = expected.exit.registered = true;
    }
  }

  // A match needs the first value's marker at 16, so the fields lie inside the image then.
  const std::uint32_t size = before.size() >= MessageOffset ? u32At(before.data(), SizeOffset) : 0;
  if (argument) {
    expected.exit.pendingReply = ReplyText;
    expected.receives = size != 0;
  }
  if (expected.receives) {
    std::snprintf(line, sizeof line, "Received: timestamp=%d (current=%d), size=%d\n",
                  static_cast<std::int32_t>(u32At(before.data(), TimestampOffset)),
                  static_cast<std::int32_t>(FuzzHost::Clock), static_cast<std::int32_t>(size));
    expected.output += line;
    const auto position = static_cast<std::size_t>(*argument);
    const std::uint8_t textLength = before[position];
    if (textLength > 0) {
      // The argument is printed as a C string: a zero byte among its bytes ends it.
      const auto* text = reinterpret_cast<const char*>(before.data() + position + 1);
      const auto* zero = static_cast<const char*>(std::memchr(text, 0, textLength));
      expected.output += "Message: ";
      expected.output.append(text, zero ? static_cast<std::size_t>(zero - text) : textLength);
      expected.output += "\n";
    }
  }

  if (!peerListed) {
    expected.output += "Recipient not connected\n";
  } else if (expected.exit.pendingReply && (expected.receives || size == 0)) {
    expected.output += "Written: timestamp=" + std::to_string(FuzzHost::Clock) + ", size=57\n";
    expected.output += "Message sent\n";
    expected.replies = true;
    expected.exit.pendingReply.reset();
  }
  return expected;
}

void runOneCycle(std::uint8_t flags, std::span<const std::uint8_t> rest) {
  const std::vector<std::uint8_t> before = imageFromInput((flags & CompactImage) != 0, rest);
  FuzzHost host(before);
  const ChannelView view(host.image(), before.size());
  BridgeState state;
  state.registered = (flags & EntersRegistered) != 0;
  if ((flags & EntersWithReplyPending) != 0) state.pendingReply = ReplyText;
  const BridgeState entry = state;

  std::int32_t listEnd = 0;
  std::optional<std::int32_t> argument;
  {
    const ChannelScope scope(view, host);
    listEnd = findName(OwnName);
    argument = matchInbound();
  }

  const CycleResult result = runCycle(host, state, host);
  const std::string_view output = host.written();

  bool peerListed = false;
  {
    const ChannelScope scope(view, host);
    peerListed = findName(PeerName) == -1;
  }
  const Expected expected = expectedCycle(entry, before, listEnd, argument, peerListed);

  require(result == CycleOk, "a cycle on a host that never fails did not return CycleOk", output);
  require(host.lockDepth() == 0, "the cycle left the lock owned", output);
  require(!host.viewMapped(), "the cycle left the view mapped", output);
  require(!host.wroteInsideTheLockedRegion(), "the cycle wrote while it held the lock", output);

  // The write rule first: it is what keeps the player's data safe.
  std::array<Range, 3> allowed{};
  std::size_t ranges = 0;
  if (expected.receives || expected.replies) allowed[ranges++] = {TimestampOffset, MessageOffset};
  if (expected.replies) allowed[ranges++] = {MessageOffset, ReplyEnd};
  if (expected.registers) {
    const auto at = static_cast<std::size_t>(listEnd);
    allowed[ranges++] = {at, at + OwnEntryLength};
  }
  require(unchangedOutside(before.data(), host.image(), before.size(),
                           std::span<Range>(allowed.data(), ranges)),
          "the cycle wrote outside the places it may write", output);

  // What it wrote in those places.
  const std::uint8_t* image = host.image();
  if (expected.replies) {
    static const auto reply = standingReply();
    require(std::memcmp(image + TimestampOffset, reply.data(), reply.size()) == 0,
            "the slot does not hold the standing reply", output);
  } else if (expected.receives) {
    require(u32At(image, TimestampOffset) == 0 && u32At(image, SizeOffset) == 0,
            "the acknowledged call's timestamp and size are not 0", output);
  }
  if (expected.registers) {
    const auto at = static_cast<std::size_t>(listEnd);
    require(std::memcmp(image + at, OwnName.data(), OwnName.size()) == 0 &&
                image[at + OwnName.size()] == 0,
            "the registry's new entry is not the own name and its zero", output);
  }

  require(output == expected.output, "the cycle's output is not what the image calls for", output);
  require(state.registered == expected.exit.registered, "registered is wrong after the cycle",
          output);
  require(state.pendingReply == expected.exit.pendingReply,
          "the pending reply is wrong after the cycle", output);
}

}  // namespace
}  // namespace vantrel::testing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  vantrel::testing::runOneCycle(data[0], std::span<const std::uint8_t>(data + 1, size - 1));
  return 0;
}
