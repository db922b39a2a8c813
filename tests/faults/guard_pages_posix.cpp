// Guard pages for the bridge under test, loaded into it with LD_PRELOAD: every shared mapping
// it makes of an object gets one inaccessible page directly before and directly after it. A
// segment is a whole number of pages long, so a read or a write a single byte outside the view
// ends the bridge with SIGSEGV, which the fault tests see in its exit status. Without them the
// view's neighbour is often the bridge's own mapping of the lock, and a stray read there goes
// unnoticed.
//
// Only mmap and munmap as the program calls them are replaced; the C library's own mappings
// (malloc's, the loader's) do not go through these symbols.
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace {

using MmapFunction = void* (*)(void*, std::size_t, int, int, int, off_t);
using MunmapFunction = int (*)(void*, std::size_t);

MmapFunction realMmap() {
  static const auto function = reinterpret_cast<MmapFunction>(dlsym(RTLD_NEXT, "mmap"));
  return function;
}
MunmapFunction realMunmap() {
  static const auto function = reinterpret_cast<MunmapFunction>(dlsym(RTLD_NEXT, "munmap"));
  return function;
}

std::size_t pageSize() {
  static const auto size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

std::size_t wholePages(std::size_t length) {
  return (length + pageSize() - 1) / pageSize() * pageSize();
}

// The guarded mappings that are still mapped: their base and their length in whole pages. A
// cycle has at most two mappings at a time; a few more leave room for any other caller.
struct Guarded {
  void* base;
  std::size_t span;
};
constexpr std::size_t MaxGuarded = 64;
Guarded guarded[MaxGuarded];
std::atomic_flag tableBusy;  // clear

class TableLock {
 public:
  TableLock() {
    while (tableBusy.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~TableLock() { tableBusy.clear(std::memory_order_release); }
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;
};

bool remember(void* base, std::size_t span) {
  const TableLock lock;
  for (Guarded& entry : guarded) {
    if (entry.base != nullptr) continue;
    entry = {base, span};
    return true;
  }
  return false;
}

// The span of the guarded mapping at base, forgotten; 0 when base is none of them.
std::size_t forget(void* base) {
  const TableLock lock;
  for (Guarded& entry : guarded) {
    if (entry.base != base) continue;
    const std::size_t span = entry.span;
    entry = {nullptr, 0};
    return span;
  }
  return 0;
}

}  // namespace

extern "C" void* mmap(void* address, std::size_t length, int protection, int flags, int fd,
                      off_t offset) {
  if ((flags & MAP_SHARED) == 0 || (flags & MAP_FIXED) != 0 || fd < 0 || address != nullptr ||
      length == 0) {
    return realMmap()(address, length, protection, flags, fd, offset);
  }
  const std::size_t page = pageSize();
  const std::size_t span = wholePages(length);
  // Reserve the mapping and its two guards as inaccessible memory, then put the object into the
  // middle of the reservation.
  void* reserved = realMmap()(nullptr, span + 2 * page, PROT_NONE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (reserved == MAP_FAILED) return MAP_FAILED;
  void* base = static_cast<std::uint8_t*>(reserved) + page;
  void* mapped = realMmap()(base, length, protection, flags | MAP_FIXED, fd, offset);
  if (mapped == MAP_FAILED || !remember(mapped, span)) {
    realMunmap()(reserved, span + 2 * page);
    return MAP_FAILED;
  }
  return mapped;
}

extern "C" int munmap(void* address, std::size_t length) {
  const int result = realMunmap()(address, length);
  if (result != 0) return result;
  if (const std::size_t span = forget(address); span != 0) {
    // The guards go with the mapping, so that a long run does not collect them.
    auto* base = static_cast<std::uint8_t*>(address);
    realMunmap()(base - pageSize(), pageSize());
    realMunmap()(base + span, pageSize());
  }
  return result;
}
