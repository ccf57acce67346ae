// Runs the decode probe for H.264, HEVC and AV1 at 640x360 (8-bit, 60 fps)
// and prints one row per codec. Exits with 1 when a codec is unsupported.
#include <cstdio>

#include "stream-core/receiver/probe_decoder.hpp"

int main() {
  zyl::core::ZYLDeviceCodecProfile profile;
  profile.width = 640;
  profile.height = 360;
  profile.fps = 60;
  profile.bitDepth = 8;
  profile.bitrate = 4'000'000;
  profile.lowLatency = true;
  int status = 0;
  std::printf("%-6s %-10s %-12s %s\n", "codec", "profile", "support", "reason");
  for (std::uint32_t codec : {2u, 3u, 4u}) {
    const auto result = zyl::core::ZYLProbeDecoder(codec, profile, false);
    const char* name = codec == 2 ? "H.264" : codec == 3 ? "HEVC" : "AV1";
    std::printf("%-6s %-10s %-12s %s\n", name, "640x360p60", result.support.c_str(), result.reason.c_str());
    if (result.support != "Supported") status = 1;
  }
  return status;
}
