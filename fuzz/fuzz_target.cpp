/*
 * Keeps the registered targets in one process-wide list and ends the process when a check fails.
 */
#include "fuzz/fuzz_target.hpp"

#include <cstdio>
#include <cstdlib>

namespace zyl::fuzz {

namespace {
// Built on first call, so a registration from another file's static initialiser finds a
// constructed vector.
std::vector<Target>& registry() {
  static std::vector<Target> all;
  return all;
}
}  // namespace

bool registerTarget(std::string_view name, Body body) {
  registry().push_back({name, body});
  return true;
}

const std::vector<Target>& targets() { return registry(); }

void contractFailure(const char* file, int line, const char* condition) {
  std::fprintf(stderr, "%s:%d: contract broken: %s\n", file, line, condition);
  std::fflush(stderr);
  std::abort();
}

}  // namespace zyl::fuzz
