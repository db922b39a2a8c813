// The conventions on Linux: --help and -h, the signals and the manual pages.
#include "platform/command_conventions.h"

namespace vantrel {

bool isHelpWord(std::string_view word) { return word == "--help" || word == "-h"; }

bool windowsConventions() { return false; }

}  // namespace vantrel
