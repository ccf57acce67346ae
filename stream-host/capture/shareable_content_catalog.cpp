/*
 * Turns one snapshot of the screen's displays and windows into the list of sources for a mode.
 * load checks permission, fetches the snapshot and picks the builder; the builders work purely on
 * the data passed in. Window and application lists share the same window filter, and tie each
 * entry to the display that shows most of its window. Those two lists are sorted by title, while
 * displays keep the main one first. Sizes are given in even pixels.
 */
#include "stream-host/capture/shareable_content_catalog.hpp"

#include <errno.h>

#include <algorithm>
#include <set>

#include "platform/text.hpp"
#include "stream-host/catalog/host_localization.hpp"

namespace zyl::host {
namespace {

// Both limits apply to the window's frame before any scaling: 120x80 is kept, 119x300 is not.
constexpr double kMinimumWindowWidth = 120;
constexpr double kMinimumWindowHeight = 80;

platform::DomainFailure catalogFailure(int code, std::string text) {
  return platform::DomainFailure({kShareableContentDomain, code, std::move(text)});
}

// Even, and at least 2.
std::int64_t nativeSize(std::int64_t value) { return value < 3 ? 2 : value - value % 2; }

std::string dimensions(int width, int height) { return std::to_string(width) + "×" + std::to_string(height); }

// Area shared by two rectangles, 0 when they are apart or only touch. Both sides are tested
// because two negative extents would multiply to a positive area. Spans 0 to 100 and 80 to 180
// share a width of 20; with a shared height of 50 the result is 1000.
double overlap(const platform::CaptureRect& a, const platform::CaptureRect& b) {
  const double width = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
  const double height = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
  return width > 0 && height > 0 ? width * height : 0;
}

// Stable, so sources whose titles differ only in case stay in the order they were found.
void sortByTitle(std::vector<StreamSourceDescriptor>& sources) {
  std::stable_sort(sources.begin(), sources.end(), [](const auto& a, const auto& b) {
    return platform::compareCaseInsensitive(a.title, b.title) < 0;
  });
}

}  // namespace

// A glibc variable: the part of argv[0] after its last slash.
std::string ShareableContentCatalog::thisApplicationIdentifier() { return program_invocation_short_name; }

std::vector<StreamSourceDescriptor> ShareableContentCatalog::load(StreamSourceMode mode, platform::ScreenSource& source,
                                                                  const std::optional<std::string>& ownIdentifier) {
  // Tested before the content is requested, so a missing permission is reported as such and not as
  // a lack of displays.
  if (!source.permitted()) throw catalogFailure(2, Tr("mac_open_screen_recording"));
  const auto content = source.shareableContent(true);
  if (content.displays.empty()) throw catalogFailure(1, "Tidak ada display aktif");
  switch (mode) {
    // These three modes offer the same windows; only the mode written into each descriptor
    // differs.
    case StreamSourceMode::window:
    case StreamSourceMode::presenter:
    case StreamSourceMode::media:
      return windowSources(content, mode, ownIdentifier);
    case StreamSourceMode::display:
    case StreamSourceMode::region:
      return displaySources(content.displays, content.mainDisplayID, mode);
    case StreamSourceMode::application:
      return applicationSources(content, ownIdentifier);
  }
  return {};
}

std::vector<StreamSourceDescriptor> ShareableContentCatalog::displaySources(
    const std::vector<platform::CaptureDisplay>& displays, std::optional<std::uint32_t> mainDisplayID,
    StreamSourceMode mode) {
  std::vector<platform::CaptureDisplay> ordered = displays;
  std::stable_sort(ordered.begin(), ordered.end(), [&](const auto& a, const auto& b) {
    // An empty mainDisplayID equals no display, so the order is then by ID alone and no entry gets
    // the main title.
    const bool aMain = a.displayID == mainDisplayID;
    const bool bMain = b.displayID == mainDisplayID;
    if (aMain != bMain) return aMain;
    return a.displayID < b.displayID;
  });
  std::vector<StreamSourceDescriptor> sources;
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    const auto& display = ordered[i];
    StreamSourceDescriptor source;
    source.mode = mode;
    source.displayID = display.displayID;
    // The number is the position in the sorted list, not the display ID. IDs 3, 1, 2 with 2 as
    // main come out as 2, 1, 3, and display 1 is titled "Display 2".
    source.title = (display.displayID == mainDisplayID ? std::string("Desktop utama")
                                                        : "Display " + std::to_string(i + 1)) +
                   " · " + dimensions(display.width, display.height);
    // The title shows the reported size, while the descriptor holds the even one: 1367 becomes
    // 1366.
    source.nativeWidth = nativeSize(display.width);
    source.nativeHeight = nativeSize(display.height);
    sources.push_back(std::move(source));
  }
  return sources;
}

std::vector<platform::CaptureWindow> ShareableContentCatalog::eligibleWindows(
    const platform::ShareableContent& content, const std::optional<std::string>& ownIdentifier) {
  std::vector<platform::CaptureWindow> eligible;
  for (const auto& window : content.windows) {
    if (!window.onScreen) continue;
    if (window.frame.width < kMinimumWindowWidth || window.frame.height < kMinimumWindowHeight) continue;
    const std::optional<std::string> owner =
        window.owningApplication ? std::optional(window.owningApplication->bundleIdentifier) : std::nullopt;
    // Two empty optionals compare equal: with no own identifier given, windows without an owner
    // are left out; with one given, they stay.
    if (owner == ownIdentifier) continue;
    if (!window.title || platform::trimWhitespace(*window.title).empty()) continue;
    eligible.push_back(window);
  }
  return eligible;
}

// Returns a reference into `displays`, which must outlive its use.
const platform::CaptureDisplay& ShareableContentCatalog::bestDisplay(
    const platform::CaptureRect& frame, const std::vector<platform::CaptureDisplay>& displays) {
  const platform::CaptureDisplay* best = &displays.front();
  double largest = overlap(frame, best->bounds);
  for (const auto& display : displays) {
    const double area = overlap(frame, display.bounds);
    // Strictly greater, so a tie keeps the earlier display, and a frame that touches none falls
    // back to the first.
    if (area > largest) {
      largest = area;
      best = &display;
    }
  }
  return *best;
}

std::vector<StreamSourceDescriptor> ShareableContentCatalog::windowSources(
    const platform::ShareableContent& content, StreamSourceMode mode, const std::optional<std::string>& ownIdentifier) {
  std::vector<StreamSourceDescriptor> sources;
  // bestDisplay needs at least one display, and this function can be called without passing
  // through load.
  if (content.displays.empty()) return sources;
  for (const auto& window : eligibleWindows(content, ownIdentifier)) {
    const auto& display = bestDisplay(window.frame, content.displays);
    // Display pixels per unit of its bounds: 2880 pixels over 1440 units gives 2. The floor of 1.0
    // avoids dividing by zero. The horizontal ratio serves for both axes.
    const double scale = display.width / std::max(1.0, display.bounds.width);
    StreamSourceDescriptor source;
    source.mode = mode;
    source.displayID = display.displayID;
    source.windowID = window.windowID;
    if (window.owningApplication) source.applicationBundleID = window.owningApplication->bundleIdentifier;
    source.title = (window.owningApplication ? window.owningApplication->applicationName : std::string("Aplikasi")) +
                   " · " + window.title.value_or("Jendela");
    // The cast drops the fraction before rounding to even: 801 units at scale 1.5 are 1201.5, then
    // 1201, then 1200.
    source.nativeWidth = nativeSize(static_cast<std::int64_t>(scale * window.frame.width));
    source.nativeHeight = nativeSize(static_cast<std::int64_t>(scale * window.frame.height));
    sources.push_back(std::move(source));
  }
  sortByTitle(sources);
  return sources;
}

std::vector<StreamSourceDescriptor> ShareableContentCatalog::applicationSources(
    const platform::ShareableContent& content, const std::optional<std::string>& ownIdentifier) {
  std::vector<StreamSourceDescriptor> sources;
  if (content.displays.empty()) return sources;
  std::set<std::string> seen;
  for (const auto& window : eligibleWindows(content, ownIdentifier)) {
    if (!window.owningApplication) continue;
    const auto& application = *window.owningApplication;
    if (application.bundleIdentifier == ownIdentifier) continue;
    // The first eligible window of an application decides its entry and its display; later ones
    // with the same identifier are skipped, even on another display.
    if (!seen.insert(application.bundleIdentifier).second) continue;
    const auto& display = bestDisplay(window.frame, content.displays);
    StreamSourceDescriptor source;
    source.mode = StreamSourceMode::application;
    source.displayID = display.displayID;
    source.applicationBundleID = application.bundleIdentifier;
    source.title = application.applicationName;
    // An application is sized as the whole display, not as its window.
    source.nativeWidth = nativeSize(display.width);
    source.nativeHeight = nativeSize(display.height);
    sources.push_back(std::move(source));
  }
  sortByTitle(sources);
  return sources;
}

}  // namespace zyl::host
