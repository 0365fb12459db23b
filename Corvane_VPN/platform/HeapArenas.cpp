/*
 * Limits glibc's malloc to one arena where the C library defines that option.
 */
#include "platform/HeapArenas.h"

#include <malloc.h>

namespace corvane {

void useOneHeapArena() {
#if defined(M_ARENA_MAX)
  mallopt(M_ARENA_MAX, 1);
#endif
}

}  // namespace corvane
