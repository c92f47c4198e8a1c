/*
 * Counts through the eight subsets of the three lock masks, one bit of `subset` per mask, and
 * keeps each different result once.
 */
#include "gtk/lock_variants.h"

#include <algorithm>
#include <array>

namespace vantle {

std::vector<unsigned> lock_variants(unsigned modifiers, unsigned caps_lock, unsigned num_lock,
                                    unsigned scroll_lock) {
  const std::array<unsigned, 3> locks{caps_lock, num_lock, scroll_lock};
  std::vector<unsigned> variants;
  for (unsigned subset = 0; subset < 8; ++subset) {
    unsigned mask = modifiers;
    for (unsigned bit = 0; bit < locks.size(); ++bit) {
      if (subset & (1u << bit)) mask |= locks[bit];
    }
    // A zero mask changes nothing, so one zero mask and two distinct new bits leave four variants.
    if (std::find(variants.begin(), variants.end(), mask) == variants.end())
      variants.push_back(mask);
  }
  return variants;
}

}  // namespace vantle
