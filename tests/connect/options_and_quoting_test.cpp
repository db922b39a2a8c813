// vantrel-connect's command line, and the Windows command line that a handler's words become.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connect/connect_options.h"
#include "connect/windows_command_line.h"

namespace vantrel::connect {
namespace {

// Checks two conversions of words: command line words into connect options, and a handler's words
// into one Windows command line. The option tests read the parsed fields, or the reason left in
// error when parseConnectOptions gives no result. The quoting test sends each word through
// quotedArgument and back through splitLikeWindows, a separate reading of the splitting rules, so
// both must agree. The joined command line and the batch file test are held against fixed
// examples.
TEST(ConnectOptions, ReadsTheEndpointAndTheHandler) {
  // Both spellings, "--accept=a" and "--accept b", are mixed on purpose: they must add to one list
  // in the order given.
  const std::vector<std::string> words = {
      "--domain",    "example.org",  "--accept=a", "--accept",  "b", "--method",         "m1",
      "--method=m2", "--send-limit", "250",        "--backlog", "8", "localhost:toEcho", "--",
      "prog",        "--domain",     "x",          "--"};
  std::string error;
  const auto options = parseConnectOptions(words, error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->endpoint.name, "localhost:toEcho");
  EXPECT_EQ(options->endpoint.senderDomain, "example.org");
  EXPECT_EQ(options->endpoint.acceptedDomains, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(options->endpoint.methods, (std::vector<std::string>{"m1", "m2"}));
  EXPECT_EQ(options->endpoint.sendTimeLimitMs, 250u);
  EXPECT_EQ(options->backlog, 8u);
  // After the first "--" every word is the handler's, options and "--" included.
  EXPECT_EQ(options->command, (std::vector<std::string>{"prog", "--domain", "x", "--"}));

  const std::vector<std::string> plain = {"n"};
  const auto defaults = parseConnectOptions(plain, error);
  ASSERT_TRUE(defaults) << error;
  // The default stands only when no --accept is given; above, the list is exactly a and b, without
  // localhost.
  EXPECT_EQ(defaults->endpoint.acceptedDomains, (std::vector<std::string>{"localhost"}));
  EXPECT_EQ(defaults->endpoint.senderDomain, "localhost");
  EXPECT_TRUE(defaults->endpoint.methods.empty());
  EXPECT_TRUE(defaults->command.empty());
}

TEST(ConnectOptions, RefusesWhatItCannotUse) {
  // One byte over the limit of 255, used for the name and for a domain.
  const std::string longName(256, 'n');
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "no connection name"},
      {{"a", "b"}, "more than one"},
      {{"--bogus", "n"}, "unknown option --bogus"},
      {{"n", "--method"}, "needs a value"},
      {{"n", "--send-limit", "0"}, "--send-limit"},
      {{"n", "--send-limit", "soon"}, "--send-limit"},
      {{"n", "--backlog", "0"}, "--backlog"},
      {{"n", "--"}, "no command after --"},
      {{longName}, "longer than 255 bytes"},
      {{"n", "--domain", longName}, "longer than 255 bytes"},
      {{""}, "empty"},
  };
  for (const auto& [words, reason] : cases) {
    std::string error;
    EXPECT_FALSE(parseConnectOptions(words, error));
    EXPECT_NE(error.find(reason), std::string::npos) << error;
  }
  std::string error;
  // Help needs no connection name, though an empty command line is refused for lacking one.
  const std::vector<std::string> help = {"--help"};
  const auto helped = parseConnectOptions(help, error);
  ASSERT_TRUE(helped);
  EXPECT_TRUE(helped->help);
}

// The splitting rules of CommandLineToArgvW and the C runtime, for the words after the first:
// what quotedArgument writes must come back as the word.
std::vector<std::string> splitLikeWindows(const std::string& line) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    if (at == line.size()) break;
    std::string word;
    bool quoted = false;
    while (at < line.size() && (quoted || (line[at] != ' ' && line[at] != '\t'))) {
      // The run is counted first, because what backslashes mean depends on whether a quote follows
      // them.
      std::size_t backslashes = 0;
      while (at < line.size() && line[at] == '\\') {
        ++backslashes;
        ++at;
      }
      if (at < line.size() && line[at] == '"') {
        // Three backslashes and a quote give one backslash and a literal quote; two and a quote
        // give one backslash and open or close quoting.
        word.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          word.push_back('"');
        } else {
          quoted = !quoted;
        }
        ++at;
      } else {
        word.append(backslashes, '\\');
        // After backslashes the line may end or an unquoted blank may follow; that blank is left
        // for the outer loop.
        if (at < line.size() && (quoted || (line[at] != ' ' && line[at] != '\t'))) {
          word.push_back(line[at++]);
        }
      }
    }
    // Pushed even when empty, so that a bare pair of quotes counts as a word.
    words.push_back(word);
  }
  return words;
}

TEST(WindowsCommandLine, EveryWordComesBackAsItWas) {
  // Trailing backslashes matter most in a word with a blank: the closing quote follows them, so
  // the two ending "x y" must be written as four.
  const std::vector<std::string> words = {"plain",     "two words", "",        "a\"b",
                                          "\\\\srv\\", "end\\",     "\\\"",    "tab\tin",
                                          "\"",        "a\\\\\"b",  "x y\\\\", "\\\\\\"};
  for (const std::string& word : words) {
    EXPECT_EQ(splitLikeWindows(quotedArgument(word)), std::vector<std::string>{word}) << word;
  }
  const std::vector<std::string> command = {"C:\\Program Files\\h.exe", "a b", "c"};
  EXPECT_EQ(windowsCommandLine(command), "\"C:\\Program Files\\h.exe\" \"a b\" c");
}

TEST(WindowsCommandLine, BatchFilesAreToldApart) {
  // Case does not matter, nor do trailing dots and blanks, which Windows drops from file names.
  for (const char* batch : {"run.bat", "RUN.CMD", "dir\\x.Bat", "x.cmd.", "x.bat .. "}) {
    EXPECT_TRUE(isBatchFile(batch)) << batch;
  }
  // Only the last extension counts, and a bare "bat" or "cmd" has none.
  for (const char* program : {"run.exe", "bat", "x.batch", "cmd", "x.bat.exe", ".ba"}) {
    EXPECT_FALSE(isBatchFile(program)) << program;
  }
}

}  // namespace
}  // namespace vantrel::connect
