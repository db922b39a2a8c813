// The bridge's usage on Linux: the stop signals, and the manual page.
#include "bridge/bridge_usage.h"

namespace vantrel {

bool isHelpWord(std::string_view word) { return word == "--help" || word == "-h"; }

std::string_view usageHelpWords() { return "--help | -h"; }

std::string_view usageHelpWordsInProse() { return "--help or -h"; }

std::string_view usageStopping() {
  return "Stop it with Ctrl-C (or SIGTERM, SIGHUP, SIGQUIT): it ends between two cycles,\n"
         "never holding the player's lock, with 128 + the signal's number.\n";
}

std::string_view usageFurtherReading() {
  return "The manual page, man vantrel, has the rest: its output, its exit statuses and\n"
         "how to try it with the stand-in player, vantrel-player.\n";
}

}  // namespace vantrel
