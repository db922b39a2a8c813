// The mark on Linux: the shared-memory object of the name, locked with flock for the life of
// its holder and holding its process ID as text. It lives in /dev/shm beside the player's
// objects, so a private /dev/shm is a machine of its own. The kernel drops a flock when its
// holder ends, however it ends, so an ended holder leaves only an unlocked file, which the next
// claim takes over.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

#include "bridge/process_mark.h"
#include "bridge/system_error_text.h"

namespace vantrel {
namespace {

std::string pathOf(const std::string& name) { return "/dev/shm" + name; }

bool sameFile(int fd, const std::string& path) {
  struct stat opened {};
  struct stat named {};
  return fstat(fd, &opened) == 0 && stat(path.c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// The holder's process ID; 0 while it has not written it yet.
long holderOf(int fd) {
  char text[24] = {};
  const ssize_t got = pread(fd, text, sizeof text - 1, 0);
  if (got <= 0) return 0;
  return std::strtol(text, nullptr, 10);
}

class PosixProcessMark final : public ProcessMark {
 public:
  PosixProcessMark(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  PosixProcessMark(const PosixProcessMark&) = delete;
  PosixProcessMark& operator=(const PosixProcessMark&) = delete;

  // Unlinked while still locked, so that no one takes over a name that is about to go.
  ~PosixProcessMark() override {
    if (sameFile(fd_, pathOf(name_))) shm_unlink(name_.c_str());
    close(fd_);
  }

 private:
  int fd_;
  std::string name_;
};

MarkClaim failed(const char* what, const std::string& name, int error) {
  std::string reason = systemErrorText(static_cast<unsigned long>(error));
  std::string problem = std::string(what) + " " + pathOf(name) + ": " + reason;
  return {nullptr, false, 0, std::move(problem), std::move(reason)};
}

}  // namespace

// Every holder's process is live here, so what is held refuses at once whatever the caller
// would make of a mark that exists.
MarkClaim claimProcessMark(const std::string& name, ExistingMark /*existing*/) {
  const std::string path = pathOf(name);
  // A departing holder may unlink the name between our open and our lock; then the file we
  // locked is no longer the one the name stands for, and we open the name again.
  for (int attempt = 0; attempt < 10; ++attempt) {
    const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) return failed("cannot make", name, errno);
    bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
    // A second try after a moment: processMarkHeld() may hold a shared lock for an instant.
    if (!locked && errno == EWOULDBLOCK) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
    }
    if (!locked) {
      const int error = errno;
      if (error != EWOULDBLOCK) {
        close(fd);
        return failed("cannot lock", name, error);
      }
      // The holder writes its ID right after locking; give it a moment to.
      long holder = 0;
      for (int look = 0; holder == 0 && look < 100; ++look) {
        holder = holderOf(fd);
        if (holder == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      close(fd);
      return {nullptr, true, holder, "", ""};
    }
    if (!sameFile(fd, path)) {
      close(fd);
      continue;
    }
    const std::string id = std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) != 0 ||
        pwrite(fd, id.data(), id.size(), 0) != static_cast<ssize_t>(id.size())) {
      const int error = errno;
      shm_unlink(name.c_str());
      close(fd);
      return failed("cannot write", name, error);
    }
    return {std::make_unique<PosixProcessMark>(fd, name), false, 0, "", ""};
  }
  return {nullptr, false, 0, "cannot claim " + path + ": it keeps being replaced",
          "it keeps being replaced"};
}

bool processMarkHeld(const std::string& name) {
  const int fd = shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return errno != ENOENT;  // one we may not open is someone's
  // A shared lock, given back at once, and only if no one holds it: a claimant fails only
  // while we hold it, and it tries twice.
  const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return held;
}

}  // namespace vantrel
