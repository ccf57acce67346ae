#pragma once
// An encode session for tests that takes every property and the
// preparation, says it runs on hardware, and leaves the frames to the test:
// a test's session says only what it does with a frame.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "codec-preparation/video_encode_session.hpp"

namespace zyl::codec::test {

class AcceptingEncodeSession : public VideoEncodeSession {
 public:
  std::set<std::string, std::less<>> supportedPropertyKeys() const override { return {}; }
  std::vector<std::string> supportedProfileLevels() const override { return {}; }
  std::int32_t setRealTime(bool) override { return 0; }
  std::int32_t setAllowFrameReordering(bool) override { return 0; }
  std::int32_t setProfileLevel(std::string_view) override { return 0; }
  std::int32_t setColorDescription(EncodeColorDescription) override { return 0; }
  std::int32_t setExpectedFrameRate(double) override { return 0; }
  std::int32_t setMaxFrameDelayCount(int) override { return 0; }
  std::int32_t setQuality(double) override { return 0; }
  std::int32_t setPrioritizeEncodingSpeedOverQuality(bool) override { return 0; }
  std::int32_t setMaxKeyFrameInterval(int, double) override { return 0; }
  std::int32_t setAverageBitRate(std::int64_t) override { return 0; }
  std::int32_t setDataRateLimits(std::int64_t, double) override { return 0; }
  std::int32_t prepareToEncodeFrames() override { return 0; }
  std::optional<bool> usingHardwareAcceleratedEncoder() const override { return true; }
  std::optional<std::uint64_t> usingGPURegistryID() const override { return std::nullopt; }
  void completeFrames() override {}
  void invalidate() override {}
};

}  // namespace zyl::codec::test
