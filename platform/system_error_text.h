// The system's own words for a failed call, for the one-line reasons the programs give on
// standard error: the text of errno on Linux, of GetLastError() on Windows.
#pragma once

#include <string>

namespace vantrel {

// The text for one of the platform's error codes (an errno value, or a Win32 error code), also
// as HostObjects::GetLastError reports it.
std::string systemErrorText(unsigned long code);

// The text for the calling thread's last error; read it right after the call that failed.
std::string lastSystemErrorText();

}  // namespace vantrel
