// On Windows itself: the command line made for a handler splits back, by the system's own
// CommandLineToArgvW, into the words it was made from, and a batch file is never started.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connect/handler_process.h"
#include "connect/windows_command_line.h"

namespace vantrel::connect {
namespace {

std::vector<std::string> splitBySystem(const std::string& line) {
  const std::wstring wide(line.begin(), line.end());  // the words here are ASCII
  int count = 0;
  wchar_t** words = ::CommandLineToArgvW(wide.c_str(), &count);
  std::vector<std::string> result;
  for (int index = 0; index < count; ++index) {
    const std::wstring word = words[index];
    result.emplace_back(word.begin(), word.end());
  }
  ::LocalFree(words);
  return result;
}

TEST(WindowsCommandLineOnWindows, SplitsBackIntoTheSameWords) {
  const std::vector<std::string> words = {"C:\\Program Files\\handler.exe",
                                          "plain",
                                          "two words",
                                          "",
                                          "a\"b",
                                          "end\\",
                                          "\\\"",
                                          "tab\tin",
                                          "a\\\\\"b",
                                          "x y\\\\",
                                          "\\\\\\",
                                          "\""};
  EXPECT_EQ(splitBySystem(windowsCommandLine(words)), words);
}

TEST(WindowsCommandLineOnWindows, RefusesBatchFiles) {
  for (const char* batch : {"handler.bat", "C:\\x\\HANDLER.CMD", "handler.cmd."}) {
    const HandlerStart start = startHandler(std::vector<std::string>{batch, "a&b"});
    EXPECT_FALSE(start.handler) << batch;
    EXPECT_NE(start.problem.find("batch file"), std::string::npos) << start.problem;
    EXPECT_EQ(start.status, 126);
  }
}

}  // namespace
}  // namespace vantrel::connect
