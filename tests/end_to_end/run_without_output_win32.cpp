// run-without-output PROGRAM: runs PROGRAM with no standard output handle at all, as a process
// started by a service or by a program without a console can be, and ends with its exit status.
// Its standard error stays this process's own, so that what it reports there is still seen. A
// path that starts with '/' is a Unix path, as a test script under Wine gives it: it is taken on
// Wine's drive Z:, which maps the Unix root.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: run-without-output PROGRAM\n");
    return 2;
  }
  std::string program = argv[1];
  if (!program.empty() && program.front() == '/') program = "Z:" + program;
  std::string commandLine = "\"" + program + "\"";

  HANDLE error = nullptr;
  ::DuplicateHandle(::GetCurrentProcess(), ::GetStdHandle(STD_ERROR_HANDLE), ::GetCurrentProcess(),
                    &error, /*dwDesiredAccess=*/0,
                    /*bInheritHandle=*/TRUE, DUPLICATE_SAME_ACCESS);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = nullptr;
  startup.hStdError = error;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessA(program.c_str(), commandLine.data(), /*lpProcessAttributes=*/nullptr,
                        /*lpThreadAttributes=*/nullptr, /*bInheritHandles=*/TRUE,
                        /*dwCreationFlags=*/0, /*lpEnvironment=*/nullptr,
                        /*lpCurrentDirectory=*/nullptr, &startup, &process)) {
    std::fprintf(stderr, "run-without-output: cannot start %s (error %lu)\n", program.c_str(),
                 static_cast<unsigned long>(::GetLastError()));
    return 2;
  }
  ::CloseHandle(process.hThread);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  ::GetExitCodeProcess(process.hProcess, &status);
  return static_cast<int>(status);
}
