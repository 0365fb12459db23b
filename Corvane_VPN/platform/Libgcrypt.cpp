#include "platform/Libgcrypt.h"

#include <gcrypt.h>

namespace corvane {

namespace {

// Holds the session keys of the Secret Service client, a few hundred bytes per session. The pool
// does not grow for gcry_malloc_secure (only libgcrypt's own MPI allocations grow it): once it is
// full, secureBytes() returns null, and its callers fail the one operation.
constexpr int kSecureMemoryBytes = 16 * 1024;

}  // namespace

bool initializeLibgcrypt() {
  static const bool ready = [] {
    // The first call initializes the library; it must come before any other.
    if (!gcry_check_version(GCRYPT_VERSION)) return false;
    // Another library in the process (libsystemd links libgcrypt) may have finished the
    // initialization already, with its own settings; those are then kept.
    if (!gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
      // Where memory cannot be locked, secure memory still works, unlocked; libgcrypt's warning
      // about it would only reach stderr.
      gcry_control(GCRYCTL_DISABLE_SECMEM_WARN);
      gcry_control(GCRYCTL_INIT_SECMEM, kSecureMemoryBytes, 0);
      gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    }
    return true;
  }();
  return ready;
}

void GcryFree::operator()(void* memory) const { gcry_free(memory); }

SecureBytes secureBytes(std::size_t length) {
  return SecureBytes(static_cast<unsigned char*>(gcry_malloc_secure(length)));
}

}  // namespace corvane
