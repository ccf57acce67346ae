/*
 * Checks MacDisplayModeSelection::choose with a single table. Each row holds a mode list, a
 * request and the expected identifier, or nothing when no mode may be chosen. One loop runs the
 * rows and names the failing one, so a new rule needs only a new row.
 */
#include "stream-host/engine/display-modes/display_mode_selection.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zyl::host {
namespace {

using Modes = std::vector<MacDisplayModeDescriptor>;
constexpr auto keepCurrent = StreamDisplayRefreshPolicy::keepCurrent;
constexpr auto matchFPS = StreamDisplayRefreshPolicy::matchStreamFPS;

// The defaults let a row spell out only the rate or usability it is about.
MacDisplayModeDescriptor mode(std::int32_t id, std::int64_t width, std::int64_t height, double rate = 60,
                              bool usable = true) {
  return {id, width, height, rate, usable};
}

// The rows initialize these fields by position, so changing their order means changing every row.
// fps affects the choice only with matchFPS, currentRate only with keepCurrent.
struct Case {
  std::string name;
  Modes modes;
  std::int64_t width;
  std::int64_t height;
  std::int64_t fps;
  StreamDisplayRefreshPolicy policy;
  double currentRate;
  std::optional<std::int32_t> chosen;
};

TEST(MacDisplayModeSelection, ChoosesByAspectSizeRateAndIdentifier) {
  // In the "closer pixel count" row the request has 2,073,600 pixels: 1600×900 is 633,600 away and
  // 2560×1440 is 1,612,800 away, so the smaller mode wins. With zero height the requested aspect
  // becomes 1920, which no listed mode comes near.
  const Case cases[] = {
      {"exact size wins", {mode(1, 2560, 1440), mode(2, 1920, 1080), mode(3, 1920, 1200)}, 1920, 1080, 60, keepCurrent,
       60, 2},
      {"closest size of the same aspect", {mode(1, 2560, 1440), mode(3, 1920, 1200)}, 1920, 1080, 60, keepCurrent, 60, 1},
      {"closer pixel count", {mode(1, 2560, 1440), mode(2, 1600, 900), mode(3, 3840, 2160)}, 1920, 1080, 60,
       keepCurrent, 60, 2},
      {"aspect within 0.01", {mode(1, 1366, 768)}, 1920, 1080, 60, keepCurrent, 60, 1},
      {"aspect beyond 0.01", {mode(1, 1280, 800), mode(2, 1024, 768)}, 1920, 1080, 60, keepCurrent, 60, std::nullopt},
      {"not usable never chosen", {mode(2, 1920, 1080, 60, false), mode(1, 2560, 1440)}, 1920, 1080, 60, keepCurrent,
       60, 1},
      {"only unusable modes", {mode(2, 1920, 1080, 60, false)}, 1920, 1080, 60, keepCurrent, 60, std::nullopt},
      {"matching 60 fps: 60 Hz over 120 Hz", {mode(1, 1920, 1080, 120), mode(2, 1920, 1080, 60)}, 1920, 1080, 60,
       matchFPS, 120, 2},
      {"matching 60 fps: 30 Hz dropped", {mode(1, 1920, 1080, 30), mode(2, 1920, 1080, 120)}, 1920, 1080, 60, matchFPS,
       30, 2},
      {"matching 60 fps: slower exact size dropped for a larger mode",
       {mode(1, 1920, 1080, 30), mode(2, 2560, 1440, 60)}, 1920, 1080, 60, matchFPS, 60, 2},
      {"matching fps: no rate dropped", {mode(1, 1920, 1080, 0)}, 1920, 1080, 60, matchFPS, 60, std::nullopt},
      {"matching 0 fps: no rate is farthest", {mode(1, 1920, 1080, 0), mode(2, 1920, 1080, 144)}, 1920, 1080, 0,
       matchFPS, 60, 2},
      {"keep current at 120 Hz", {mode(1, 1920, 1080, 60), mode(2, 1920, 1080, 120)}, 1920, 1080, 60, keepCurrent, 120,
       2},
      {"keep current takes a mode without a rate", {mode(1, 1920, 1080, 0)}, 1920, 1080, 60, keepCurrent, 60, 1},
      {"lower identifier breaks a tie", {mode(9, 1920, 1080), mode(4, 1920, 1080), mode(7, 1920, 1080)}, 1920, 1080, 60,
       keepCurrent, 60, 4},
      {"no modes", {}, 1920, 1080, 60, keepCurrent, 60, std::nullopt},
      {"zero height asked", {mode(1, 1920, 1080)}, 1920, 0, 60, keepCurrent, 60, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto chosen = MacDisplayModeSelection::choose(c.modes, c.width, c.height, c.fps, c.policy, c.currentRate);
    // Wrapping the identifier in an optional lets one comparison cover both a chosen mode and
    // none.
    EXPECT_EQ(chosen ? std::optional(chosen->id) : std::nullopt, c.chosen) << c.name;
  }
}

}  // namespace
}  // namespace zyl::host
