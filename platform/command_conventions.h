// The platform's conventions that a program's usage follows: which words ask a program for its
// usage, and whether the platform's ways are Windows' (Ctrl-Break and a closed console for a
// stop, a README.txt beside the program for a manual page), for texts that name them.
#pragma once

#include <string_view>

namespace vantrel {

// --help and -h everywhere, and on Windows /? as well, as the system's own programs take it.
bool isHelpWord(std::string_view word);

// True on Windows.
bool windowsConventions();

}  // namespace vantrel
