#pragma once

namespace corvane {

// Lets every thread of the process allocate from glibc's main heap instead of an arena of its
// own. The app stays resident all day with a handful of threads that allocate mostly while it
// starts (the QML loader, the font warm-up, the raster helpers); each of their arenas keeps the
// pages it once held, about 0.7 MB in all after start-up. The per-thread caches in front of the
// heap keep small allocations free of its lock.
//
// Call first thing in main(), before any thread starts. With a C library that has no arenas it
// does nothing.
void useOneHeapArena();

}  // namespace corvane
