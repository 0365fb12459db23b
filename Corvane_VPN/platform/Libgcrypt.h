#pragma once

#include <cstddef>
#include <memory>

namespace corvane {

// Makes libgcrypt usable in this process: checks the runtime library against the headers and,
// unless another part of the process already did, sets up its secure memory and finishes its
// initialization. False when the library cannot be used. Safe to call from any thread, any
// number of times.
bool initializeLibgcrypt();

// Frees libgcrypt memory; secure memory is wiped as it goes.
struct GcryFree {
  void operator()(void* memory) const;
};
using SecureBytes = std::unique_ptr<unsigned char, GcryFree>;

// `length` bytes of libgcrypt's secure memory, for keys and secrets; null when it has none left.
SecureBytes secureBytes(std::size_t length);

}  // namespace corvane
