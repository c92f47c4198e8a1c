// Storage for secret buffers. A buffer of a page or more gets pages of its
// own, left out of core files (MADV_DONTDUMP) and, while the total stays
// within the process's RLIMIT_MEMLOCK, locked against being swapped out. A
// smaller one comes from the heap: it could only share its pages with other
// data, and core files are turned off for the whole process anyway.
#pragma once

#include <cstddef>

namespace vantle {

// At least `bytes` bytes; throws std::bad_alloc like operator new.
void* allocate_secret_storage(std::size_t bytes);

// Storage of at least `new_bytes` bytes that holds the first `used` bytes of
// `storage` (from allocate_secret_storage, `old_bytes` long, or null). Pages
// of their own are remapped, not copied, so a growing buffer never exists
// twice; storage from the heap is copied and the old one wiped and freed.
// Throws std::bad_alloc, with `storage` left as it was.
void* grow_secret_storage(void* storage, std::size_t old_bytes, std::size_t used,
                          std::size_t new_bytes);

// How much of storage of `bytes` bytes, of which the first `written` were
// ever written, must be wiped before it is given back: pages of their own
// that were never written are still the kernel's zero pages, and wiping
// them would only make the whole capacity resident; heap storage is wiped
// whole.
std::size_t bytes_to_wipe(std::size_t bytes, std::size_t written);

// Gives back storage of `bytes` bytes from allocate_secret_storage, which the
// caller has already wiped.
void free_secret_storage(void* storage, std::size_t bytes);

// The bytes of secret storage locked in memory right now. Only the tests ask;
// it stays here because the count is this file's own.
std::size_t locked_secret_bytes();

}  // namespace vantle
