// How a handler's words become one Windows command line, which the started program splits again
// by the C runtime's rules (those of CommandLineToArgvW): words apart by blanks, a word with a
// blank or a quote in quotes, a quote inside as \", and backslashes doubled only where a quote
// follows them. Plain text functions, so that they are tested on every platform.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vantrel::connect {

// One word as the splitter will read it back. The program's own name (the first word) is
// read by simpler rules, up to its closing quote: quotedProgram.
std::string quotedArgument(std::string_view word);
std::string quotedProgram(std::string_view program);

// The whole command line for words, the first the program.
std::string windowsCommandLine(std::span<const std::string> words);

// Whether Windows would hand program to the command interpreter, which parses its arguments
// again by rules of its own (a batch file: .bat or .cmd, in any case, trailing dots and blanks
// ignored as the file system ignores them).
bool isBatchFile(std::string_view program);

}  // namespace vantrel::connect
