// The usage's text shared by the platforms, and the reading of the words.
#include "bridge/bridge_usage.h"

#include "platform/platform.h"

namespace vantrel {
namespace {

// The platform's part of the usage: the help words, how a user stops the bridge, and where to
// read on.
std::string_view usageHelpWords() {
  return windowsConventions() ? "--help | -h | /?" : "--help | -h";
}

std::string_view usageHelpWordsInProse() {
  return windowsConventions() ? "--help, -h or /?" : "--help or -h";
}

std::string_view usageStopping() {
  if (windowsConventions()) {
    return "Stop it with Ctrl-C, Ctrl-Break or by closing its console: it ends between two\n"
           "cycles, never holding the player's lock, with 0xC000013A.\n";
  }
  return "Stop it with Ctrl-C (or SIGTERM, SIGHUP, SIGQUIT): it ends between two cycles,\n"
         "never holding the player's lock, with 128 + the signal's number.\n";
}

std::string_view usageFurtherReading() {
  if (windowsConventions()) {
    return "README.txt, beside vantrel.exe, has the rest: its output, its exit statuses and\n"
           "how to try it with the stand-in player, vantrel-player.exe.\n";
  }
  return "The manual page, man vantrel, has the rest: its output, its exit statuses and\n"
         "how to try it with the stand-in player, vantrel-player.\n";
}

}  // namespace

BridgeArguments readBridgeArguments(const std::vector<std::string>& words) {
  BridgeArguments arguments;
  if (words.size() == 1) {
    if (isHelpWord(words[0])) {
      arguments.request = BridgeRequest::Help;
      return arguments;
    }
    if (words[0] == "--version") {
      arguments.request = BridgeRequest::Version;
      return arguments;
    }
  }
  arguments.ignored = words.size();
  return arguments;
}

std::string bridgeUsage() {
  std::string text = "Usage: vantrel\n       vantrel ";
  text += usageHelpWords();
  text +=
      " | --version\n"
      "\n"
      "vantrel, the bridge, answers a movie playing in a player on this machine through\n"
      "the player's local-connection channel: it lists the connection name\n"
      "localhost:toExe, prints every swfSays call that the movie makes to it, and\n"
      "answers each with an exeSays call carrying \"Ok from exe!\" to localhost:fromExe.\n"
      "Started before the player, it waits for one, printing a \".\" for each cycle that\n"
      "finds none. It runs until it is stopped.\n"
      "\n"
      "It takes no arguments and no options, and ignores any it is given; alone,\n";
  text += usageHelpWordsInProse();
  text +=
      " prints this usage and --version the version, opening nothing.\n"
      "\n";
  text += usageStopping();
  text += "\n";
  text += usageFurtherReading();
  return text;
}

std::string bridgeVersionLine(std::string_view version) {
  return "vantrel " + std::string(version) + "\n";
}

std::string ignoredArgumentsLine(std::size_t count) {
  return "vantrel: " + std::to_string(count) + (count == 1 ? " argument" : " arguments") +
         " ignored: it takes none (--help alone shows the usage)\n";
}

}  // namespace vantrel
