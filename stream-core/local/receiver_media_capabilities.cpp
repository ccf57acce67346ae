#include <algorithm>
#include <array>
#include <string>

#include "stream-core/local/incoming_stream_request.hpp"
#include "stream-core/protocol/device_codec_capabilities.hpp"
#include "stream-core/protocol/this_platform.hpp"
#include "stream-core/protocol/video_encoder_codec.hpp"

namespace zyl::core {
namespace {

using platform::Json;

using codec_number::kH264;
using codec_number::kHEVC;
using codec_number::kAV1;

struct LadderSize {
  std::int64_t width;
  std::int64_t height;
  const char* label;
};

constexpr std::array<LadderSize, 6> kLadder{{{640, 360, "360"},
                                             {854, 480, "480"},
                                             {1280, 720, "720"},
                                             {1920, 1080, "1080"},
                                             {2560, 1440, "1440"},
                                             {3840, 2160, "4k"}}};
constexpr std::array<std::int64_t, 2> kStandardRates{30, 60};
constexpr std::array<std::int64_t, 4> kHighRates{90, 120, 144, 240};
// High rates are offered only up to this height.
constexpr std::int64_t kHighRateHeight = 1080;

std::int64_t audioChannels(std::int64_t requested) {
  if (requested >= 8) return 8;
  if (requested >= 6) return 6;
  return 2;
}

bool decodes(const std::vector<ZYLDeviceCodecResult>& rows, std::uint32_t codec) {
  return std::any_of(rows.begin(), rows.end(), [codec](const ZYLDeviceCodecResult& row) {
    return row.operation == "Decode" && row.codec == codec && row.support == "Supported";
  });
}

std::string key(const LadderSize& size, std::int64_t rate) {
  return "p" + std::string(size.label) + "_" + std::to_string(rate);
}

// Either orientation of the display counts.
bool displayHolds(const ZYLReceiverMediaCapabilities& caps, const LadderSize& size) {
  const auto longer = std::max(caps.displayWidth, caps.displayHeight);
  const auto shorter = std::min(caps.displayWidth, caps.displayHeight);
  return longer >= size.width && shorter >= size.height;
}

Json codecEntry(const ZYLReceiverMediaCapabilities& caps, bool supported) {
  Json entry{{"supported", supported}};
  for (const auto& size : kLadder) {
    const bool fits = supported && displayHolds(caps, size);
    for (const auto rate : kStandardRates) entry[key(size, rate)] = fits && caps.maximumRefreshRate >= rate;
  }
  if (caps.maximumRefreshRate <= 60) return entry;
  for (const auto& size : kLadder) {
    if (size.height > kHighRateHeight) continue;
    const bool fits = supported && displayHolds(caps, size);
    for (const auto rate : kHighRates)
      if (caps.maximumRefreshRate >= rate) entry[key(size, rate)] = fits;
  }
  return entry;
}

}  // namespace

ZYLReceiverMediaCapabilities::ZYLReceiverMediaCapabilities(bool h264Supported, bool hevcSupported, bool av1Supported,
                                                           bool avc444Supported, bool hdrSupported,
                                                           std::int64_t displayWidth, std::int64_t displayHeight,
                                                           std::int64_t maximumRefreshRate,
                                                           std::int64_t maximumAudioChannels, bool cameraSupported,
                                                           bool enforceVideoLimits)
    : h264Supported(h264Supported),
      hevcSupported(hevcSupported),
      av1Supported(av1Supported),
      avc444Supported(avc444Supported),
      hdrSupported(hdrSupported && (hevcSupported || av1Supported)),
      displayWidth(std::max<std::int64_t>(displayWidth, 0)),
      displayHeight(std::max<std::int64_t>(displayHeight, 0)),
      maximumRefreshRate(std::clamp<std::int64_t>(maximumRefreshRate, 1, 240)),
      maximumAudioChannels(audioChannels(maximumAudioChannels)),
      cameraSupported(cameraSupported),
      enforceVideoLimits(enforceVideoLimits) {}

ZYLDeviceCodecProfile ZYLReceiverMediaCapabilities::probeProfile() {
  return ZYLDeviceCodecProfile::standard();
}

ZYLReceiverMediaCapabilities ZYLReceiverMediaCapabilities::detected(std::int64_t displayWidth,
                                                                    std::int64_t displayHeight,
                                                                    std::int64_t maximumRefreshRate, bool hdrDisplay,
                                                                    std::int64_t maximumAudioChannels,
                                                                    bool cameraSupported) {
  const auto rows = ZYLDeviceCodecCapabilities::results(probeProfile());
  return ZYLReceiverMediaCapabilities(decodes(rows, kH264), decodes(rows, kHEVC), decodes(rows, kAV1), false,
                                      hdrDisplay, displayWidth, displayHeight, maximumRefreshRate,
                                      maximumAudioChannels, cameraSupported, false);
}

Json ZYLReceiverMediaCapabilities::json() const {
  // The document names its platform's maker in two places; no reader keys
  // on either, and the HTTP API puts the device name into "device".
  const std::string platformName(kThisPlatformName);
  return Json{{"device", platformName},
              {"manufacturer", platformName},
              {"h264", codecEntry(*this, h264Supported)},
              {"hevc", codecEntry(*this, hevcSupported)},
              {"av1", codecEntry(*this, av1Supported)},
              {"avc444", avc444Supported},
              {"hdr10Display", hdrSupported},
              {"directMedia", false},
              {"display",
               {{"width", displayWidth},
                {"height", displayHeight},
                {"maxRefreshRate", static_cast<double>(maximumRefreshRate)}}},
              {"audio", {{"pcmMaxChannels", maximumAudioChannels}}},
              {"hevcHdr", codecEntry(*this, hdrSupported && hevcSupported)},
              {"av1Hdr", codecEntry(*this, hdrSupported && av1Supported)}};
}

}  // namespace zyl::core
