// fault-participant: the fault tests' own participant on the player's channel.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/stop_request.h"
#include "shared/command_line.h"
#include "tests/faults/participant_command.h"

namespace vantrel::testing {

std::optional<std::uint32_t> numberArgument(std::span<const std::string> arguments,
                                            std::size_t index) {
  if (index >= arguments.size()) return std::nullopt;
  const auto value = participant::parseInteger(arguments[index]);
  if (!value || *value < 0 || *value > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

}  // namespace vantrel::testing

int main(int argc, char** argv) {
  using namespace vantrel::testing;
  // The bridge's own stream settings: "\n" as it is on every platform, so that the script reads
  // the log as on Linux. Every line is flushed as it is printed anyway.
  vantrel::prepareStandardStreams();
  // A Ctrl-Z never stops it owning the player's lock, as for the bridge and the stand-in.
  vantrel::catchJobControlStops();
  const ParticipantCommand* const commands[] = {&ChurnCommand,       &SlotCommand,
                                                &RegistryCommand,    &RegistryChurnCommand,
                                                &RegistryCutCommand, &ParticipantHoldLockCommand,
                                                &TerminateCommand};
  const std::vector<std::string> words(argv + 1, argv + argc);
  if (!words.empty()) {
    for (const ParticipantCommand* command : commands) {
      if (command->name == words[0]) return command->run(std::span(words).subspan(1));
    }
  }
  std::string usage = "usage:\n";
  for (const ParticipantCommand* command : commands) {
    usage += "  fault-participant " + std::string(command->name) + " " +
             std::string(command->usage) + "\n";
  }
  static_cast<void>(vantrel::standardError().write(usage));
  return ParticipantUsage;
}
