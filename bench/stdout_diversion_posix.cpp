#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <streambuf>

#include "bench/stdout_diversion.h"

namespace vantrel::bench {
namespace {

// A stream buffer over a C stream, enough for a benchmark reporter.
class FileBuffer : public std::streambuf {
 public:
  explicit FileBuffer(std::FILE* file) : file_(file) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    return std::fputc(c, file_) == EOF ? traits_type::eof() : c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    return static_cast<std::streamsize>(std::fwrite(s, 1, static_cast<std::size_t>(n), file_));
  }
  int sync() override { return std::fflush(file_) == 0 ? 0 : -1; }

 private:
  std::FILE* file_;
};

[[noreturn]] void fail(const char* what) {
  std::perror(what);
  std::exit(EXIT_FAILURE);
}

}  // namespace

std::ostream& divertStdoutToNull() {
  const int original = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (original < 0) fail("dup of stdout");
  std::FILE* report = fdopen(original, "w");
  if (report == nullptr) fail("fdopen of the report stream");
  // Line-buffered, so that progress shows while a long benchmark runs.
  std::setvbuf(report, nullptr, _IOLBF, BUFSIZ);

  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0 || dup2(null, STDOUT_FILENO) < 0) fail("redirecting stdout to /dev/null");
  close(null);
  // What the bridge gets when its output is a file or a pipe.
  std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);

  static FileBuffer buffer(report);
  static std::ostream stream(&buffer);
  return stream;
}

}  // namespace vantrel::bench
