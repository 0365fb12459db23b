// Linked into every target of a sanitized build (CORVANE_SANITIZE): AddressSanitizer's defaults
// for the programs. ASAN_OPTIONS from the environment still override them.
//
// intercept_tls_get_addr=0: GCC 12's AddressSanitizer follows each dynamic TLS block through its
// __tls_get_addr interceptor and, written for glibc before 2.25, takes a block that starts 16
// bytes past a page boundary to carry a header with the block's real start and size. Later glibc
// has no such header, and ASan's allocator puts small blocks exactly there, so the two words read
// are the allocator's own chunk header. At exit LeakSanitizer's tracer then scans that made-up
// range and dies ("Tracer caught signal 11", exit code 1) in a program that leaked nothing.
// Leak checking stays complete without the interceptor: glibc allocates dynamic TLS blocks with
// malloc and reaches them from each thread's DTV, which the thread's static TLS points to, so
// what those blocks hold is still found.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
