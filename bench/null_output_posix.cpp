/*
 * Holds one descriptor on /dev/null from construction to destruction; each write is a single
 * write(2), and a short or failed one returns false without a retry.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "bench/null_output.h"

namespace vantrel::bench {

NullOutput::NullOutput() : file_(::open("/dev/null", O_WRONLY | O_CLOEXEC)) {
  if (file_ < 0) {
    std::perror("opening /dev/null");
    std::exit(EXIT_FAILURE);
  }
}

NullOutput::~NullOutput() { ::close(file_); }

bool NullOutput::write(std::string_view bytes) {
  return ::write(file_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

}  // namespace vantrel::bench
