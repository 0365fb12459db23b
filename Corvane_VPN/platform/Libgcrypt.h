#pragma once

namespace corvane {

// Makes libgcrypt usable in this process: checks the runtime library against the headers and,
// unless another part of the process already did, sets up its secure memory and finishes its
// initialization. False when the library cannot be used. Safe to call from any thread, any
// number of times.
bool initializeLibgcrypt();

}  // namespace corvane
