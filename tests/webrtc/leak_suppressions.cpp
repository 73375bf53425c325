// Under the address sanitizer's leak checker, two things that libraries keep on purpose are let
// pass, and nothing else:
//   - GLib allocates a block in its library constructor, at load time (_dl_init), and keeps it
//     to the end without a pointer the checker can see;
//   - OpenSSL keeps an error state per thread and frees it only for threads that tell it they
//     end; GStreamer's DTLS threads do not (this program's own code calls no OpenSSL here).
// Stacks are unwound in full, so that an allocation made through GLib or GStreamer (neither
// keeps frame pointers) still shows who asked for it, and a leak in this program's code fails
// the tests.
extern "C" const char* __asan_default_options() {
  return "fast_unwind_on_malloc=0";
}

extern "C" const char* __lsan_default_suppressions() {
  return "leak:_dl_init\n"
         "leak:libcrypto.so\n";
}
