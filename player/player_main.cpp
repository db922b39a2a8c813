// vantrel-player: stands in for the player and its movie, so that the bridge can be run,
// demonstrated, tested and benchmarked on a machine with no player.
#include <cstdio>
#include <string>
#include <vector>

#include "participant/output_lines.h"
#include "platform/platform.h"
#include "player/player_command.h"
#include "shared/command_line.h"

namespace {

using vantrel::player::Command;

// Its order is the order of the printed list. It holds addresses only, so it does not depend on
// when the commands in other files are initialised. A command left out here can be neither listed
// nor run.
const Command* const Commands[] = {
    &vantrel::player::MovieCommand,          &vantrel::player::ServeCommand,
    &vantrel::player::DumpCommand,           &vantrel::player::ShowCommand,
    &vantrel::player::HoldLockCommand,       &vantrel::player::DieOwningCommand,
    &vantrel::player::FillRegistryCommand,   &vantrel::player::ClearRegistryFillCommand,
    &vantrel::player::ForeignMessageCommand, &vantrel::player::DropSegmentCommand,
    &vantrel::player::StopCommand,
};

std::string overview() {
  std::string text =
      "usage: vantrel-player COMMAND [OPTIONS]\n\n"
      "Stands in for the player and its movie: creates the player's lock and segment,\n"
      "plays the movie's side of the channel against a bridge, and plays the faults\n"
      "that tests need against a running player.\n\ncommands:\n";
  for (const Command* command : Commands) {
    text += vantrel::participant::formatted("  %-20s %.*s\n", std::string(command->name).c_str(),
                                            static_cast<int>(command->summary.size()),
                                            command->summary.data());
  }
  text +=
      "\n`vantrel-player COMMAND --help` tells more about each. The commands other than\n"
      "movie and serve work on a running movie or serve, through its lock, as any\n"
      "participant does; dump and show only read, and work beside any player.\n"
      "Exit status: 0 success, 1 failure, 2 bad usage.\n"
      "`vantrel-player --version` (or -V) prints the version.\n";
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vantrel::player;
  using vantrel::participant::parseArguments;
  using vantrel::participant::printError;
  // Past a file-size limit its lines fail as on a full disk, said once; a SIGXFSZ would end it
  // wherever it is, its objects left behind, a locked region included.
  vantrel::failWritesPastFileSizeLimit();
  const std::vector<std::string> words(argv + 1, argv + argc);
  if (words.empty()) {
    static_cast<void>(vantrel::standardError().write(overview()));
    return UsageExit;
  }
  if (words[0] == "--help" || words[0] == "-h" || words[0] == "help") {
    const std::string text = overview();
    std::fwrite(text.data(), 1, text.size(), stdout);
    return SuccessExit;
  }
  if (words[0] == "--version" || words[0] == "-V") {
    std::printf("vantrel-player %s\n", VANTREL_VERSION);
    return SuccessExit;
  }
  for (const Command* command : Commands) {
    if (command->name != words[0]) continue;
    std::string error;
    const auto arguments = parseArguments(std::span(words).subspan(1), command->options, error);
    if (!arguments) {
      printError(command->name, error + " (see --help)");
      return UsageExit;
    }
    if (arguments->has("help")) {
      std::fwrite(command->help.data(), 1, command->help.size(), stdout);
      return SuccessExit;
    }
    vantrel::participant::setOutputCommand(command->name);
    // Every command that takes the player's lock keeps a Ctrl-Z out of its locked regions, as
    // the bridge does; the ones that also take requests to end install those themselves.
    vantrel::catchJobControlStops();
    return command->run(*arguments);
  }
  printError(words[0], "no such command (see vantrel-player --help)");
  return UsageExit;
}
