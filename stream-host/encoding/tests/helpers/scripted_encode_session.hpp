#pragma once
// A compression session for tests: it answers every frame at once, on the
// submitting thread, with the scripted sample (stamped with the frame's
// time), or drops it when there is none; and it records what the encoder
// asked of it. The script outlives every session made from it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "codec-preparation/video_encode_session.hpp"

namespace zyl::test {

struct EncodeScript {
  // What the sessions do.
  std::optional<std::int32_t> creationStatus{};  // thrown as EncodeSessionError
  std::vector<std::string> profileLevels{std::string(codec::kProfileH264Main), std::string(codec::kProfileH264High)};
  std::optional<bool> hardware{};
  std::optional<codec::EncodedSample> sample{};
  std::function<void(int frame)> beforeFrame{};

  // What the encoder asked.
  int sessions = 0;
  int frames = 0;
  std::optional<platform::FourCC> pixelFormat{};
  std::vector<std::int64_t> bitRates{};
  std::vector<std::pair<std::int64_t, double>> dataRateLimits{};
  std::vector<double> frameRates{};

  codec::EncodeSessionFactory factory();
};

class ScriptedEncodeSession final : public codec::VideoEncodeSession {
 public:
  explicit ScriptedEncodeSession(EncodeScript& script) : script_(script) {}

  std::set<std::string, std::less<>> supportedPropertyKeys() const override { return {}; }
  std::vector<std::string> supportedProfileLevels() const override { return script_.profileLevels; }
  std::int32_t setRealTime(bool) override { return 0; }
  std::int32_t setAllowFrameReordering(bool) override { return 0; }
  std::int32_t setProfileLevel(std::string_view) override { return 0; }
  std::int32_t setColorDescription(codec::EncodeColorDescription) override { return 0; }
  std::int32_t setExpectedFrameRate(double fps) override {
    script_.frameRates.push_back(fps);
    return 0;
  }
  // Like an encoder without the property: counts as accepted.
  std::int32_t setMaxFrameDelayCount(int) override { return codec::kEncodePropertyNotSupported; }
  std::int32_t setQuality(double) override { return 0; }
  std::int32_t setPrioritizeEncodingSpeedOverQuality(bool) override { return 0; }
  std::int32_t setMaxKeyFrameInterval(int, double) override { return 0; }
  std::int32_t setAverageBitRate(std::int64_t bps) override {
    script_.bitRates.push_back(bps);
    return 0;
  }
  std::int32_t setDataRateLimits(std::int64_t bytes, double seconds) override {
    script_.dataRateLimits.emplace_back(bytes, seconds);
    return 0;
  }
  std::int32_t prepareToEncodeFrames() override { return 0; }
  std::optional<bool> usingHardwareAcceleratedEncoder() const override { return script_.hardware; }
  std::optional<std::uint64_t> usingGPURegistryID() const override { return std::nullopt; }
  std::string backendName() const override { return "scripted"; }
  std::int32_t encodeFrame(platform::PixelBuffer, platform::MediaTime presentation, bool, FrameOutput done) override {
    if (script_.beforeFrame) script_.beforeFrame(script_.frames);
    ++script_.frames;
    if (!script_.sample) {
      done(codec::kEncodeFrameDropped, nullptr);
      return 0;
    }
    codec::EncodedSample sample = *script_.sample;
    sample.presentationTime = presentation;
    done(0, &sample);
    return 0;
  }
  void completeFrames() override {}
  void invalidate() override {}

 private:
  EncodeScript& script_;
};

inline codec::EncodeSessionFactory EncodeScript::factory() {
  return [this](const codec::EncodeSessionSettings& settings) -> std::unique_ptr<codec::VideoEncodeSession> {
    pixelFormat = settings.pixelFormat;
    if (creationStatus) throw codec::EncodeSessionError(*creationStatus);
    ++sessions;
    return std::make_unique<ScriptedEncodeSession>(*this);
  };
}

}  // namespace zyl::test
