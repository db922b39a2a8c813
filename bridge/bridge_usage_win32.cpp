// The bridge's usage on Windows: the console's stop events, /? as a help word as Windows
// programs take it, and the README.txt beside the program in place of a manual page.
#include "bridge/bridge_usage.h"

namespace vantrel {

bool isHelpWord(std::string_view word) { return word == "--help" || word == "-h" || word == "/?"; }

std::string_view usageHelpWords() { return "--help | -h | /?"; }

std::string_view usageHelpWordsInProse() { return "--help, -h or /?"; }

std::string_view usageStopping() {
  return "Stop it with Ctrl-C, Ctrl-Break or by closing its console: it ends between two\n"
         "cycles, never holding the player's lock, with 0xC000013A.\n";
}

std::string_view usageFurtherReading() {
  return "README.txt, beside vantrel.exe, has the rest: its output, its exit statuses and\n"
         "how to try it with the stand-in player, vantrel-player.exe.\n";
}

}  // namespace vantrel
