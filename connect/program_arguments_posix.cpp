/*
 * Copies argv's words after the first, byte for byte; none when argc is below 2.
 */
#include "connect/program_arguments.h"

namespace vantrel::connect {

std::vector<std::string> programArguments(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
}

}  // namespace vantrel::connect
