// What the `movie` command is told to do, read from its command line.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "shared/command_line.h"

namespace vantrel::player {

struct MovieOptions {
  std::string name = "localhost:fromExe";             // the movie listens on it for answers
  std::vector<std::string> calls{"localhost:toExe"};  // called in turn, call K the Kth of them
  bool callsNamed = false;         // given on the command line: each call line says whom it went to
  std::string method = "swfSays";  // of every call the movie sends
  // The methods the movie defines: calls of these to its name are delivered to it as replies.
  std::vector<std::string> replyMethods{"exeSays"};
  bool replyMethodsNamed = false;  // given on the command line: each reply line says its method
  std::int64_t count = 5;
  std::vector<std::string> texts;  // used in turn; none: "hello 1", "hello 2", ...
  double intervalMs = 100;         // pause after a call is done, before the next one is due
  double jitterMs = 0;             // plus a random part of up to this much
  std::optional<std::pair<double, double>> randomIntervalMs;  // or a pause drawn from this
  double replyTimeoutMs = 2000;                               // from the moment a call falls due
  double timeLimitS = 0;  // no call falls due after this; 0 is no limit
  std::int64_t pollMs = 1;
  double listenAfterMs = 0;
  bool callBeforeListening = false;  // write calls before the movie listens for the replies
  double lingerMs = 0;
  bool quiet = false;
  // Open the lock a player that has ended left alive in another's hands (Windows).
  bool openLivingLock = false;
  std::optional<std::uint32_t> seed;  // none: a random seed
  // --script: the file whose conversation the movie plays instead of its own calls.
  std::optional<std::string> script;
  bool timing = true;             // the script's calls at their times (not: --no-timing)
  double timeoutMs = 2000;        // how late a script's call or expected send may be
  double settleMs = 500;          // how long calls beyond the script are looked for
  double listedWithinMs = 30000;  // how long the native side's listing is waited for
};

std::span<const participant::OptionDefinition> movieOptionDefinitions();

// None, with error set, when an option's value is out of its range or options contradict.
std::optional<MovieOptions> movieOptionsFrom(const participant::Arguments& arguments,
                                             std::string& error);

}  // namespace vantrel::player
