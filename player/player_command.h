// The subcommands of vantrel-player: each one's name, help and options, and what runs it.
#pragma once

#include <span>
#include <string_view>

#include "shared/command_line.h"

namespace vantrel::player {

inline constexpr int SuccessExit = 0;
inline constexpr int FailureExit = 1;
inline constexpr int UsageExit = 2;

struct Command {
  std::string_view name;
  std::string_view summary;                                // one line for the overview
  std::string_view help;                                   // what `COMMAND --help` prints
  std::span<const participant::OptionDefinition> options;  // every command also takes --help
  int (*run)(const participant::Arguments& arguments);
};

// The player with its movie.
extern const Command MovieCommand;
extern const Command ServeCommand;
// Looks at a running player's segment.
extern const Command DumpCommand;
extern const Command ShowCommand;
// A second participant's faults against a running player.
extern const Command HoldLockCommand;
extern const Command DieOwningCommand;
extern const Command FillRegistryCommand;
extern const Command ClearRegistryFillCommand;
extern const Command ForeignMessageCommand;
// Requests that the running player carries out itself.
extern const Command DropSegmentCommand;
extern const Command StopCommand;

}  // namespace vantrel::player
