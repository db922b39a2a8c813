// The player's output: whole lines, each written out as soon as it is complete, because tests
// and scripts read the player's output while it runs.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vantrel::participant {

// Where a part of the player sends its lines; the commands print them, tests collect them.
using LineSink = std::function<void(const std::string&)>;

// Writes line and a newline to standard output, and flushes it.
void printLine(std::string_view line);

// Writes "vantrel-player COMMAND: message" to standard error.
void printError(std::string_view command, std::string_view message);

// printf-style formatting into a string.
std::string formatted(const char* format, ...);

}  // namespace vantrel::participant
