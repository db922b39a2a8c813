#include "connect/windows_command_line.h"

#include <algorithm>
#include <cctype>

namespace vantrel::connect {

std::string quotedArgument(std::string_view word) {
  if (!word.empty() && word.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    return std::string(word);
  }
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char character : word) {
    if (character == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count as escapes only before a quote: there each one is doubled, and the
    // quote itself escaped.
    quoted.append(character == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted.push_back(character);
  }
  // Before the closing quote too.
  quoted.append(backslashes * 2, '\\');
  quoted.push_back('"');
  return quoted;
}

std::string quotedProgram(std::string_view program) {
  // A file name holds no quote; in quotes, blanks stay inside the name. Appended piece by piece:
  // g++ 12 at -O3 takes "\"" + std::string(...) for an overlapping copy (-Wrestrict).
  std::string quoted;
  quoted.reserve(program.size() + 2);
  quoted.push_back('"');
  quoted.append(program);
  quoted.push_back('"');
  return quoted;
}

std::string windowsCommandLine(std::span<const std::string> words) {
  std::string line;
  for (std::size_t index = 0; index < words.size(); ++index) {
    if (index > 0) line.push_back(' ');
    line += index == 0 ? quotedProgram(words[index]) : quotedArgument(words[index]);
  }
  return line;
}

bool isBatchFile(std::string_view program) {
  while (!program.empty() && (program.back() == '.' || program.back() == ' ')) {
    program.remove_suffix(1);
  }
  if (program.size() < 4) return false;
  std::string extension(program.substr(program.size() - 4));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".bat" || extension == ".cmd";
}

}  // namespace vantrel::connect
