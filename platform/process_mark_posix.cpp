// The mark on Linux: the shared-memory object of the name, locked with flock for the life of
// its holder and holding its process ID as text. It lives in /dev/shm beside the player's
// objects, so a private /dev/shm is a machine of its own. The kernel drops a flock when its
// holder ends, however it ends, so an ended holder leaves only an unlocked file, which the next
// claim takes over.
//
// /dev/shm is writable by every user, so whatever stands under the name may have been put there
// by someone else: another user's file (which, writable by all and locked, would keep this
// user's holders out for ever), a hard link to a file that must not be truncated, a symbolic
// link, a FIFO. The file is opened through the directory with open(2), because shm_open takes
// no O_NOFOLLOW, and used only once fstat shows it is this user's own; nothing is written,
// truncated or locked before that.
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
#include <string_view>
#include <thread>
#include <utility>

#include "platform/process_mark.h"
#include "platform/system_error_text.h"

namespace vantrel {
namespace {

std::string pathOf(const std::string& name) { return "/dev/shm" + name; }

// Never follows a link at the name, and never waits: a FIFO's open would block until a writer
// came (O_NONBLOCK), and a terminal would become the controlling one (O_NOCTTY).
constexpr int SafeOpen = O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;

// The user's own mark can be written only by its owner, and only through this one name: with a
// second link, truncating it would truncate whatever else that name stands for.
std::string notOwnReason(const struct stat& info) {
  if (S_ISLNK(info.st_mode)) return "is a symbolic link, not this user's own file";
  if (!S_ISREG(info.st_mode)) return "is not a regular file";
  if (info.st_uid != geteuid()) {
    return "is not this user's own file (it belongs to user " + std::to_string(info.st_uid) + ")";
  }
  if (info.st_nlink != 1) {
    return "has " + std::to_string(info.st_nlink) + " links: another name stands for the same file";
  }
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    char mode[8] = {};
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return std::string("may be written by other users (mode ") + mode + ")";
  }
  return "";
}

MarkClaim notOwn(const std::string& name, const struct stat& info, std::string why) {
  MarkClaim claim;
  claim.problem = pathOf(name) + " " + why;
  claim.reason = std::move(why);
  claim.notOwn = true;
  if (info.st_uid != geteuid()) claim.owner = static_cast<long>(info.st_uid);
  return claim;
}

bool sameFile(int fd, const std::string& path) {
  struct stat opened {};
  struct stat named {};
  return fstat(fd, &opened) == 0 && lstat(path.c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// An endpoint writes this after its process ID; the bridge writes the ID alone, as it always did.
constexpr std::string_view EndpointWord = " endpoint";

// The holder's process ID, 0 while it has not written it yet, and what it is.
long holderOf(int fd, MarkHolder& kind) {
  char text[48] = {};
  const ssize_t got = pread(fd, text, sizeof text - 1, 0);
  if (got <= 0) return 0;
  char* end = nullptr;
  const long holder = std::strtol(text, &end, 10);
  kind =
      std::string_view(end).starts_with(EndpointWord) ? MarkHolder::Endpoint : MarkHolder::Program;
  return holder;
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

// Gives this user's own mark its mode back, through a descriptor opened for reading, which its
// owner may always get; true when it did.
bool makeWritable(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | SafeOpen);
  if (fd < 0) return false;
  struct stat info {};
  const bool own = fstat(fd, &info) == 0 && notOwnReason(info).empty() && sameFile(fd, path);
  const bool changed = own && fchmod(fd, S_IRUSR | S_IWUSR) == 0;
  close(fd);
  return changed;
}

MarkClaim failed(const char* what, const std::string& name, int error) {
  std::string reason = systemErrorText(static_cast<unsigned long>(error));
  std::string problem = std::string(what) + " " + pathOf(name) + ": " + reason;
  return {nullptr, false, 0, std::move(problem), std::move(reason)};
}

}  // namespace

// Every holder's process is live here, so what is held refuses at once whatever the caller
// would make of a mark that exists.
MarkClaim claimProcessMark(const std::string& name, ExistingMark /*existing*/, MarkHolder as) {
  const std::string path = pathOf(name);
  // A departing holder may unlink the name between our open and our lock; then the file we
  // locked is no longer the one the name stands for, and we open the name again.
  for (int attempt = 0; attempt < 10; ++attempt) {
    // Made here, the file is this user's with this mode; only one that exists is looked at.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | SafeOpen, S_IRUSR | S_IWUSR);
    if (fd < 0 && errno == EEXIST) fd = open(path.c_str(), O_RDWR | SafeOpen);
    if (fd < 0) {
      const int error = errno;
      if (error == ENOENT) continue;  // it went between the two opens
      // What may not be opened, or is a link, is looked at by its name alone.
      struct stat info {};
      if (lstat(path.c_str(), &info) == 0) {
        const std::string why = notOwnReason(info);
        if (!why.empty()) return notOwn(name, info, why);
        // This user's own mark that its owner may not write (left so by a umask): made writable
        // again through a descriptor that is checked to be that file, and opened anew.
        if (error == EACCES && attempt == 0 && makeWritable(path)) continue;
      }
      return failed("cannot make", name, error);
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
      const int error = errno;
      close(fd);
      return failed("cannot look at", name, error);
    }
    if (const std::string why = notOwnReason(info); !why.empty()) {
      close(fd);
      return notOwn(name, info, why);
    }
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
      MarkHolder kind = MarkHolder::Program;
      for (int look = 0; holder == 0 && look < 100; ++look) {
        holder = holderOf(fd, kind);
        if (holder == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      close(fd);
      MarkClaim held{nullptr, true, holder, "", ""};
      held.holderKind = kind;
      return held;
    }
    if (!sameFile(fd, path)) {
      close(fd);
      continue;
    }
    // The owner's alone, and writable by the owner, whatever the umask at its making: a mark of
    // mode 0400 would keep this user's next claimant from opening it (and so from seeing it
    // held), and one left by a killed holder would keep out every claimant after it.
    const std::string id = std::to_string(getpid()) +
                           std::string(as == MarkHolder::Endpoint ? EndpointWord : "") + "\n";
    if (fchmod(fd, S_IRUSR | S_IWUSR) != 0 || ftruncate(fd, 0) != 0 ||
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
  const int fd = open(pathOf(name).c_str(), O_RDONLY | SafeOpen);
  // One we may not open is someone's; a link is no one's mark.
  if (fd < 0) return errno != ENOENT && errno != ELOOP;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return false;
  }
  // A shared lock, given back at once, and only if no one holds it: a claimant fails only
  // while we hold it, and it tries twice.
  const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return held;
}

}  // namespace vantrel
