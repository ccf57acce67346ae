// Probes this device's codecs into the user's shared codec inventory when no
// complete report is stored (or with --force), waits up to 90 s, and prints
// the stored results of the standard profile, one summary line each.
#include <iostream>
#include <string>

#include "stream-core/device-media/device_codec_encode_probe.hpp"
#include "stream-core/protocol/device_codec_capabilities.hpp"

int main(int argc, char** argv) {
  using zyl::core::ZYLDeviceCodecCapabilities;
  using zyl::core::ZYLDeviceCodecProfile;
  const bool force = argc > 1 && std::string(argv[1]) == "--force";
  zyl::core::installDeviceCodecProbes();
  ZYLDeviceCodecCapabilities::prepareStartup(force);
  const auto results = ZYLDeviceCodecCapabilities::wait(ZYLDeviceCodecProfile::standard());
  std::cout << ZYLDeviceCodecCapabilities::snapshot()->generation << "\n";
  for (const auto& result : results) std::cout << result.summary() << " — " << result.reason << "\n";
  if (const auto failure = ZYLDeviceCodecCapabilities::inspectionFailure()) {
    std::cerr << "failure: " << *failure << "\n";
    return 1;
  }
  if (ZYLDeviceCodecCapabilities::inspectionChecking()) {
    std::cerr << "still checking; run again later\n";
    return 2;
  }
  return 0;
}
