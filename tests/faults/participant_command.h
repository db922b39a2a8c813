// The commands of fault-participant: a second process on the player's channel that the fault
// tests start, kill and read the logs of. It reaches the player's objects as every participant
// does, under the lock, and logs each thing it does as one line, written out at once, so that a
// test can hold the bridge's output against it even when the participant is killed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vantrel::testing {

inline constexpr int ParticipantOk = 0;
inline constexpr int ParticipantFailed = 1;
inline constexpr int ParticipantUsage = 2;

struct ParticipantCommand {
  std::string_view name;
  std::string_view usage;  // the arguments, for the usage line
  int (*run)(std::span<const std::string> arguments);
};

extern const ParticipantCommand ChurnCommand;
extern const ParticipantCommand SlotCommand;
extern const ParticipantCommand RegistryCommand;
extern const ParticipantCommand RegistryChurnCommand;
extern const ParticipantCommand RegistryCutCommand;
// Not vantrel-player hold-lock: this one logs its process id, so that the script can end it
// while it holds the lock, and says when the lock came to it abandoned.
extern const ParticipantCommand ParticipantHoldLockCommand;
extern const ParticipantCommand TerminateCommand;

// The argument at index as a whole number from 0 to 2^32 - 1, decimal or 0x hexadecimal.
std::optional<std::uint32_t> numberArgument(std::span<const std::string> arguments,
                                            std::size_t index);

}  // namespace vantrel::testing
