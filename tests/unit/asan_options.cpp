// Under AddressSanitizer no single allocation of the tests may exceed 1 GB:
// a decoder that allocates what a hostile file claims stops the test.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
extern "C" const char* __asan_default_options() { return "max_allocation_size_mb=1024"; }
#endif
#endif
