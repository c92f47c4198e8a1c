// `bw sync`, whose failure text carries the exit status and both streams so a
// sync problem can be diagnosed from the message alone.
#pragma once

#include "core/command_error.h"
#include "core/secret_string.h"

namespace vantle {

// Runs `bw sync`, with BW_SESSION set to `token` when one is given. A child
// that cannot be started or that times out fails with the runner's error.
Result<void> run_sync(const SecretString* token);

}  // namespace vantle
