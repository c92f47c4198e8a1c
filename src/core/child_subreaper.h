// The program is the subreaper of everything it starts: a process that a
// child of ours started and that outlives its own parent comes back to us
// instead of going to init, so it can be found among our own children and
// stopped as one of them (bw/adopted_children.h).
#pragma once

namespace vantle {

// Call once at start, before any child exists. False when the kernel
// refuses; descendants that escape then go to init, out of our reach.
bool become_child_subreaper();

}  // namespace vantle
