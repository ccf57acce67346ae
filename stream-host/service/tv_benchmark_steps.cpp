#include "stream-host/service/tv_benchmark_steps.hpp"

#include <algorithm>
#include <cmath>

#include "platform/this_platform.hpp"

namespace zyl::host {
namespace {

constexpr std::int64_t kBenchmarkParityPercent = 20;
constexpr std::uint16_t kMediaPort = 48300;

std::int64_t evenSize(std::int64_t value) { return std::max<std::int64_t>(value - value % 2, 2); }

}  // namespace

std::string benchmarkProgressText(const TVBenchmarkProfile& profile) {
  const char* codec = profile.videoCodec == StreamVideoCodec::hevc ? "HEVC" : "H.264";
  return "Menguji " + profile.name + " · " + codec + " " + std::to_string(profile.bitrateMbps) + " Mbps…";
}

StreamProfile benchmarkStreamProfile(const StreamProfile& base, const TVBenchmarkProfile& profile) {
  StreamProfile stream;
  stream.source = base.source;
  stream.width = evenSize(profile.width);
  stream.height = evenSize(profile.height);
  stream.fps = profile.fps;
  stream.bitrateMbps = profile.bitrateMbps;
  stream.videoCodec = profile.videoCodec;
  stream.showCursor = false;
  stream.audioVolume = 0;
  stream.audioMuted = true;
  stream.remoteInputEnabled = false;
  stream.scalingMode = StreamScalingMode::fit;
  stream.scalingProcessor = StreamScalingProcessor::native;
  stream.chromaSampling = StreamChromaSampling::yuv420;
  stream.colorRange = StreamColorRange::limited;
  stream.videoFECPercentage = kBenchmarkParityPercent;
  stream.audioMode = StreamAudioMode::system;
  stream.muteLocalAudio = false;
  stream.dynamicRange = StreamDynamicRange::sdr;
  stream.encoderMode = StreamEncoderMode::hardwarePreferred;
  stream.displayConfiguration = StreamDisplayConfiguration::keepCurrent;
  stream.displayRefreshPolicy = StreamDisplayRefreshPolicy::keepCurrent;
  stream.restoreDisplayAfterStreaming = true;
  stream.encoderTuning = StreamEncoderTuning::automatic;
  stream.adaptiveResolution = false;
  stream.audioLayout = StreamAudioLayout::automatic;
  stream.mouseMode = StreamMouseMode::desktopAbsolute;
  stream.touchControlMode = StreamTouchControlMode::automatic;
  return stream;
}

platform::Json benchmarkCastBody(const StreamProfile& stream, const BenchmarkCastValues& values) {
  return platform::Json{{"hostAddress", values.hostAddress},
                        {"port", kMediaPort},
                        {"scalingMode", "fit"},
                        {"mouseMode", "desktopAbsolute"},
                        {"clientId", values.clientID},
                        {"hostName", values.hostName},
                        {"hostPlatform", std::string(platform::kThisPlatform)},
                        {"transportToken", std::to_string(values.token)},
                        {"touchControlMode", "hidden"},
                        {"gamepadAvailable", false},
                        {"width", stream.width},
                        {"height", stream.height},
                        {"fps", stream.fps},
                        {"requestTakeover", false}};
}

BenchmarkGrading gradeBenchmark(std::int64_t targetFPS, bool producedFrames, double receiverFPS, double lossPercent,
                                std::int64_t maximumDecoderQueue) {
  if (!producedFrames || !(receiverFPS > 0))
    return {TVBenchmarkGrade::unsupported, "Decoder tidak menghasilkan frame"};
  const double ratio = targetFPS > 0 ? receiverFPS / static_cast<double>(targetFPS) : 0;
  // NaN fails every comparison, so a loss that is not a number is never low.
  if (ratio >= 0.9 && lossPercent < 1.0 && maximumDecoderQueue < 3) return {TVBenchmarkGrade::recommended, "Stabil"};
  if (ratio >= 0.75 && lossPercent < 3.0 && maximumDecoderQueue < 5)
    return {TVBenchmarkGrade::limited, ratio < 0.9 ? "FPS di bawah target" : "Cadangan performa tipis"};
  if (std::isnan(lossPercent) || lossPercent >= 3.0) return {TVBenchmarkGrade::unsupported, "Packet loss tinggi"};
  return {TVBenchmarkGrade::unsupported, "Decoder kewalahan"};
}

}  // namespace zyl::host
