// The mark on Linux: the shared-memory object /vantrel-bridge-UID, one per user, locked with
// flock for the life of the bridge and holding its process ID as text. It lives in /dev/shm
// beside the player's objects, so a private /dev/shm is a machine of its own. The kernel drops
// a flock when its holder ends, however it ends, so a killed bridge leaves only an unlocked
// file, which the next bridge takes over.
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

#include "bridge/bridge_presence.h"
#include "bridge/system_error_text.h"

namespace vantrel {
namespace {

std::string markName() { return "/vantrel-bridge-" + std::to_string(geteuid()); }
std::string markPath() { return "/dev/shm" + markName(); }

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

class PosixBridgePresence final : public BridgePresence {
 public:
  explicit PosixBridgePresence(int fd) : fd_(fd) {}
  PosixBridgePresence(const PosixBridgePresence&) = delete;
  PosixBridgePresence& operator=(const PosixBridgePresence&) = delete;

  // Unlinked while still locked, so that no one takes over a name that is about to go.
  ~PosixBridgePresence() override {
    if (sameFile(fd_, markPath())) shm_unlink(markName().c_str());
    close(fd_);
  }

 private:
  int fd_;
};

std::string failed(const char* what, int error) {
  return std::string(what) + " " + markPath() + ": " +
         systemErrorText(static_cast<unsigned long>(error));
}

}  // namespace

BridgeClaim claimBridgePresence() {
  const std::string name = markName();
  // A departing bridge may unlink the name between our open and our lock; then the file we
  // locked is no longer the one the name stands for, and we open the name again.
  for (int attempt = 0; attempt < 10; ++attempt) {
    const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) return {nullptr, false, 0, failed("cannot make", errno)};
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      if (error != EWOULDBLOCK) {
        close(fd);
        return {nullptr, false, 0, failed("cannot lock", error)};
      }
      // The holder writes its ID right after locking; give it a moment to.
      long holder = 0;
      for (int look = 0; holder == 0 && look < 100; ++look) {
        holder = holderOf(fd);
        if (holder == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      close(fd);
      return {nullptr, true, holder, ""};
    }
    if (!sameFile(fd, markPath())) {
      close(fd);
      continue;
    }
    const std::string id = std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) != 0 ||
        pwrite(fd, id.data(), id.size(), 0) != static_cast<ssize_t>(id.size())) {
      const int error = errno;
      shm_unlink(name.c_str());
      close(fd);
      return {nullptr, false, 0, failed("cannot write", error)};
    }
    return {std::make_unique<PosixBridgePresence>(fd), false, 0, ""};
  }
  return {nullptr, false, 0, "cannot claim " + markPath() + ": it keeps being replaced"};
}

}  // namespace vantrel
