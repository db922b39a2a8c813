#include <cerrno>
#include <cstring>

#include "platform/host_objects.h"
#include "platform/system_error_text.h"

namespace vantrel {

// The host layer reports an errno with ErrnoError set (host_objects.h); a plain errno has it
// clear, as no errno value reaches bit 29.
std::string systemErrorText(unsigned long code) {
  return std::strerror(static_cast<int>(code & ~static_cast<unsigned long>(ErrnoError)));
}

std::string lastSystemErrorText() { return systemErrorText(static_cast<unsigned long>(errno)); }

}  // namespace vantrel
