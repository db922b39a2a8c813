// The conventions on Windows: /? beside --help and -h, the console's stop events, and the
// README.txt beside the programs in place of manual pages.
#include "platform/command_conventions.h"

namespace vantrel {

bool isHelpWord(std::string_view word) { return word == "--help" || word == "-h" || word == "/?"; }

bool windowsConventions() { return true; }

}  // namespace vantrel
