// slot: leaves garbage in the message slot, step by step, and logs what became of each.
//
// The slot is one shared place, so garbage written over a waiting message would destroy it, and
// the test could no longer tell the bridge's faults from this participant's. Garbage therefore
// goes in only while the slot is free (size 0). It stays there for a few milliseconds without
// the lock; then, under the lock again, it is either found exactly as it was written
// ("untouched": nobody took it, and the slot's earlier bytes are put back) or not ("touched":
// someone took it or wrote over it). While the slot is busy, the step scribbles instead into
// bytes after the slot that no message reaches.
//
// Log lines, one per step:
//   slot: SERIAL KIND timestamp=T size=S untouched [text=TEXT]
//   slot: SERIAL KIND timestamp=T size=S touched now=T2/S2 [text=TEXT]
//   slot: busy, gap scribbled
// The text is given for the kinds that are calls for the bridge; T and S are the fields as
// written, T2 and S2 as found when the garbage was looked at again, all as signed numbers, the
// way the bridge prints them.
#include <string>
#include <vector>

#include "channel/current_view.h"
#include "channel/segment_layout.h"
#include "channel/settings.h"
#include "participant/output_lines.h"
#include "participant/segment_access.h"
#include "platform/host_objects.h"
#include "tests/faults/participant_command.h"
#include "tests/faults/slot_garbage.h"

namespace vantrel::testing {
namespace {

using participant::formatted;
using participant::printLine;

// Past every message and every kind of slot garbage, and below the registry.
constexpr std::int32_t GapStart = 1100;
constexpr std::int32_t GapEnd = RegistryStart - 64;

bool failed(participant::Access access) {
  if (participant::workRan(access)) return false;
  printLine("slot: " + participant::accessFailure(access));
  return true;
}

int runSlot(std::span<const std::string> arguments) {
  const auto seed = numberArgument(arguments, 0);
  const auto steps = numberArgument(arguments, 1);
  const auto firstSerial = numberArgument(arguments, 2);
  if (!seed || !steps || !firstSerial || arguments.size() != 3) return ParticipantUsage;

  SeededRandom random(*seed);
  HostObjects& host = platformHostObjects();
  for (std::uint32_t step = 0; step < *steps; ++step) {
    const std::uint32_t serial = *firstSerial + step;
    const auto kind = AllSlotGarbageKinds[random.between(0, std::size(AllSlotGarbageKinds) - 1)];
    const SlotGarbage garbage = makeSlotGarbage(kind, random, "scribble " + std::to_string(serial));
    const std::int32_t extent = slotExtent(garbage);
    const std::uint32_t holdMs = random.between(2, 40);

    std::vector<std::uint8_t> before;
    std::vector<std::uint8_t> written;
    const auto wrote = participant::withSegment(host, LockWaitMs, [&] {
      ChannelView& view = currentView();
      if (view.u32At(SizeOffset) != 0) {
        const auto at = static_cast<std::int32_t>(random.between(GapStart, GapEnd));
        for (auto& b : view.writableBytes(at, 64)) b = random.byte();
        return;
      }
      before = slotBytes(extent);
      writeSlotGarbage(garbage);
      written = slotBytes(extent);
    });
    if (failed(wrote)) return ParticipantFailed;
    if (written.empty()) {
      printLine("slot: busy, gap scribbled");
      host.Sleep(random.between(1, 5));
      continue;
    }

    host.Sleep(holdMs);
    bool untouched = false;
    std::uint32_t timestampNow = 0;
    std::uint32_t sizeNow = 0;
    const auto looked = participant::withSegment(host, LockWaitMs, [&] {
      untouched = slotBytes(extent) == written;
      timestampNow = currentView().u32At(TimestampOffset);
      sizeNow = currentView().u32At(SizeOffset);
      if (untouched) restoreSlotBytes(before);
    });
    if (failed(looked)) return ParticipantFailed;

    std::string line = formatted(
        "slot: %u %s timestamp=%d size=%d ", serial, std::string(kindName(kind)).c_str(),
        static_cast<std::int32_t>(garbage.timestamp), static_cast<std::int32_t>(garbage.size));
    line += untouched ? std::string("untouched")
                      : formatted("touched now=%d/%d", static_cast<std::int32_t>(timestampNow),
                                  static_cast<std::int32_t>(sizeNow));
    if (reactionTo(kind) != BridgeReaction::Ignores) line += " text=" + garbage.text;
    printLine(line);
  }
  return ParticipantOk;
}

}  // namespace

extern const ParticipantCommand SlotCommand{"slot", "SEED STEPS FIRST_SERIAL", runSlot};

}  // namespace vantrel::testing
