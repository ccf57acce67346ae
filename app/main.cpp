#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.hpp"
#include "app/diagnostics_modes.hpp"
#include "app/engine_worker_mode.hpp"
#include "app/host_application.hpp"
#include "platform/crypto_lifetime.hpp"

namespace {

// The utility modes, in the order they are looked for: the first whose
// switch is present runs, and its status ends the process.
std::optional<int> runRequestedUtility(const std::vector<std::string>& arguments, std::string& out) {
  if (zyl::app::requestsEngineWorker(arguments)) zyl::app::runEngineWorker();
  if (auto status = zyl::app::runEngineProcessProbe(arguments, out)) return status;
  if (auto status = zyl::app::runParitySelfTest(arguments, out)) return status;
  if (auto status = zyl::app::runSuperResolutionBenchmark(arguments, out)) return status;
  return zyl::app::runRequestedEncoderProbe(arguments, out);
}

}  // namespace

int main(int argc, char** argv) {
  zyl::platform::keepCryptoStateUntilProcessEnd();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  std::string out;
  std::string err;
  auto status = runRequestedUtility(arguments, out);
  if (!status) status = zyl::app::run(arguments, out);
  if (!status) status = zyl::app::runHostApplication(argc, argv, zyl::app::requestsReview(arguments), err);
  std::cout << out << std::flush;
  std::cerr << err << std::flush;
  return *status;
}
