/*
 * Drops the listed credential variables from the process environment; an unset name is no error.
 */
#include "core/inherited_credentials.h"

#include <cstdlib>
#include <string>

namespace vantle {

void forget_inherited_credentials() {
  for (std::string_view name : CREDENTIAL_VARIABLES) unsetenv(std::string(name).c_str());
}

}  // namespace vantle
