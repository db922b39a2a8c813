#include "fuzz/stdout_capture.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace vantrel::testing {
namespace {

[[noreturn]] void giveUp(const char* what) {
  std::perror(what);
  std::abort();
}

}  // namespace

StdoutCapture::StdoutCapture() {
  std::fflush(stdout);
  // memfd_create(2): a file that lives in memory only, so capturing never touches a disk.
  file_ = memfd_create("vantrel-fuzz-stdout", MFD_CLOEXEC);
  if (file_ < 0) giveUp("memfd_create");
  if (dup2(file_, STDOUT_FILENO) < 0) giveUp("dup2");
}

std::string_view StdoutCapture::take() {
  std::fflush(stdout);
  // Descriptor 1 and file_ share one file offset (dup2(2)); it stands where the last write
  // ended, which is the length of what was written since the last take().
  const off_t written = lseek(file_, 0, SEEK_CUR);
  if (written < 0) giveUp("lseek");
  text_.resize(static_cast<std::size_t>(written));
  if (written > 0 && pread(file_, text_.data(), text_.size(), 0) != written) giveUp("pread");
  if (ftruncate(file_, 0) != 0 || lseek(file_, 0, SEEK_SET) != 0) giveUp("ftruncate");
  return text_;
}

StdoutCapture& capturedStdout() {
  static StdoutCapture capture;
  return capture;
}

}  // namespace vantrel::testing
