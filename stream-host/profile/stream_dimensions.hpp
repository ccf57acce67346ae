#pragma once
// Picture sizes of a stream: the clamped size every stream uses, fitting a
// source into a maximum, and the resolution ladder the session steps along
// under network pressure. Plain values with field-wise equality.
#include <cstdint>
#include <vector>

namespace zyl::host {

// 320 to 3840 by 180 to 2160, both even. Only made through the clamping
// constructor, so no other size exists.
class StreamDimensions {
 public:
  StreamDimensions(std::int64_t width, std::int64_t height);

  std::int64_t width() const { return width_; }
  std::int64_t height() const { return height_; }
  friend bool operator==(const StreamDimensions&, const StreamDimensions&) = default;

 private:
  std::int64_t width_;
  std::int64_t height_;
};

// The largest size of the source's aspect ratio inside `maximum`, never
// larger than the source; each axis then clamped on its own (so at the
// limits the ratio is not kept). A source without area gives `maximum`.
StreamDimensions fittedDimensions(std::int64_t sourceWidth, std::int64_t sourceHeight, const StreamDimensions& maximum);

// The ladder of sizes a session may step along, and where it stands. The
// counters are the session's; this type owns only the ladder and the steps.
struct AdaptiveResolutionController {
  StreamDimensions base;     // the profile's size
  StreamDimensions current;
  std::int64_t pressureReports = 0;
  std::int64_t healthyReports = 0;
  std::int64_t cooldownReports = 0;

  explicit AdaptiveResolutionController(const StreamDimensions& profileSize) : base(profileSize), current(profileSize) {}

  // 0.375, 0.5, 0.75 and 1.0 of base, ascending, a step equal to the one
  // before it dropped.
  std::vector<StreamDimensions> resolutionSteps() const;
  // The largest step inside base that is narrower or lower than `size`;
  // `size` itself when there is none.
  StreamDimensions nextLower(const StreamDimensions& size) const;
  // The smallest step inside base that is wider or taller than `size`;
  // base when there is none.
  StreamDimensions nextHigher(const StreamDimensions& size) const;
};

}  // namespace zyl::host
