/* A peer of the player's channel on Linux, in plain C: it listens on localhost:toExe, as the
 * bridge does, and answers each swfSays call with an exeSays call to localhost:fromExe.
 *
 * Saved as peer.c, it builds and runs with
 *
 *   cc -std=c11 -Wall -Wextra -o peer peer.c -pthread -lrt
 *   ./peer [CALLS]      answers CALLS calls (default 1), then ends
 *
 * It takes the bridge's name, so it must not run beside a bridge: the two would split the
 * calls. Each look at the segment goes as the channel's description says: open the lock, wait
 * for it, open and map the segment, work, then unmap and release. Nothing in between writes
 * to a stream or waits for anything but the lock. */
#define _GNU_SOURCE /* pthread_mutex_clocklock */
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

/* The player's objects, as shm_open names them, and the lock's file. */
static const char LockName[] = "/MacromediaMutexOmega";
static const char SegmentName[] = "/MacromediaFMOmega";
static const char LockFile[] = "/dev/shm/MacromediaMutexOmega";
static const char OwnName[] = "localhost:toExe";
static const char ReplyTo[] = "localhost:fromExe";
static const char Domain[] = "localhost";
static const char CallMethod[] = "swfSays";
static const char ReplyMethod[] = "exeSays";
static const char ReplyText[] = "Ok from a C peer";

enum {
  TimestampOffset = 8, /* u32, little-endian */
  SizeOffset = 12,     /* u32, little-endian; 0: the slot is free */
  MessageOffset = 16,  /* four short strings: 02 00 L, then L bytes */
  RegistryStart = 0xA010,
  RegistryLimit = 0xFFFF, /* no entry starts here or later */
  LockWaitMs = 5000,
  PauseMs = 10,
  BackoffMs = 100
};

struct view {
  uint8_t *bytes;
  size_t length;
};

/* Whether count bytes from at lie inside the view. */
static int contains(const struct view *v, size_t at, size_t count) {
  return at <= v->length && count <= v->length - at;
}

static uint32_t get32(const struct view *v, size_t at) {
  const uint8_t *p = v->bytes + at;
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static void put32(struct view *v, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) v->bytes[at + (size_t)i] = (uint8_t)(value >> (8 * i));
}

/* The channel's clock: CLOCK_MONOTONIC in milliseconds, its low 32 bits. */
static uint32_t tickCount(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (uint32_t)((uint64_t)now.tv_sec * 1000u + (uint64_t)now.tv_nsec / 1000000u);
}

static void pause_ms(long ms) {
  struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&pause, NULL);
}

/* Opens a player's object: a regular file of this user, at least minimum bytes long. */
static int openObject(const char *name, off_t minimum, struct stat *status) {
  int fd = shm_open(name, O_RDWR, 0);
  if (fd < 0) return -1;
  if (fstat(fd, status) != 0 || !S_ISREG(status->st_mode) || status->st_uid != geteuid() ||
      status->st_size < minimum) {
    close(fd);
    return -1;
  }
  return fd;
}

/* Step 1: the lock object, and the mutex at its offset 0. NULL when there is no player. */
static pthread_mutex_t *openLock(int *fd, struct stat *identity) {
  *fd = openObject(LockName, (off_t)sizeof(pthread_mutex_t), identity);
  if (*fd < 0) return NULL;
  void *mutex = mmap(NULL, sizeof(pthread_mutex_t), PROT_READ | PROT_WRITE, MAP_SHARED, *fd, 0);
  if (mutex == MAP_FAILED) {
    close(*fd);
    return NULL;
  }
  return mutex;
}

/* Step 2: waits up to LockWaitMs. 0: owned; 1: owned, but its last owner died holding it;
 * -1: not owned (a time-out, or no usable lock). */
static int takeLock(pthread_mutex_t *mutex) {
  struct timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += LockWaitMs / 1000;
  int result = pthread_mutex_clocklock(mutex, CLOCK_MONOTONIC, &deadline);
  if (result == 0) return 0;
  if (result == EOWNERDEAD) {
    /* Without this, the mutex becomes unusable for everyone once it is unlocked. */
    pthread_mutex_consistent(mutex);
    return 1;
  }
  return -1;
}

/* Step 3: the whole segment, read-write. 0 on success. The lock must still be the one under
 * its name: a player that replaces a dead one's objects renames its segment in while it holds
 * the old lock, so the segment opened after another lock took the name is not ours to touch. */
static int mapSegment(struct view *v, const struct stat *lockIdentity) {
  struct stat status, named;
  int fd = openObject(SegmentName, 74, &status);
  if (fd < 0) return -1;
  if (stat(LockFile, &named) != 0 || named.st_dev != lockIdentity->st_dev ||
      named.st_ino != lockIdentity->st_ino) {
    close(fd);
    return -1;
  }
  void *bytes = mmap(NULL, (size_t)status.st_size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd); /* the mapping stays */
  if (bytes == MAP_FAILED) return -1;
  v->bytes = bytes;
  v->length = (size_t)status.st_size;
  return 0;
}

/* Walks the registry: 1 when name is listed; otherwise 0, with *end where the list ends (or
 * the view's length, when the view cuts the last entry off before its zero). */
static int listed(const struct view *v, const char *name, size_t *end) {
  size_t n = strlen(name), at = RegistryStart;
  while (at < RegistryLimit && at < v->length && v->bytes[at] != 0) {
    const uint8_t *zero = memchr(v->bytes + at, 0, v->length - at);
    if (zero == NULL) {
      at = v->length;
      break;
    }
    size_t length = (size_t)(zero - (v->bytes + at));
    if (length == n && memcmp(v->bytes + at, name, n) == 0) return 1;
    at += length + 1;
  }
  *end = at;
  return 0;
}

/* Step 4: lists name, with its zero and an empty entry after it, unless it is listed. 0 when
 * there is no room. */
static int listenOn(struct view *v, const char *name) {
  size_t end, n = strlen(name);
  if (listed(v, name, &end)) return 1;
  if (end >= RegistryLimit || !contains(v, end, n + 2)) return 0;
  memcpy(v->bytes + end, name, n);
  v->bytes[end + n] = 0;
  v->bytes[end + n + 1] = 0;
  return 1;
}

/* One short string at *at: its text and length; 0 when it does not lie inside the view. */
static int readValue(const struct view *v, size_t *at, const uint8_t **text, size_t *length) {
  if (!contains(v, *at, 3)) return 0;
  *length = v->bytes[*at + 2];
  if (!contains(v, *at + 3, *length)) return 0;
  *text = v->bytes + *at + 3;
  *at += 3 + *length;
  return 1;
}

static int equals(const uint8_t *text, size_t length, const char *expected) {
  return length == strlen(expected) && memcmp(text, expected, length) == 0;
}

/* Step 7: a call of CallMethod to OwnName from Domain waits in the slot: copies its argument
 * (at most 255 bytes) into argument, zero-terminated, and acknowledges it. */
static int takeCall(struct view *v, char argument[256]) {
  if (get32(v, SizeOffset) == 0) return 0;
  const uint8_t *text[4];
  size_t length[4], at = MessageOffset;
  for (int i = 0; i < 4; ++i) {
    if (!readValue(v, &at, &text[i], &length[i])) return 0;
  }
  if (!equals(text[0], length[0], OwnName) || !equals(text[1], length[1], Domain) ||
      !equals(text[2], length[2], CallMethod)) {
    return 0; /* someone else's message: left alone */
  }
  memcpy(argument, text[3], length[3]);
  argument[length[3]] = '\0';
  put32(v, TimestampOffset, 0);
  put32(v, SizeOffset, 0);
  return 1;
}

/* Step 5: writes a call into the free slot: the timestamp first, then the four values, each
 * followed by a zero that the next one overwrites, and the size last. 0 when it does not
 * fit. */
static int writeCall(struct view *v, const char *const values[4]) {
  size_t body = 0;
  for (int i = 0; i < 4; ++i) {
    if (strlen(values[i]) > 255) return 0;
    body += 3 + strlen(values[i]);
  }
  if (get32(v, SizeOffset) != 0 || !contains(v, TimestampOffset, 8 + body + 1)) return 0;
  put32(v, TimestampOffset, tickCount());
  size_t at = MessageOffset;
  for (int i = 0; i < 4; ++i) {
    size_t n = strlen(values[i]);
    v->bytes[at] = 2;
    v->bytes[at + 1] = 0;
    v->bytes[at + 2] = (uint8_t)n;
    memcpy(v->bytes + at + 3, values[i], n);
    at += 3 + n;
    v->bytes[at] = 0;
  }
  put32(v, SizeOffset, (uint32_t)body);
  return 1;
}

int main(int argc, char **argv) {
  long calls = argc > 1 ? strtol(argv[1], NULL, 10) : 1, answered = 0;
  int replyPending = 0;
  char argument[256];
  setvbuf(stdout, NULL, _IOLBF, 0);
  while (answered < calls) {
    int lockFd, received = 0, sent = 0;
    struct stat identity;
    pthread_mutex_t *mutex = openLock(&lockFd, &identity);
    int taken = mutex != NULL ? takeLock(mutex) : -1;
    struct view v;
    /* After an abandoned wait the segment may be half-written: give the lock back at once. */
    if (taken == 0 && mapSegment(&v, &identity) == 0) {
      /* Steps 4 to 7, under the lock: listed, a call taken, the reply written. */
      if (listenOn(&v, OwnName)) {
        received = takeCall(&v, argument);
        if (received) replyPending = 1;
        size_t end;
        const char *const reply[4] = {ReplyTo, Domain, ReplyMethod, ReplyText};
        if (replyPending && listed(&v, ReplyTo, &end) && writeCall(&v, reply)) {
          replyPending = 0;
          sent = 1;
        }
      }
      munmap(v.bytes, v.length); /* step 9 */
    }
    if (taken >= 0) pthread_mutex_unlock(mutex);
    if (mutex != NULL) {
      munmap(mutex, sizeof(pthread_mutex_t));
      close(lockFd);
    }
    /* Printed only now that the lock is free again. */
    if (received) printf("call: %s\n", argument);
    if (sent) printf("answered %ld/%ld\n", ++answered, calls);
    pause_ms(taken == 0 ? PauseMs : BackoffMs);
  }
  return 0;
}
