#pragma once
// What the streaming session view shows, decided without a toolkit: which
// branch the main card takes, which badge lies over the video, the texts of
// each branch and the statistics badge, and where a touch on the video
// lands in the picture. Texts come in the interface language at the call.
#include <optional>
#include <string>

#include "stream-core/receiver/receiver_records.hpp"
#include "stream-ui/video_format.hpp"

namespace zyl::ui {

// The main card's first child: this device sends (the host settings win
// even over a decoded format), waits for the first frame, or shows video.
enum class ZYLStreamingCardBranch { hostSettings, waiting, video };
ZYLStreamingCardBranch streamingCardBranch(bool hasHostSettings, bool hasFormat);

// The overlay over the video.
enum class ZYLStreamStatus { none, statistics, warning };
// None without statistics; the statistics badge whenever
// `performanceStatistics`; else the warning at a loss of at least 2.0 %
// unless warnings are hidden (a loss that is not a number is below).
ZYLStreamStatus streamStatus(const std::optional<core::ZYLStreamStatistics>& statistics, bool performanceStatistics,
                             bool hideConnectionWarnings);
inline constexpr double kUnstableLossPercent = 2.0;

// The badge's three lines, formatted in the C locale whatever the
// process's locale is.
std::string statisticsText(const core::ZYLStreamStatistics& statistics);

struct ZYLStreamingCardTexts {
  std::string titlePrefix;
  std::string caption;
};
ZYLStreamingCardTexts streamingCardTexts(ZYLStreamingCardBranch branch);
// "<prefix> <name>": one space even for an empty name.
std::string streamingTitle(const std::string& prefix, const std::string& deviceName);

std::string streamingPageTitle();
std::string unstableConnectionText();

// A point on the video surface (in its own coordinates, the surface
// `surfaceWidth` × `surfaceHeight`) as a fraction of the picture drawn in
// it, fitted or filling as `stretch` says; points off the picture give
// values outside 0..1, which the receiver clamps.
struct ZYLNormalizedPoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const ZYLNormalizedPoint&, const ZYLNormalizedPoint&) = default;
};
std::optional<ZYLNormalizedPoint> normalizedTouch(double x, double y, double surfaceWidth, double surfaceHeight,
                                                  const ZYLVideoFormat& format, bool stretch);

}  // namespace zyl::ui
