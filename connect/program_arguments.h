// The program's arguments as UTF-8, whatever the platform hands main.
#pragma once

#include <string>
#include <vector>

namespace vantrel::connect {

// The words after the program's name. On Windows, from the wide command line, so that a name
// or a text outside the code page arrives whole.
std::vector<std::string> programArguments(int argc, char** argv);

}  // namespace vantrel::connect
