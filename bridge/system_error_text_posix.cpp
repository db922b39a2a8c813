#include <cerrno>
#include <cstring>

#include "bridge/system_error_text.h"

namespace vantrel {

std::string systemErrorText(unsigned long code) { return std::strerror(static_cast<int>(code)); }

std::string lastSystemErrorText() { return systemErrorText(static_cast<unsigned long>(errno)); }

}  // namespace vantrel
