// The player's output: whole lines, each written out as soon as it is complete, because tests
// and scripts read the player's output while it runs.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vantrel::participant {

// Where a part of the player sends its lines; the commands print them, tests collect them.
using LineSink = std::function<void(const std::string&)>;

// Writes line and a newline to standard output, and flushes it. A write that fails (a full disk,
// a file-size limit) is said once on standard error, under the command's name, and again only
// after a line has gone through in between; the line is lost, and the command goes on.
void printLine(std::string_view line);

// Writes text as it is, whole lines or a part of one, and flushes it, as printLine does.
void printText(std::string_view text);

// The command whose lines printLine writes, for that one line.
void setOutputCommand(std::string_view command);

// Writes "vantrel-player COMMAND: message" to standard error.
void printError(std::string_view command, std::string_view message);

// printf-style formatting into a string.
std::string formatted(const char* format, ...);

}  // namespace vantrel::participant
