// A global key grab must match whatever lock keys happen to be on, so the
// same combination is grabbed once per combination of the lock modifiers.
#pragma once

#include <vector>

namespace vantle {

// `modifiers` combined with every subset of the given lock masks (a zero
// mask is skipped), without repeats; `modifiers` alone comes first.
std::vector<unsigned> lock_variants(unsigned modifiers, unsigned caps_lock, unsigned num_lock,
                                    unsigned scroll_lock);

}  // namespace vantle
