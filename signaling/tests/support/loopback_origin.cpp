#include <cstdlib>

#include "signaling/impl/fixed_origin.hpp"

namespace zyl::internet::signaling {

// The port is the test server's, chosen by the system when it started.
std::string signaling_origin_of_build() {
  const char* port = std::getenv("ZYL_TEST_SIGNALING_PORT");
  return std::string("https://localhost:") + (port ? port : "0");
}

}  // namespace zyl::internet::signaling
