#include "core/secret_pages.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>

#include "core/secret_string.h"

namespace vantle {
namespace {

std::atomic<std::size_t> locked_bytes{0};

std::size_t page_size() {
  static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

bool takes_own_pages(std::size_t bytes) { return bytes >= page_size(); }

std::size_t whole_pages(std::size_t bytes) {
  return (bytes + page_size() - 1) / page_size() * page_size();
}

std::size_t memlock_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_MEMLOCK, &limit) != 0) return 0;
  return limit.rlim_cur == RLIM_INFINITY ? static_cast<std::size_t>(-1)
                                         : static_cast<std::size_t>(limit.rlim_cur);
}

// Adds `bytes` to the count if the total stays within the limit.
bool count_within_limit(std::size_t bytes) {
  const std::size_t limit = memlock_limit();
  std::size_t held = locked_bytes.load();
  do {
    if (bytes > limit || held > limit - bytes) return false;
  } while (!locked_bytes.compare_exchange_weak(held, held + bytes));
  return true;
}

// Counts `bytes` against the limit first, so that concurrent buffers together
// stay within it; the count is given back when the kernel refuses.
bool lock_within_limit(void* pages, std::size_t bytes) {
  if (!count_within_limit(bytes)) return false;
  if (mlock(pages, bytes) == 0) return true;
  locked_bytes -= bytes;
  return false;
}

}  // namespace

// Own pages start with a header that says whether they were locked, so the
// count can be given back when they are unmapped.
struct PagesHeader {
  alignas(std::max_align_t) bool locked;
};

void* allocate_secret_storage(std::size_t bytes) {
  if (!takes_own_pages(bytes)) return ::operator new[](bytes);
  const std::size_t size = whole_pages(sizeof(PagesHeader) + bytes);
  void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) throw std::bad_alloc();
  madvise(pages, size, MADV_DONTDUMP);
  auto* header = new (pages) PagesHeader{lock_within_limit(pages, size)};
  return header + 1;
}

void* grow_secret_storage(void* storage, std::size_t old_bytes, std::size_t used,
                          std::size_t new_bytes) {
  if (storage == nullptr) return allocate_secret_storage(new_bytes);
  if (!takes_own_pages(old_bytes) || !takes_own_pages(new_bytes)) {
    void* grown = allocate_secret_storage(new_bytes);
    std::memcpy(grown, storage, used);
    wipe_bytes(storage, old_bytes);
    free_secret_storage(storage, old_bytes);
    return grown;
  }
  auto* header = static_cast<PagesHeader*>(storage) - 1;
  const std::size_t old_size = whole_pages(sizeof(PagesHeader) + old_bytes);
  const std::size_t new_size = whole_pages(sizeof(PagesHeader) + new_bytes);
  if (new_size <= old_size) return storage;
  // The kernel locks what a locked mapping grows by too: that is counted
  // first, and past the limit (ours or the kernel's) the whole buffer goes
  // unlocked instead.
  auto unlock = [&] {
    munlock(header, old_size);
    header->locked = false;
    locked_bytes -= old_size;
  };
  if (header->locked && !count_within_limit(new_size - old_size)) unlock();
  void* moved = mremap(header, old_size, new_size, MREMAP_MAYMOVE);
  if (moved == MAP_FAILED && header->locked) {
    locked_bytes -= new_size - old_size;
    unlock();
    moved = mremap(header, old_size, new_size, MREMAP_MAYMOVE);
  }
  if (moved == MAP_FAILED) throw std::bad_alloc();
  madvise(moved, new_size, MADV_DONTDUMP);
  return static_cast<PagesHeader*>(moved) + 1;
}

std::size_t bytes_to_wipe(std::size_t bytes, std::size_t written) {
  return takes_own_pages(bytes) ? std::min(written, bytes) : bytes;
}

void free_secret_storage(void* storage, std::size_t bytes) {
  if (storage == nullptr) return;
  if (!takes_own_pages(bytes)) {
    ::operator delete[](storage);
    return;
  }
  const std::size_t size = whole_pages(sizeof(PagesHeader) + bytes);
  auto* header = static_cast<PagesHeader*>(storage) - 1;
  const bool locked = header->locked;
  munmap(header, size);  // unlocks too
  if (locked) locked_bytes -= size;
}

std::size_t locked_secret_bytes() { return locked_bytes.load(); }

}  // namespace vantle
