// Runs an endpoint's cycles on a segment image of any length and content.
//
// Input: one byte of settings, then the segment image, as it is or compact (fuzz/compact_image.h):
// - bits 0-1: how many cycles run (1 to 4), on the same image, which each cycle may change;
// - bit 2: the image is compact;
// - bit 3: a send is handed over before the first cycle, to a name that the image may list;
// - bit 4: the clock moves 3 s with every reading, so that sends run out of time and a written
//   call is taken back;
// - bit 5: only the method "m" is taken;
// - bit 6: the endpoint listens on the bridge's own name instead of "fz:name".
//
// The sanitizers catch any access outside the view (a heap block of exactly its length) and any
// undefined behaviour; a bounds exception escaping the cycle is a crash. On top of that, every
// input is held to what an endpoint may do to a segment written by others:
// - no event is handed out while the lock is owned or the view mapped, and none stays so after;
// - it writes nothing but the slot's fields, the send's body with its trailing zero (only when it
//   reports one written), the first byte of the body (taking a call back) and its own name with
//   two zeros at the list's end (when it reports being listed there);
// - a call it reports received was addressed to its name, byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "channel/segment_layout.h"
#include "channel/settings.h"
#include "fuzz/compact_image.h"
#include "fuzz/fuzz_host.h"
#include "library/endpoint_cycle.h"

namespace vantrel::testing {
namespace {

constexpr std::uint8_t CompactImage = 4;
constexpr std::uint8_t HandsOverASend = 8;
constexpr std::uint8_t MovingClock = 16;
constexpr std::uint8_t OneMethod = 32;
constexpr std::uint8_t BridgesName = 64;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "endpoint cycle: %s\n", what);
  std::abort();
}

void require(bool holds, const char* what) {
  if (!holds) fail(what);
}

// The fuzz host's fixed clock, moved on with every reading when asked.
class MovingClockHost final : public HostObjectsWrapper {
 public:
  MovingClockHost(HostObjects& target, std::uint32_t step)
      : HostObjectsWrapper(target), step_(step) {}
  std::uint32_t GetTickCount() override { return now_ += step_; }

 private:
  std::uint32_t step_;
  std::uint32_t now_ = FuzzHost::Clock;
};

class NoWaits final : public CycleControl {
 public:
  int stopStatus() override { return 0; }
  std::deque<QueuedSend> takeSends() override {
    std::deque<QueuedSend> taken;
    taken.swap(sends);
    return taken;
  }
  void sendsLeftQueue(std::size_t) override {}
  bool callsHeld() override { return false; }
  void backOff(std::uint32_t) override {}
  void pause(std::uint32_t) override {}
  std::deque<QueuedSend> sends;
};

void runCycles(std::uint8_t settings, std::span<const std::uint8_t> input) {
  const std::vector<std::uint8_t> image = imageFromInput((settings & CompactImage) != 0, input);
  FuzzHost fuzzHost(image);
  MovingClockHost host(fuzzHost, (settings & MovingClock) != 0 ? 3000 : 0);
  NoWaits control;
  EndpointOptions options;
  options.name = (settings & BridgesName) != 0 ? std::string(OwnName) : "fz:name";
  if ((settings & OneMethod) != 0) options.methods = {"m"};
  // A recipient that the seeds' registries list, and a text that makes the body long.
  const std::string to = "localhost:fromExe";
  const std::string text(200, 't');
  if ((settings & HandsOverASend) != 0) {
    control.sends.push_back(QueuedSend{1, to, "exeSays", text, FuzzHost::Clock});
  }
  EndpointCycle cycle(host, control, options);

  const int cycles = (settings & 3) + 1;
  for (int round = 0; round < cycles; ++round) {
    std::vector<std::uint8_t> before(fuzzHost.image(), fuzzHost.image() + fuzzHost.length());
    bool wrote = false;
    std::optional<std::int32_t> listedAt;
    const int status = cycle.runOnce([&](const Event& event) {
      require(fuzzHost.lockDepth() == 0 && !fuzzHost.viewMapped(),
              "an event was handed out inside the locked region");
      if (event.kind == EventKind::Sent) wrote = true;
      if (event.kind == EventKind::Listening) listedAt = event.registryOffset;
      if (event.kind == EventKind::Call || event.kind == EventKind::Ignored) {
        require(event.call.to == options.name, "a call to another name was taken");
      }
    });
    require(fuzzHost.lockDepth() == 0, "the lock is still owned");
    require(!fuzzHost.viewMapped(), "the view is still mapped");
    require(status == 0, "a cycle over a good host failed");

    // The body a written send occupies: four values of three header bytes, and its zero.
    const std::size_t bodyEnd = static_cast<std::size_t>(MessageOffset) + 4 * 3 + to.size() +
                                options.senderDomain.size() + 7 + text.size() + 1;
    for (std::size_t at = 0; at < fuzzHost.length(); ++at) {
      if (before[at] == fuzzHost.image()[at]) continue;
      const bool slotFields = at >= static_cast<std::size_t>(TimestampOffset) &&
                              at < static_cast<std::size_t>(MessageOffset);
      const bool body = wrote && at >= static_cast<std::size_t>(MessageOffset) && at < bodyEnd;
      const bool takenBack = at == static_cast<std::size_t>(MessageOffset);
      const bool entry = listedAt && at >= static_cast<std::size_t>(*listedAt) &&
                         at < static_cast<std::size_t>(*listedAt) + options.name.size() + 2;
      require(slotFields || body || takenBack || entry, "a byte outside the endpoint's changed");
    }
  }
}

}  // namespace
}  // namespace vantrel::testing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  vantrel::testing::runCycles(data[0], std::span<const std::uint8_t>(data + 1, size - 1));
  return 0;
}
