// churn: a participant with cycles of its own, for killing at random moments. Each cycle attaches
// as the bridge does (open, wait, map, work, unmap, close, release, close), looks at the slot and
// walks the registry, writes a few bytes into the gap between the slot and the registry, which
// no one reads, and pauses a little. It runs until it is killed or its time is up.
#include "channel/current_view.h"
#include "channel/listener_registry.h"
#include "channel/segment_layout.h"
#include "channel/settings.h"
#include "participant/output_lines.h"
#include "participant/player_clock.h"
#include "participant/segment_access.h"
#include "platform/host_objects.h"
#include "tests/faults/participant_command.h"
#include "tests/faults/process_control.h"
#include "tests/faults/seeded_random.h"

namespace vantrel::testing {
namespace {

using participant::Access;
using participant::formatted;
using participant::printLine;

// Far above anything a call, a reply or slot garbage reaches, and below the registry.
constexpr std::int32_t GapStart = 2048;
constexpr std::int32_t GapEnd = RegistryStart - 64;

int runChurn(std::span<const std::string> arguments) {
  const auto seed = numberArgument(arguments, 0);
  const auto maxMs = numberArgument(arguments, 1);
  if (!seed || !maxMs || arguments.size() != 2) return ParticipantUsage;

  SeededRandom random(*seed);
  HostObjects& host = platformHostObjects();
  printLine(formatted("churn: started, pid %u", static_cast<unsigned>(ownProcessId())));
  const double end = participant::monotonicMs() + *maxMs;
  long cycles = 0;
  while (participant::monotonicMs() < end) {
    const Access access = participant::withSegment(host, LockWaitMs, [&] {
      ChannelView& view = currentView();
      static_cast<void>(view.u32At(SizeOffset));
      static_cast<void>(findName(OwnName));
      const auto at = static_cast<std::int32_t>(random.between(GapStart, GapEnd));
      for (auto& b : view.writableBytes(at, 64)) b = random.byte();
    });
    if (access == Access::Abandoned) printLine("churn: abandoned");
    if (!participant::workRan(access)) {
      // Every other participant gives the lock back within well under the wait: this one not
      // getting it means someone kept it.
      printLine("churn: " + participant::accessFailure(access));
      return ParticipantFailed;
    }
    ++cycles;
    host.Sleep(random.between(0, 3));
  }
  printLine(formatted("churn: ended after %ld cycles", cycles));
  return ParticipantOk;
}

}  // namespace

extern const ParticipantCommand ChurnCommand{"churn", "SEED MAX_MS", runChurn};

}  // namespace vantrel::testing
