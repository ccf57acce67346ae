#include "stream-host/profile/stream_dimensions.hpp"

#include <algorithm>
#include <array>
#include <ranges>

namespace zyl::host {
namespace {

constexpr std::int64_t kMinimumWidth = 320;
constexpr std::int64_t kMaximumWidth = 3840;
constexpr std::int64_t kMinimumHeight = 180;
constexpr std::int64_t kMaximumHeight = 2160;
constexpr std::array kLadderFactors{0.375, 0.5, 0.75, 1.0};

std::int64_t clampedEven(std::int64_t value, std::int64_t minimum, std::int64_t maximum) {
  if (value <= minimum) return minimum;
  if (value >= maximum) return maximum;
  return value - value % 2;
}

bool fitsInside(const StreamDimensions& size, const StreamDimensions& bounds) {
  return size.width() <= bounds.width() && size.height() <= bounds.height();
}

}  // namespace

StreamDimensions::StreamDimensions(std::int64_t width, std::int64_t height)
    : width_(clampedEven(width, kMinimumWidth, kMaximumWidth)), height_(clampedEven(height, kMinimumHeight, kMaximumHeight)) {}

StreamDimensions fittedDimensions(std::int64_t sourceWidth, std::int64_t sourceHeight, const StreamDimensions& maximum) {
  if (sourceWidth <= 0 || sourceHeight <= 0) return maximum;
  const double scale = std::min({static_cast<double>(maximum.width()) / static_cast<double>(sourceWidth),
                                 static_cast<double>(maximum.height()) / static_cast<double>(sourceHeight), 1.0});
  return StreamDimensions(static_cast<std::int64_t>(scale * static_cast<double>(sourceWidth)),
                          static_cast<std::int64_t>(scale * static_cast<double>(sourceHeight)));
}

std::vector<StreamDimensions> AdaptiveResolutionController::resolutionSteps() const {
  std::vector<StreamDimensions> steps;
  for (const double factor : kLadderFactors) {
    const StreamDimensions step(static_cast<std::int64_t>(factor * static_cast<double>(base.width())),
                                static_cast<std::int64_t>(factor * static_cast<double>(base.height())));
    if (steps.empty() || !(steps.back() == step)) steps.push_back(step);
  }
  return steps;
}

StreamDimensions AdaptiveResolutionController::nextLower(const StreamDimensions& size) const {
  const std::vector<StreamDimensions> steps = resolutionSteps();
  // Reverse iterators rather than a reversed view: clang 14 cannot use libstdc++ 12's views.
  for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
    if (fitsInside(*step, base) && (step->width() < size.width() || step->height() < size.height())) return *step;
  }
  return size;
}

StreamDimensions AdaptiveResolutionController::nextHigher(const StreamDimensions& size) const {
  for (const StreamDimensions& step : resolutionSteps()) {
    if (fitsInside(step, base) && (step.width() > size.width() || step.height() > size.height())) return step;
  }
  return base;
}

}  // namespace zyl::host
