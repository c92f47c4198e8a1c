// Finds the `bw` executable: an explicit VANTLE_BW_PATH, else the first of the
// usual install paths that exists, else the bare name for a PATH search.
// Resolved afresh for every run, so a new install or override needs no restart.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/paths.h"

namespace vantle {

std::string locate_bw();

// `override_value` is the raw VANTLE_BW_PATH (nullopt when unset); the first
// of `candidates` that stat() can see (links followed) wins over the bare name.
std::string locate_bw_in(std::optional<std::string_view> override_value,
                         std::span<const std::string_view> candidates);

}  // namespace vantle
