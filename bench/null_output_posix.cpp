#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/null_output.h"
#include "platform/console.h"

namespace vantrel::bench {

NullOutput::NullOutput() : file_(::open("/dev/null", O_WRONLY | O_CLOEXEC)) {
  if (file_ < 0) {
    static_cast<void>(vantrel::standardError().write(std::string("opening /dev/null: ") +
                                                     std::strerror(errno) + "\n"));
    std::exit(EXIT_FAILURE);
  }
}

NullOutput::~NullOutput() { ::close(file_); }

bool NullOutput::write(std::string_view bytes) {
  return ::write(file_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

}  // namespace vantrel::bench
