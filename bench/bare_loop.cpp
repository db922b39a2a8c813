// The floor of the whole program: a loop that makes the system calls and sleeps the pauses that
// the bridge makes in one state of the channel, and nothing else. bench/measure runs it beside
// vantrel, in the same state and measured the same way, to show what the bridge's own work
// adds to the CPU time it needs per second.
//
//   bare_loop absent     no player: the lock's open fails, ".", 100 ms and 10 ms
//   bare_loop unheard    player, no recipient: attach, "Recipient not connected", 100 ms held,
//                        detach, 10 ms
//   bare_loop listening  recipient listening, no calls: attach, detach, 10 ms
//   bare_loop exchange   as listening, and a waiting call is acknowledged and answered with
//                        the bridge's reply and the bridge's four lines
//
// In the states with a player it first lists OwnName in the registry, once, as the bridge's
// first cycle does, so that a movie addresses its calls to it. It runs until it is killed.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "bench/bare_calls.h"
#include "channel/segment_layout.h"
#include "channel/settings.h"

namespace vantrel::bench {
namespace {

enum class State { Absent, Unheard, Listening, Exchange };

// How far a call's four values can reach: each has 3 bytes of header and up to 255 of text.
constexpr std::size_t FarthestCallByte = MessageOffset + 4 * (3 + 255);

std::uint32_t tickCount() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void putU32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t getU32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// The bridge's standing reply body and the zero byte after it, laid out once.
struct Reply {
  std::array<std::uint8_t, 64> bytes{};
  std::size_t size = 0;  // the body without the zero byte

  Reply() {
    for (std::string_view text : {PeerName, SenderDomain, ReplyMethod, ReplyText}) {
      bytes[size++] = 2;
      bytes[size++] = 0;
      bytes[size++] = static_cast<std::uint8_t>(text.size());
      std::memcpy(bytes.data() + size, text.data(), text.size());
      size += text.size();
    }
  }
};

// Appends OwnName at the registry's end unless it is listed (the segment is the player's
// 65536 bytes; a full registry is left alone).
void registerOnce() {
  BareAttachment a;
  if (!bareAttach(a)) return;
  std::size_t at = RegistryStart;
  bool listed = false;
  while (at < RegistryLimit && at < a.segmentLength && a.segment[at] != 0) {
    const auto* entry = a.segment + at;
    const void* zero = std::memchr(entry, 0, a.segmentLength - at);
    if (zero == nullptr) break;
    const auto length = static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - entry);
    listed = listed || std::string_view(reinterpret_cast<const char*>(entry), length) == OwnName;
    at += length + 1;
  }
  if (!listed && at < RegistryLimit && at + OwnName.size() + 1 <= a.segmentLength) {
    std::memcpy(a.segment + at, OwnName.data(), OwnName.size());
    a.segment[at + OwnName.size()] = 0;
    std::printf("%4Xh: %.*s (myself)\n", static_cast<unsigned>(at),
                static_cast<int>(OwnName.size()), OwnName.data());
  }
  bareDetach(a);
}

// A call addressed to OwnName is waiting: its first value has OwnName's length (the bridge's
// own reply, addressed to PeerName, does not).
void answerWaitingCall(std::uint8_t* segment, const Reply& reply) {
  const std::uint32_t size = getU32(segment + SizeOffset);
  if (size == 0 || segment[MessageOffset + 2] != OwnName.size()) return;
  // The call's text: after addressee, domain and method, each 3 bytes of header and its text.
  std::size_t at = MessageOffset;
  for (int value = 0; value < 3; ++value) at += 3 + segment[at + 2];
  const std::size_t length = segment[at + 2];
  std::printf("Received: timestamp=%d (current=%d), size=%d\n",
              static_cast<std::int32_t>(getU32(segment + TimestampOffset)),
              static_cast<std::int32_t>(tickCount()), static_cast<std::int32_t>(size));
  char text[256];
  std::memcpy(text, segment + at + 3, length);
  text[length] = '\0';
  if (length > 0) std::printf("Message: %s\n", text);
  putU32(segment + TimestampOffset, 0);
  putU32(segment + SizeOffset, 0);

  const std::uint32_t now = tickCount();
  putU32(segment + TimestampOffset, now);
  std::memcpy(segment + MessageOffset, reply.bytes.data(), reply.size + 1);
  putU32(segment + SizeOffset, static_cast<std::uint32_t>(reply.size));
  std::printf("Written: timestamp=%d, size=%d\n", static_cast<std::int32_t>(now),
              static_cast<std::int32_t>(reply.size));
  std::printf("Message sent\n");
}

[[noreturn]] void run(State state) {
  const Reply reply;
  if (state != State::Absent) registerOnce();
  for (;;) {
    if (state == State::Absent) {
      bareLockAbsent();
      std::printf(".");
      barePause(BackoffMs);
      barePause(CyclePauseMs);
      continue;
    }
    BareAttachment a;
    if (bareAttach(a)) {
      if (state == State::Unheard) {
        std::printf("Recipient not connected\n");
        barePause(BackoffMs);
      } else if (state == State::Exchange && a.segmentLength >= FarthestCallByte) {
        answerWaitingCall(a.segment, reply);
      }
    }
    bareDetach(a);
    barePause(CyclePauseMs);
  }
}

}  // namespace
}  // namespace vantrel::bench

int main(int argc, char** argv) {
  using vantrel::bench::State;
  const std::string_view name = argc == 2 ? argv[1] : "";
  const struct {
    std::string_view name;
    State state;
  } states[] = {{"absent", State::Absent},
                {"unheard", State::Unheard},
                {"listening", State::Listening},
                {"exchange", State::Exchange}};
  for (const auto& candidate : states) {
    if (candidate.name == name) vantrel::bench::run(candidate.state);
  }
  std::fprintf(stderr, "usage: bare_loop absent|unheard|listening|exchange\n");
  return 2;
}
