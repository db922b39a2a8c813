// The registry's faults: garbage of one form left in place, garbage rewritten over and over while
// calls go on, and the whole registry cut off while a call waits for its answer.
#include <algorithm>
#include <string>
#include <vector>

#include "channel/current_view.h"
#include "channel/listener_registry.h"
#include "channel/segment_layout.h"
#include "channel/settings.h"
#include "participant/output_lines.h"
#include "participant/player_clock.h"
#include "participant/segment_access.h"
#include "participant/slot_messages.h"
#include "platform/host_objects.h"
#include "tests/faults/participant_command.h"
#include "tests/faults/registry_garbage.h"

namespace vantrel::testing {
namespace {

using participant::Access;
using participant::formatted;
using participant::printLine;

bool failed(std::string_view command, Access access) {
  if (participant::workRan(access)) return false;
  printLine(std::string(command) + ": " + participant::accessFailure(access));
  return true;
}

// A registry offset argument: inside the registry region and below the view's least end.
std::optional<std::int32_t> registryOffset(std::span<const std::string> arguments,
                                           std::size_t index) {
  const auto value = numberArgument(arguments, index);
  if (!value || *value < static_cast<std::uint32_t>(RegistryStart) || *value > 0x10000) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(*value);
}

std::optional<RegistryGarbageForm> formNamed(std::string_view name) {
  for (const RegistryGarbageForm form : AllRegistryGarbageForms) {
    if (formName(form) == name) return form;
  }
  return std::nullopt;
}

// registry FORM FROM SEED | registry entries FROM END SEED | registry clear FROM
int runRegistry(std::span<const std::string> arguments) {
  if (arguments.empty()) return ParticipantUsage;
  const std::string& what = arguments[0];
  const auto from = registryOffset(arguments, 1);
  if (!from) return ParticipantUsage;
  std::optional<std::int32_t> end;
  std::optional<std::uint32_t> seed;
  const auto form = formNamed(what);
  if (what == "entries") {
    end = registryOffset(arguments, 2);
    seed = numberArgument(arguments, 3);
    if (!end || !seed || *end - *from < 2 || arguments.size() != 4) return ParticipantUsage;
  } else if (form) {
    seed = numberArgument(arguments, 2);
    if (!seed || arguments.size() != 3) return ParticipantUsage;
  } else if (what != "clear" || arguments.size() != 2) {
    return ParticipantUsage;
  }

  SeededRandom random(seed.value_or(0));
  std::int32_t endsAt = 0;
  bool fits = true;
  const Access access = participant::withSegment(platformHostObjects(), LockWaitMs, [&] {
    const auto length = static_cast<std::int32_t>(currentView().length());
    if (*from >= length || (end && *end > length)) {
      fits = false;
      return;
    }
    if (end) {
      writeEntriesEndingAt(*from, *end, random);
    } else if (form) {
      writeRegistryGarbage(*form, *from, random);
    } else {
      clearFrom(*from);
    }
    endsAt = listEnd();
  });
  if (failed("registry", access)) return ParticipantFailed;
  if (!fits) {
    printLine("registry: the range does not lie in the segment");
    return ParticipantFailed;
  }
  printLine(formatted("registry: %s from %Xh; the list now ends at %Xh", what.c_str(),
                      static_cast<unsigned>(*from), static_cast<unsigned>(endsAt)));
  return ParticipantOk;
}

// registry-churn FROM SEED MS: rewrites everything from FROM on with garbage of a random form,
// again and again for MS milliseconds, then zeroes it.
int runRegistryChurn(std::span<const std::string> arguments) {
  const auto from = registryOffset(arguments, 0);
  const auto seed = numberArgument(arguments, 1);
  const auto durationMs = numberArgument(arguments, 2);
  if (!from || !seed || !durationMs || arguments.size() != 3) return ParticipantUsage;

  SeededRandom random(*seed);
  HostObjects& host = platformHostObjects();
  long rewrites[std::size(AllRegistryGarbageForms)] = {};
  const double end = participant::monotonicMs() + *durationMs;
  while (participant::monotonicMs() < end) {
    const std::size_t pick = random.between(0, std::size(AllRegistryGarbageForms) - 1);
    const Access access = participant::withSegment(host, LockWaitMs, [&] {
      writeRegistryGarbage(AllRegistryGarbageForms[pick], *from, random);
    });
    if (failed("registry-churn", access)) return ParticipantFailed;
    ++rewrites[pick];
    host.Sleep(random.between(0, 4));
  }
  const Access cleared = participant::withSegment(host, LockWaitMs, [&] { clearFrom(*from); });
  if (failed("registry-churn", cleared)) return ParticipantFailed;

  std::string line = "registry-churn: rewrites";
  for (std::size_t i = 0; i < std::size(AllRegistryGarbageForms); ++i) {
    line += formatted(" %s=%ld", std::string(formName(AllRegistryGarbageForms[i])).c_str(),
                      rewrites[i]);
  }
  printLine(line);
  return ParticipantOk;
}

// registry-cut SEED HOLD_MS WAIT_MS: waits up to WAIT_MS for a call to the bridge to lie
// unconsumed in the slot; in that same access it overwrites the whole registry with bytes that
// never end, so that the bridge receives the call but finds no one to answer; after HOLD_MS it
// puts the registry back as it was.
int runRegistryCut(std::span<const std::string> arguments) {
  const auto seed = numberArgument(arguments, 0);
  const auto holdMs = numberArgument(arguments, 1);
  const auto waitMs = numberArgument(arguments, 2);
  if (!seed || !holdMs || !waitMs || arguments.size() != 3) return ParticipantUsage;

  SeededRandom random(*seed);
  HostObjects& host = platformHostObjects();
  std::vector<std::uint8_t> saved;
  std::string waiting;
  const double end = participant::monotonicMs() + *waitMs;
  while (saved.empty() && participant::monotonicMs() < end) {
    const Access access = participant::withSegment(host, LockWaitMs, [&] {
      if (!participant::messageWaiting()) return;
      const auto call = participant::readCall();
      if (!call || call->addressee != OwnName || call->method != InboundMethod) return;
      const auto registry = currentView().bytes(
          RegistryStart, static_cast<std::int32_t>(currentView().length()) - RegistryStart);
      saved.assign(registry.begin(), registry.end());
      writeRegistryGarbage(RegistryGarbageForm::Unterminated, RegistryStart, random);
      waiting = call->argument;
    });
    if (failed("registry-cut", access)) return ParticipantFailed;
    if (saved.empty()) host.Sleep(1);
  }
  if (saved.empty()) {
    printLine("registry-cut: no call came");
    return ParticipantOk;
  }
  printLine("registry-cut: cut while \"" + waiting + "\" waited");
  host.Sleep(*holdMs);
  const Access restored = participant::withSegment(host, LockWaitMs, [&] {
    auto registry =
        currentView().writableBytes(RegistryStart, static_cast<std::int32_t>(saved.size()));
    std::copy(saved.begin(), saved.end(), registry.begin());
  });
  if (failed("registry-cut", restored)) return ParticipantFailed;
  printLine("registry-cut: restored");
  return ParticipantOk;
}

}  // namespace

extern const ParticipantCommand RegistryCommand{
    "registry", "FORM FROM SEED | entries FROM END SEED | clear FROM", runRegistry};
extern const ParticipantCommand RegistryChurnCommand{"registry-churn", "FROM SEED MS",
                                                     runRegistryChurn};
extern const ParticipantCommand RegistryCutCommand{"registry-cut", "SEED HOLD_MS WAIT_MS",
                                                   runRegistryCut};

}  // namespace vantrel::testing
