// The presence on Linux: the shared-memory object /vantrel-player, locked with flock for the
// life of the player and holding its process ID as text. The kernel drops a flock when its
// holder ends, however it ends, so a killed player leaves only an unlocked file, which the
// next player takes over.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "bridge/system_error_text.h"
#include "participant/player_presence.h"

namespace vantrel::player {
namespace {

constexpr const char* PresenceName = "/vantrel-player";
constexpr const char* PresencePath = "/dev/shm/vantrel-player";

bool sameFile(int fd, const char* path) {
  struct stat opened {};
  struct stat named {};
  return fstat(fd, &opened) == 0 && stat(path, &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

// The holder's process ID; 0 while it has not written it yet.
long holderOf(int fd) {
  char text[24] = {};
  const ssize_t got = pread(fd, text, sizeof text - 1, 0);
  if (got <= 0) return 0;
  return std::strtol(text, nullptr, 10);
}

class PosixPlayerPresence final : public PlayerPresence {
 public:
  explicit PosixPlayerPresence(int fd) : fd_(fd) {}
  PosixPlayerPresence(const PosixPlayerPresence&) = delete;
  PosixPlayerPresence& operator=(const PosixPlayerPresence&) = delete;

  // Unlinked while still locked, so that no one can take over a name that is about to go.
  ~PosixPlayerPresence() override {
    if (sameFile(fd_, PresencePath)) shm_unlink(PresenceName);
    close(fd_);
  }

 private:
  int fd_;
};

}  // namespace

PresenceClaim claimPlayerPresence() {
  // A departing player may unlink the name between our open and our lock; then the file we
  // locked is no longer the one the name stands for, and we open the name again.
  for (int attempt = 0; attempt < 10; ++attempt) {
    const int fd = shm_open(PresenceName, O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
      return {nullptr, "cannot make " + std::string(PresencePath) + ": " + lastSystemErrorText()};
    bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
    // A second try after a moment: playerPresent() may hold a shared lock for an instant.
    if (!locked && errno == EWOULDBLOCK) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
    }
    if (!locked) {
      const int error = errno;
      const bool held = error == EWOULDBLOCK;
      // The holder writes its ID right after locking; give it a moment to.
      long holder = 0;
      for (int look = 0; held && holder == 0 && look < 100; ++look) {
        holder = holderOf(fd);
        if (holder == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      close(fd);
      if (!held) {
        return {nullptr, "cannot lock " + std::string(PresencePath) + ": " +
                             systemErrorText(static_cast<unsigned long>(error))};
      }
      return {nullptr, runningAlready(holder)};
    }
    if (!sameFile(fd, PresencePath)) {
      close(fd);
      continue;
    }
    const std::string id = std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) != 0 ||
        pwrite(fd, id.data(), id.size(), 0) != static_cast<ssize_t>(id.size())) {
      const std::string why = lastSystemErrorText();
      shm_unlink(PresenceName);
      close(fd);
      return {nullptr, "cannot write " + std::string(PresencePath) + ": " + why};
    }
    return {std::make_unique<PosixPlayerPresence>(fd), ""};
  }
  return {nullptr, "cannot claim " + std::string(PresencePath) + ": it keeps being replaced"};
}

bool playerPresent() {
  const int fd = shm_open(PresenceName, O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return errno != ENOENT;  // one we may not open is someone's
  // A shared lock, given back at once, and only if no one holds it: a claimant fails only
  // while we hold it, and it tries twice.
  const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return held;
}

}  // namespace vantrel::player
