// An application for the launcher tests. With "--ignore-term" it ignores
// SIGTERM. Once ready it creates the file named by $ZYL_TEST_APP_READY (if
// set) and then sleeps for at most a minute.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--ignore-term") == 0) std::signal(SIGTERM, SIG_IGN);
  if (const char* ready = std::getenv("ZYL_TEST_APP_READY")) {
    const int fd = ::open(ready, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
  }
  ::sleep(60);
  return 0;
}
