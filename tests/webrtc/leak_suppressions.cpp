// Under the leak checker: GStreamer keeps, for the life of the process, what it sets up once —
// its plugin registry, element factories and type classes, the ICE and TLS libraries' globals
// and the threads of its task pools — and frees none of it at exit. Only allocations made
// inside those libraries are let pass; a leak in this program's code still fails the tests.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libgstreamer-1.0.so\n"
         "leak:libgobject-2.0.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libgio-2.0.so\n"
         "leak:libnice.so\n"
         "leak:libgstwebrtc.so\n"
         "leak:libgstnice.so\n"
         "leak:libgstdtls.so\n"
         "leak:libgstsctp.so\n"
         "leak:libgstsrtp.so\n"
         "leak:libcrypto.so\n"
         "leak:libssl.so\n";
}
