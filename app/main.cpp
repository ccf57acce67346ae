#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.hpp"
#include "app/diagnostics_modes.hpp"
#include "app/host_application.hpp"
#include "platform/crypto_lifetime.hpp"
#include "stream-core/device-media/device_codec_encode_probe.hpp"

int main(int argc, char** argv) {
  zyl::platform::keepCryptoStateUntilProcessEnd();
  zyl::core::installDeviceCodecProbes();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  std::string out;
  std::string err;
  auto status = zyl::app::runRequestedUtility(arguments, out, zyl::app::UtilityRunners::system());
  if (!status) status = zyl::app::run(arguments, out);
  if (!status) status = zyl::app::runHostApplication(argc, argv, zyl::app::requestsReview(arguments), err);
  std::cout << out << std::flush;
  std::cerr << err << std::flush;
  return *status;
}
