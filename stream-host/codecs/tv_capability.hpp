#pragma once
// A television receiver's video decoders and display, as its
// "/v1/capabilities" answer states them, and the host's questions to them:
// which codec an automatic profile should use, and why a profile exceeds
// the receiver. Plain values; callable from any thread.
//
// JSON: unknown keys are ignored; a missing required key, or a wrong JSON
// type in any present key, fails the whole document with platform::JsonError;
// null in an optional key counts as absent.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/json.hpp"
#include "stream-host/profile/stream_profile.hpp"

namespace zyl::host {

// Every mode flag has three states: declared supported, declared
// unsupported, and not said (absent, never read as false).
struct TVDecoderCapability {
  bool supported = false;
  std::optional<std::string> decoder;
  std::optional<bool> hardware;
  std::optional<std::int64_t> maxWidth;
  std::optional<std::int64_t> maxHeight;
  std::optional<bool> supports1080p60;   // "p1080_60"
  std::optional<bool> supports1440p60;   // "p1440_60"
  std::optional<bool> supports4K30;      // "p4k_30"
  std::optional<bool> supports4K60;      // "p4k_60"
  std::optional<bool> supports720p30;    // "p720_30"
  std::optional<bool> supports720p60;    // "p720_60"
  std::optional<bool> supports720p120;   // "p720_120"
  std::optional<bool> supports720p144;   // "p720_144"
  std::optional<bool> supports1080p30;   // "p1080_30"
  std::optional<bool> supports1080p120;  // "p1080_120"
  std::optional<bool> supports1080p144;  // "p1080_144"
  std::optional<bool> supports1440p30;   // "p1440_30"
  std::optional<bool> supports1440p120;  // "p1440_120"
  std::optional<bool> supports1440p144;  // "p1440_144"
  std::optional<bool> supports4K120;     // "p4k_120"
  std::optional<bool> supports4K144;     // "p4k_144"

  // Whether the decoder declares the mode: false when both maxima are given
  // and the size exceeds them (either orientation); otherwise the flag of
  // the size class (720, 1080, 1440, 4K) and rate bucket (≤30, ≤60, ≤120,
  // above), as stored.
  std::optional<bool> supports(std::int64_t width, std::int64_t height, std::int64_t fps) const;

  friend bool operator==(const TVDecoderCapability&, const TVDecoderCapability&) = default;
};

struct TVDisplayCapability {
  std::optional<std::int64_t> width;
  std::optional<std::int64_t> height;
  std::optional<double> maxRefreshRate;  // hertz

  friend bool operator==(const TVDisplayCapability&, const TVDisplayCapability&) = default;
};

struct TVCapabilitySnapshot {
  std::string device;
  std::int64_t apiLevel = 0;
  TVDecoderCapability h264;
  std::optional<TVDecoderCapability> h264444;  // the H.264 4:4:4 decoder
  TVDecoderCapability hevc;
  std::optional<TVDisplayCapability> display;

  // The profile with an automatic codec made concrete: HEVC for a 4:2:0
  // picture of at least 2560 wide or 1440 high that the HEVC decoder takes
  // (or does not refuse), else H.264. Nothing else changes.
  StreamProfile resolved(const StreamProfile& profile) const;
  // The first limit the (resolved) profile breaks, as one sentence for the
  // user, or nothing when it fits. The 4:4:4 sentences follow the interface
  // language; the others are Indonesian in every language.
  std::optional<std::string> limitation(const StreamProfile& profile) const;

  friend bool operator==(const TVCapabilitySnapshot&, const TVCapabilitySnapshot&) = default;
};

void from_json(const platform::Json& json, TVDecoderCapability& decoder);
void from_json(const platform::Json& json, TVDisplayCapability& display);
void from_json(const platform::Json& json, TVCapabilitySnapshot& snapshot);

}  // namespace zyl::host
