// One whole poll cycle on the real Linux objects, pauses left out, against the bare system
// calls it must make (the floor). The objects are created under their fixed global names:
// never run this while the tests run, unless in a /dev/shm of its own (BENCHMARKS.md says how).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/bare_calls.h"
#include "bench/bench_main.h"
#include "bench/fault_count.h"
#include "bench/no_pause_host.h"
#include "bench/null_output.h"
#include "bench/object_cleanup.h"
#include "bench/segment_content.h"
#include "bridge/bridge_state.h"
#include "bridge/poll_cycle.h"
#include "channel/current_view.h"
#include "channel/segment_layout.h"
#include "channel/settings.h"
#include "participant/segment_access.h"
#include "platform/player_objects.h"

namespace vantrel::bench {
namespace {

// The player's side: both objects created, and an attachment through which the benchmark
// works on the segment the way the player works on its own (to lay out the registry, to write
// calls): under the lock, with the view bound. Removes the objects when it goes.
class PlayerSide {
 public:
  PlayerSide()
      : objects_(participant::PlayerObjects::create()), attachment_(platformHostObjects()) {}

  bool ready() const { return objects_ != nullptr; }

  // Runs work on the segment under the lock; false when it could not.
  template <typename Work>
  bool onSegment(Work&& work) {
    return participant::workRan(attachment_.withSegment(LockWaitMs, [&] { work(currentView()); }));
  }

 private:
  std::unique_ptr<participant::PlayerObjects> objects_;
  participant::Attachment attachment_;
};

enum class Registry {
  OwnOnly,     // the recipient is not listening: "Recipient not connected" and a held pause
  OwnAndPeer,  // the shortest registry in which a cycle does all of its work
  Full,        // both names, then 17-byte names up to RegistryLimit
};

struct CycleCase {
  Registry registry;
  bool callWaiting;  // a call is written into the slot before every cycle
};

double medianOf(std::vector<double>& values) {
  if (values.empty()) return 0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

template <typename Work>
double microsecondsOf(Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
      .count();
}

// A cycle repeated on the same objects with the same BridgeState, as the bridge runs it, and in
// every iteration beside it the floor: the bare system calls of one cycle. Timing both in the
// same iterations, in alternating order, keeps the ratio steady on a machine whose speed drifts
// from one second to the next. The time reported is the cycle's.
void pollCycle(benchmark::State& state, CycleCase setup) {
  PlayerSide player;
  if (!player.ready()) {
    state.SkipWithError("cannot create the player's objects");
    return;
  }
  const bool laidOut = player.onSegment([&](ChannelView view) {
    switch (setup.registry) {
      case Registry::OwnOnly:
        layOutRegistry(view, {OwnName}, 0);
        break;
      case Registry::OwnAndPeer:
        layOutRegistry(view, {OwnName, PeerName}, 0);
        break;
      case Registry::Full:
        layOutRegistry(view, {OwnName, PeerName}, 17);
        break;
    }
  });
  if (!laidOut) {
    state.SkipWithError("cannot reach the player's segment");
    return;
  }

  NoPauseHost host(platformHostObjects());
  NullOutput output;
  BridgeState bridge;
  bridge.registered = true;  // as after the first cycle of a run
  // One cycle outside the timing: the segment's pages exist from here on, as in a running
  // bridge.
  static_cast<void>(runCycle(host, bridge, output));
  host.skippedBackoffs = 0;

  // Reserved up front: growing them in the loop would move the heap's top and make the
  // cycle's own allocations fault in fresh pages.
  std::vector<double> cycleTimes;
  std::vector<double> floorTimes;
  cycleTimes.reserve(static_cast<std::size_t>(state.max_iterations));
  floorTimes.reserve(static_cast<std::size_t>(state.max_iterations));
  std::int64_t faults = 0;
  BareAttachment attachment;
  bool attached = true;
  CycleResult result = CycleOk;
  const auto bareCycle = [&] {
    attached = bareAttach(attachment);
    bareDetach(attachment);
  };
  for (auto _ : state) {
    const bool floorFirst = cycleTimes.size() % 2 == 0;
    if (floorFirst) floorTimes.push_back(microsecondsOf(bareCycle));
    if (setup.callWaiting) {
      player.onSegment([](ChannelView view) { putInboundCall(view, "hello", 1000); });
    }
    const std::int64_t faultsBefore = minorFaults();
    const double cycle = microsecondsOf([&] { result = runCycle(host, bridge, output); });
    faults += minorFaults() - faultsBefore;
    cycleTimes.push_back(cycle);
    state.SetIterationTime(cycle / 1e6);
    if (!floorFirst) floorTimes.push_back(microsecondsOf(bareCycle));
    // Either can only fail when someone else replaced or removed the objects meanwhile.
    if (result != CycleOk) {
      state.SkipWithError("the cycle failed (are tests using the player's objects?)");
      break;
    }
    if (!attached) {
      state.SkipWithError("the floor could not attach (are tests using the player's objects?)");
      break;
    }
  }

  // The path taken must be the one the case stands for.
  const bool recipientMissing = setup.registry == Registry::OwnOnly;
  if (host.skippedBackoffs != (recipientMissing ? state.iterations() : 0)) {
    state.SkipWithError("the cycle took another path (held pauses)");
  }
  std::uint32_t size = 0;
  player.onSegment([&](ChannelView view) { size = view.u32At(SizeOffset); });
  if (setup.callWaiting && size != 57) {
    state.SkipWithError("the call was not answered");
  }

  if (cycleTimes.empty()) return;
  const double work = medianOf(cycleTimes);
  const double floor = medianOf(floorTimes);
  state.counters[WorkCounter] = work;
  state.counters[FloorCounter] = floor;
  state.counters[RatioCounter] = floor > 0 ? work / floor : 0;
  state.counters["faults"] = static_cast<double>(faults) / static_cast<double>(cycleTimes.size());
}

}  // namespace
}  // namespace vantrel::bench

int main(int argc, char** argv) {
  using namespace vantrel::bench;
  removeObjectsOnInterrupt();
  const struct {
    const char* name;
    CycleCase setup;
    double target;
  } cases[] = {
      {"cycle/registry:own+peer", {Registry::OwnAndPeer, false}, 1.3},
      {"cycle/registry:full", {Registry::Full, false}, 1.5},
      {"cycle/no_recipient", {Registry::OwnOnly, false}, 0},
      {"cycle/call_answered", {Registry::OwnAndPeer, true}, 0},
  };
  std::vector<FloorTarget> targets;
  for (const auto& c : cases) {
    benchmark::RegisterBenchmark(c.name, pollCycle, c.setup)->UseManualTime();
    targets.push_back({c.name, c.target});
  }
  return runBenchmarks(argc, argv, std::move(targets));
}
