// The handler on Windows: CreateProcessW with two anonymous pipes as its standard input and
// output, in a process group of its own, so that a Ctrl-Break can be sent to it alone
// (GenerateConsoleCtrlEvent reaches a group, and a new group's process takes Ctrl-Break, not
// Ctrl-C). Only the child's ends of the pipes and a copy of standard error are inheritable.
//
// The words are joined into one command line that the child's runtime splits back into the
// same words (windows_command_line.h). A batch file is refused: Windows would run it through
// the command interpreter, which parses the line again by rules of its own, so that an
// argument could become a command of its own.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <mutex>
#include <vector>

#include "connect/handler_process.h"
#include "connect/windows_command_line.h"
#include "platform/platform.h"

namespace vantrel::connect {
namespace {

std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int length =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring result(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                        length);
  return result;
}

class Win32Handler final : public HandlerProcess {
 public:
  Win32Handler(PROCESS_INFORMATION process, HANDLE callsRead, HANDLE eventsWrite)
      : process_(process),
        calls_(sourceOn(reinterpret_cast<NativeStream>(callsRead), true)),
        events_(sinkOn(reinterpret_cast<NativeStream>(eventsWrite), true)) {
    ::CloseHandle(process_.hThread);
  }
  ~Win32Handler() override {
    if (!waitForEnd(std::chrono::milliseconds{0})) endHandler(*this);
    ::CloseHandle(process_.hProcess);
  }

  ByteSource& calls() override { return *calls_; }
  ByteSink& events() override { return *events_; }
  void closeEvents() override { events_ = closedSink(); }

  std::optional<int> waitForEnd(std::chrono::milliseconds wait) override {
    if (::WaitForSingleObject(process_.hProcess, static_cast<DWORD>(wait.count())) !=
        WAIT_OBJECT_0) {
      return std::nullopt;
    }
    DWORD code = 1;
    ::GetExitCodeProcess(process_.hProcess, &code);
    return static_cast<int>(code);
  }

  int awaitEnd() override {
    ::WaitForSingleObject(process_.hProcess, INFINITE);
    DWORD code = 1;
    ::GetExitCodeProcess(process_.hProcess, &code);
    return static_cast<int>(code);
  }

  void askToEnd() override { ::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, process_.dwProcessId); }
  void endNow() override { ::TerminateProcess(process_.hProcess, /*uExitCode=*/1); }

 private:
  PROCESS_INFORMATION process_;
  std::unique_ptr<ByteSource> calls_;
  std::unique_ptr<ByteSink> events_;
};

HandlerStart failure(std::string problem, int status) {
  HandlerStart start;
  start.problem = std::move(problem);
  start.status = status;
  return start;
}

}  // namespace

HandlerStart startHandler(std::span<const std::string> command) {
  if (isBatchFile(command.front())) {
    return failure("will not start the batch file " + command.front() +
                       ": the command interpreter would parse its arguments again; start a "
                       "program instead",
                   126);
  }
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, /*bInheritHandle=*/TRUE};
  HANDLE callsRead = nullptr;
  HANDLE callsWrite = nullptr;
  HANDLE eventsRead = nullptr;
  HANDLE eventsWrite = nullptr;
  if (!::CreatePipe(&callsRead, &callsWrite, &inheritable, 0)) {
    return failure("cannot make a pipe: " + systemErrorText(::GetLastError()), 1);
  }
  if (!::CreatePipe(&eventsRead, &eventsWrite, &inheritable, 0)) {
    ::CloseHandle(callsRead);
    ::CloseHandle(callsWrite);
    return failure("cannot make a pipe: " + systemErrorText(::GetLastError()), 1);
  }
  // This program's ends stay here.
  ::SetHandleInformation(callsRead, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(eventsWrite, HANDLE_FLAG_INHERIT, 0);
  HANDLE errorCopy = nullptr;
  const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  if (error != nullptr && error != INVALID_HANDLE_VALUE) {
    ::DuplicateHandle(::GetCurrentProcess(), error, ::GetCurrentProcess(), &errorCopy, 0,
                      /*bInheritHandle=*/TRUE, DUPLICATE_SAME_ACCESS);
  }

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = eventsRead;
  startup.hStdOutput = callsWrite;
  startup.hStdError = errorCopy;
  std::wstring line = wide(windowsCommandLine(command));
  PROCESS_INFORMATION process{};
  const BOOL started = ::CreateProcessW(
      /*lpApplicationName=*/nullptr, line.data(), /*lpProcessAttributes=*/nullptr,
      /*lpThreadAttributes=*/nullptr, /*bInheritHandles=*/TRUE, CREATE_NEW_PROCESS_GROUP,
      /*lpEnvironment=*/nullptr, /*lpCurrentDirectory=*/nullptr, &startup, &process);
  const DWORD startError = ::GetLastError();
  ::CloseHandle(eventsRead);
  ::CloseHandle(callsWrite);
  if (errorCopy != nullptr) ::CloseHandle(errorCopy);
  if (!started) {
    ::CloseHandle(callsRead);
    ::CloseHandle(eventsWrite);
    const bool missing = startError == ERROR_FILE_NOT_FOUND || startError == ERROR_PATH_NOT_FOUND;
    return failure("cannot start " + command.front() + ": " + systemErrorText(startError),
                   missing ? 127 : 126);
  }
  HandlerStart start;
  start.handler = std::make_unique<Win32Handler>(process, callsRead, eventsWrite);
  return start;
}

}  // namespace vantrel::connect
