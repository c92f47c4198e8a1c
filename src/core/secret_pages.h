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

// Gives back storage of `bytes` bytes from allocate_secret_storage, which the
// caller has already wiped.
void free_secret_storage(void* storage, std::size_t bytes);

// The bytes of secret storage locked in memory right now. Only the tests ask;
// it stays here because the count is this file's own.
std::size_t locked_secret_bytes();

}  // namespace vantle
