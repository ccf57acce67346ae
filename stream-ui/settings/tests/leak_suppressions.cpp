// Font and D-Bus libraries keep caches for the process's life, freed by
// nobody; the leak checker is told to overlook them in these tests.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libdbus-1.so\n";
}
