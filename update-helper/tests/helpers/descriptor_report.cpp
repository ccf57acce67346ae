// Prints, one a line, every descriptor above 2 that it was started with.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

int main() {
  const long limit = ::sysconf(_SC_OPEN_MAX);
  const int last = limit > 0 && limit < 65536 ? static_cast<int>(limit) : 65536;
  for (int fd = 3; fd < last; ++fd)
    if (::fcntl(fd, F_GETFD) != -1) std::printf("%d\n", fd);
  return 0;
}
