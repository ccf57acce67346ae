#include "stream-core/device-services/declared_host_capabilities.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "stream-core/protocol/device_codec_capabilities.hpp"
#include "stream-core/protocol/video_encoder_codec.hpp"

namespace zyl::core {
namespace {

using platform::Json;

using codec_number::kH264;
using codec_number::kHEVC;

const char* codecWord(std::uint32_t number) { return number == kHEVC ? "hevc" : "h264"; }

// Bit depth, bitrate, HDR and 4:4:4 may differ: the encoder adapts them.
bool matchesOffer(const ZYLDeviceCodecProfile& row, const ZYLDeviceCodecProfile& offer) {
  return row.width == offer.width && row.height == offer.height && row.fps == offer.fps &&
         row.lowLatency == offer.lowLatency && row.maximumFrameDelayCount == offer.maximumFrameDelayCount &&
         row.prioritizeEncodingSpeed == offer.prioritizeEncodingSpeed;
}

}  // namespace

Json declaredHostCapabilities(bool captureAvailable, const ZYLDeviceCodecProfile& profile,
                              std::optional<ZYLVideoEncoderCodec> codec) {
  const auto snapshot = ZYLDeviceCodecCapabilities::snapshot();
  std::vector<ZYLDeviceCodecResult> rows;
  if (snapshot) {
    for (const auto& row : snapshot->rows) {
      if (row.operation != "Encode" || (row.codec != kH264 && row.codec != kHEVC)) continue;
      if (codec && row.codec != wireValue(*codec)) continue;
      if (matchesOffer(row.profile, profile)) rows.push_back(row);
    }
  }

  std::vector<ZYLDeviceCodecProfile> distinct;
  for (const auto& row : rows)
    if (std::find(distinct.begin(), distinct.end(), row.profile) == distinct.end()) distinct.push_back(row.profile);
  Json mediaProfiles = Json::array();
  for (const auto& each : distinct) {
    Json encoders = Json::array();
    for (const auto& row : rows)
      if (row.profile == each) encoders.push_back(Json{{"codec", codecWord(row.codec)}, {"support", row.support}});
    mediaProfiles.push_back(Json{{"profile", each.json()}, {"encoders", std::move(encoders)}});
  }

  Json encoders = Json::array();
  for (const std::uint32_t number : {kH264, kHEVC}) {
    const bool available = std::any_of(rows.begin(), rows.end(), [number](const ZYLDeviceCodecResult& row) {
      return row.codec == number && row.support == "Supported";
    });
    encoders.push_back(Json{{"codec", codecWord(number)}, {"available", available}, {"hdrAvailable", false}});
  }

  return Json{{"captureAvailable", captureAvailable},
              {"nativeIOSVersion", 1},
              {"nativeIOSEncoderLowLatency", profile.lowLatency},
              {"codecInventoryGeneration", snapshot ? snapshot->generation : std::string()},
              {"mediaProfiles", std::move(mediaProfiles)},
              {"encoders", std::move(encoders)}};
}

}  // namespace zyl::core
