// Publishes the fixture's lease `count` times into `folder`, alternating
// between audio on and off, then prints "done".
#include <cstdio>
#include <cstdlib>
#include <string>

#include "stream-host/desktop/tests/helpers/lease_fixture.hpp"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::filesystem::path folder = argv[1];
  const int count = std::atoi(argv[2]);
  const auto environment = zyl::host::lease_test::environment(folder, zyl::host::lease_test::displays());
  for (int i = 0; i < count; ++i) zyl::host::lease_test::record(i % 2 == 0).publish(environment);
  std::puts("done");
  return 0;
}
