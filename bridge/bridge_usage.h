// What the bridge makes of its command line. It takes no arguments; the help and version words
// alone are answered before anything is opened (no mark, no object of the player), so that a
// user who types them to read the usage never starts a bridge beside a live player. Any other
// words are ignored, and said to be.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

enum class BridgeRequest {
  Run,      // the bridge, as always
  Help,     // print the usage and end with 0
  Version,  // print the version and end with 0
};

struct BridgeArguments {
  BridgeRequest request = BridgeRequest::Run;
  std::size_t ignored = 0;  // words given that the run ignores
};

// words: the arguments after the program's name.
BridgeArguments readBridgeArguments(const std::vector<std::string>& words);

// The usage, every line within 80 columns, ending in a newline.
std::string bridgeUsage();

// "vantrel 0.2.0\n" for version "0.2.0".
std::string bridgeVersionLine(std::string_view version);

// The line on standard error for count ignored words, ending in a newline.
std::string ignoredArgumentsLine(std::size_t count);

}  // namespace vantrel
