/*
 * Sets the Linux child-subreaper attribute on this process through prctl.
 */
#include "core/child_subreaper.h"

#include <sys/prctl.h>

namespace vantle {

bool become_child_subreaper() { return ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0; }

}  // namespace vantle
