// The usage's text shared by the platforms, and the reading of the words.
#include "bridge/bridge_usage.h"

namespace vantrel {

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
