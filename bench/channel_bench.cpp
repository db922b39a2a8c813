// The channel's own work on a segment image, without any system call: the registry walk, the
// parse of an inbound call, its consumption and the reply. A printed line goes into the cycle's
// buffer, as in the bridge, which writes it out once per cycle (cycle_bench times that write).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "bench/segment_content.h"
#include "channel/current_view.h"
#include "channel/listener_registry.h"
#include "channel/message_slot.h"
#include "channel/segment_layout.h"
#include "channel/settings.h"
#include "platform/host_objects.h"

namespace vantrel::bench {
namespace {

// A zero-filled segment image bound as the current view, with the real clock and a cycle's
// output, emptied by the benchmarks that print as each cycle starts with an empty one.
class BoundImage {
 public:
  BoundImage() : image_(65536, 0), scope_(view(), platformHostObjects(), output_) {}
  ChannelView view() { return ChannelView(image_.data(), image_.size()); }
  CycleOutput& output() { return output_; }

 private:
  std::vector<std::uint8_t> image_;
  CycleOutput output_;
  ChannelScope scope_;
};

// Reports a per-byte cost beside the time: bytes is what one iteration reads.
void countBytes(benchmark::State& state, std::int64_t bytes) {
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["per_byte"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

// The recipient test of every cycle. Argument: the length of the filler names, 0 for an empty
// registry. The name is not listed, so the walk always runs to the list's end.
void findNameWalk(benchmark::State& state) {
  BoundImage image;
  const auto fillerLength = static_cast<std::size_t>(state.range(0));
  const std::int32_t end = layOutRegistry(image.view(), {}, fillerLength);
  for (auto _ : state) {
    const std::int32_t found = findName(PeerName);
    benchmark::DoNotOptimize(found);
  }
  if (findName(PeerName) != end) state.SkipWithError("the walk did not stop at the list's end");
  // The bytes of the entries and the byte where the walk stops.
  countBytes(state, end - RegistryStart + 1);
}
BENCHMARK(findNameWalk)->Name("findName/registry:empty")->Arg(0);
BENCHMARK(findNameWalk)->Name("findName/registry:full/name_length")->Arg(17)->Arg(1);

// Recognising a call without consuming it. Argument: the length of the call's text.
void matchInboundParse(benchmark::State& state) {
  BoundImage image;
  const std::string argument(static_cast<std::size_t>(state.range(0)), 'a');
  const std::uint32_t size = putInboundCall(image.view(), argument, 1000);
  for (auto _ : state) {
    const auto position = matchInbound();
    benchmark::DoNotOptimize(position);
  }
  if (!matchInbound()) state.SkipWithError("the call was not recognised");
  countBytes(state, size);
}
BENCHMARK(matchInboundParse)->Name("matchInbound/text_length")->Arg(5)->Arg(255);

// A waiting call recognised, printed and acknowledged; the call is marked waiting again before
// each one, as the player would write it. Argument: the length of the call's text.
void receiveCall(benchmark::State& state) {
  BoundImage image;
  const std::string argument(static_cast<std::size_t>(state.range(0)), 'a');
  const std::uint32_t size = putInboundCall(image.view(), argument, 1000);
  for (auto _ : state) {
    rearmCall(image.view(), size, 1000);
    image.output().clear();
    if (const auto position = matchInbound()) consumeInbound(*position);
  }
  if (image.view().u32At(SizeOffset) != 0) state.SkipWithError("the call was not acknowledged");
  countBytes(state, size);
}
BENCHMARK(receiveCall)->Name("matchInbound+consumeInbound/text_length")->Arg(5)->Arg(255);

// The standing reply written into a free slot and printed; the slot is freed again before each,
// as the player does when it delivers the reply.
void writeReply(benchmark::State& state) {
  BoundImage image;
  bool allSent = true;
  for (auto _ : state) {
    image.view().setU32(SizeOffset, 0);
    image.output().clear();
    allSent = sendReply(ReplyText) && allSent;
  }
  if (!allSent) state.SkipWithError("a reply was not written");
  countBytes(state, image.view().u32At(SizeOffset));
}
BENCHMARK(writeReply)->Name("sendReply");

}  // namespace
}  // namespace vantrel::bench

int main(int argc, char** argv) { return vantrel::bench::runBenchmarks(argc, argv, {}); }
