// A test process in miniature: starts `sleep` through ChildProcess, prints
// "child <pid>" and waits to be killed, so a test can see what its child
// holds and whether it outlives it.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/child_process.hpp"

int main() {
  zyl::test::ChildProcess child("/bin/sleep", std::vector<std::string>{"600"});
  std::printf("child %d\n", static_cast<int>(child.pid()));
  std::fflush(stdout);
  for (;;) ::pause();
}
