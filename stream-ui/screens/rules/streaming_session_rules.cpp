#include "stream-ui/screens/rules/streaming_session_rules.hpp"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <locale.h>

#include "stream-ui/presentation/copy.hpp"
#include "stream-ui/video_geometry.hpp"

namespace zyl::ui {
namespace {

// The process's LC_NUMERIC may write "," for the point; this thread
// formats in the C locale for the call only.
class ClassicNumbers {
 public:
  ClassicNumbers() : previous_(classic() != nullptr ? uselocale(classic()) : nullptr) {}
  ~ClassicNumbers() {
    if (previous_ != nullptr) uselocale(previous_);
  }
  ClassicNumbers(const ClassicNumbers&) = delete;
  ClassicNumbers& operator=(const ClassicNumbers&) = delete;

 private:
  static locale_t classic() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
  }
  locale_t previous_;
};

}  // namespace

ZYLStreamingCardBranch streamingCardBranch(bool hasHostSettings, bool hasFormat) {
  if (hasHostSettings) return ZYLStreamingCardBranch::hostSettings;
  if (!hasFormat) return ZYLStreamingCardBranch::waiting;
  return ZYLStreamingCardBranch::video;
}

ZYLStreamStatus streamStatus(const std::optional<core::ZYLStreamStatistics>& statistics, bool performanceStatistics,
                             bool hideConnectionWarnings) {
  if (!statistics) return ZYLStreamStatus::none;
  if (performanceStatistics) return ZYLStreamStatus::statistics;
  // A NaN loss fails the comparison and so counts as below.
  if (hideConnectionWarnings || !(statistics->packetLossPercent >= kUnstableLossPercent)) {
    return ZYLStreamStatus::none;
  }
  return ZYLStreamStatus::warning;
}

std::string statisticsText(const core::ZYLStreamStatistics& s) {
  const ClassicNumbers classic;
  char text[512];
  const int length = std::snprintf(
      text, sizeof text,
      "%.1f/%lld FPS \u00b7 RTT %.1f ms\nLoss %.2f%% \u00b7 queue %lld/%lld \u00b7 A/V %+.1f ms\n"
      "Dropped %u \u00b7 recovered %u \u00b7 audio underrun %u",
      s.measuredFramesPerSecond, static_cast<long long>(s.targetFramesPerSecond), s.networkRoundTripMilliseconds,
      s.packetLossPercent, static_cast<long long>(s.decoderQueue), static_cast<long long>(s.maximumDecoderQueue),
      s.audioVideoDriftMilliseconds, static_cast<unsigned>(s.droppedVideoFrames),
      static_cast<unsigned>(s.recoveredVideoFrames), static_cast<unsigned>(s.audioUnderruns));
  if (length < 0) return {};
  return std::string(text, static_cast<std::size_t>(std::min<int>(length, sizeof text - 1)));
}

ZYLStreamingCardTexts streamingCardTexts(ZYLStreamingCardBranch branch) {
  switch (branch) {
    case ZYLStreamingCardBranch::hostSettings:
      return {ZYLCopy::text("Streaming to", "Streaming ke"),
              ZYLCopy::text("Your screen or video is being sent to the selected receiver.",
                            "Layar atau video Anda sedang dikirim ke receiver yang dipilih.")};
    case ZYLStreamingCardBranch::waiting:
      return {ZYLCopy::text("Receiving from", "Menerima dari"),
              ZYLCopy::text("Waiting for the first decoded frame from the streaming engine.",
                            "Menunggu frame pertama yang didekode oleh engine streaming.")};
    case ZYLStreamingCardBranch::video:
      break;
  }
  return {ZYLCopy::text("Receiving from", "Menerima dari"),
          ZYLCopy::text("Live video from the connected Host. Touch the video to control it.",
                        "Video langsung dari Host yang terhubung. Sentuh video untuk mengontrolnya.")};
}

std::string streamingTitle(const std::string& prefix, const std::string& deviceName) {
  return prefix + " " + deviceName;
}

std::string streamingPageTitle() { return ZYLCopy::text("Streaming session", "Sesi streaming"); }

std::string unstableConnectionText() {
  return ZYLCopy::text("Network connection is unstable", "Koneksi jaringan tidak stabil");
}

std::optional<ZYLNormalizedPoint> normalizedTouch(double x, double y, double surfaceWidth, double surfaceHeight,
                                                  const ZYLVideoFormat& format, bool stretch) {
  const VideoRect picture =
      placeVideo(surfaceAspectRatio(format), surfaceWidth, surfaceHeight, gravityFor(stretch));
  if (!(picture.width > 0) || !(picture.height > 0)) return std::nullopt;
  return ZYLNormalizedPoint{(x - picture.x) / picture.width, (y - picture.y) / picture.height};
}

}  // namespace zyl::ui
