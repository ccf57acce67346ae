// The streamed display's geometry: reading it, its generation text, the
// source object, the frame-rate ceiling and the change counter.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "platform/display/fake_display_service.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-host/desktop/desktop_display_changes.hpp"
#include "stream-host/desktop/desktop_display_geometry.hpp"
#include "tests/support/xvfb_server.hpp"

namespace zyl::host {
namespace {

using platform::DisplayDescription;
using platform::FakeDisplayService;
using smart::DesktopWire::Failure;

// Catches only the wire's Failure; any other exception escapes and fails the test. A step that
// does not throw gives "", which matches none of the expected names.
std::string failureOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "";
}

TEST(DesktopDisplayGeometry, GenerationIsTheTruncatedHashOfTheFields) {
  const DesktopDisplayGeometry geometry{1, 0, 0, 2560, 1440, 109, 0};
  // A literal, so a change in the hashed text or in how the hash is shortened fails here even when
  // the code stays consistent with itself.
  EXPECT_EQ(geometry.generation(), "a3983770e5b88d07152e97b4b6e6bc9e");
  EXPECT_EQ(geometry.generation(), DesktopDisplayGeometry(geometry).generation());

  // Each field takes part, a position left of the main display included.
  auto left = geometry;
  left.x = -2560;
  auto rotated = geometry;
  rotated.rotation = 90;
  auto denser = geometry;
  denser.dpi = 110;
  // Each copy differs from the original in one field only, so an equal generation would mean that
  // this field is left out of the hash.
  for (const auto& other : {left, rotated, denser}) {
    EXPECT_NE(other.generation(), geometry.generation());
    EXPECT_EQ(other.generation().size(), 32u);
  }
}

// Pins rounding and limits. 5120 pixels over 597 mm are 5120 * 25.4 / 597 = 217.8 dpi, read as
// 218. Computed values of 30 and 900 dpi are held to 48 and 768, and a size of zero or less counts
// as 96. Position and rotation are cut toward zero: -1920.7 becomes -1920, where rounding down
// would give -1921.
TEST(DesktopDisplayGeometry, ReadsTheDisplay) {
  struct Case {
    const char* name;
    double x, y;
    std::uint32_t width;
    double millimetres, rotation;
    std::int64_t expectedX, expectedY, dpi, expectedRotation;
  };
  const Case cases[] = {
      {"5K at 597 mm", 0, 0, 5120, 597, 0, 0, 0, 218, 0},
      {"unknown size", 0, 0, 1920, 0, 0, 0, 0, 96, 0},
      {"negative size", 0, 0, 1920, -5, 0, 0, 0, 96, 0},
      {"30 dpi", 0, 0, 300, 254, 0, 0, 0, 48, 0},
      {"900 dpi", 0, 0, 900, 25.4, 0, 0, 0, 768, 0},
      {"left of main", -1920.7, 10.9, 1920, 0, 90.5, -1920, 10, 96, 90},
  };
  for (const auto& c : cases) {
    auto display = FakeDisplayService::active(5, c.x, c.y, c.width, 1080);
    display.widthMillimetres = c.millimetres;
    display.rotation = c.rotation;
    FakeDisplayService service({display});
    const auto geometry = DesktopDisplayGeometry::current(5, service);
    EXPECT_EQ(geometry, (DesktopDisplayGeometry{5, c.expectedX, c.expectedY, c.width, 1080, c.dpi, c.expectedRotation}))
        << c.name;
  }
}

// Non-finite numbers need cases of their own, because every ordered comparison with NaN is false
// and converting it to an integer is undefined.
TEST(DesktopDisplayGeometry, UnusableDisplaysAreUnsupported) {
  const auto nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::function<void(DisplayDescription&)> change;
  };
  const Case cases[] = {
      {"inactive", [](auto& d) { d.active = false; }},
      {"16,385 wide", [](auto& d) { d.pixelsWide = 16'385; }},
      {"no height", [](auto& d) { d.pixelsHigh = 0; }},
      {"position not a number", [nan](auto& d) { d.bounds.x = nan; }},
      {"rotation infinite", [](auto& d) { d.rotation = INFINITY; }},
      {"size not a number", [nan](auto& d) { d.widthMillimetres = nan; }},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh usable display and spoils one field, so the failure can only
    // come from that field.
    auto display = FakeDisplayService::active(5, 0, 0, 1920, 1080);
    c.change(display);
    FakeDisplayService service({display});
    EXPECT_EQ(failureOf([&] { DesktopDisplayGeometry::current(5, service); }), "unsupported") << c.name;
  }
  // A display id the service does not know fails in the same way as an unusable display.
  FakeDisplayService none;
  EXPECT_EQ(failureOf([&] { DesktopDisplayGeometry::current(5, none); }), "unsupported");

  // The largest accepted size, one below the 16,385 refused above, so the limit is pinned from
  // both sides.
  auto largest = FakeDisplayService::active(5, 0, 0, 16'384, 16'384);
  FakeDisplayService service({largest});
  EXPECT_EQ(DesktopDisplayGeometry::current(5, service).width, 16'384);
}

TEST(DesktopDisplayGeometry, SnapshotIsAnAcceptedSourceObject) {
  const DesktopDisplayGeometry geometry{1, -1920, 0, 1920, 1080, 96, 270};
  const auto snapshot = geometry.snapshot();
  // Checked with the wire's own validator, so the snapshot cannot drift from what that code
  // accepts.
  EXPECT_NO_THROW(smart::DesktopWire::source(snapshot));
  EXPECT_EQ(snapshot.size(), 9u);
  EXPECT_EQ(snapshot["name"], "Display 1");
  EXPECT_EQ(snapshot["id"], "default");
  EXPECT_EQ(snapshot["generation"], geometry.generation());
  // A position left of the main display must keep its sign in the JSON.
  EXPECT_EQ(snapshot["x"], -1920);
}

// The result stays within 60 to 120 and fractions are dropped: 61.5 gives 61 and 119.88 gives 119,
// while 59.94 is raised to 60 and 144 lowered to 120. Infinity gives 60, not 120, so it has to be
// caught before the upper limit applies.
TEST(DesktopDisplayGeometry, NativeFrameRateCeiling) {
  const std::pair<double, std::int64_t> cases[] = {
      {0, 60},     {59.94, 60},  {60, 60},    {std::numeric_limits<double>::quiet_NaN(), 60},
      {-30, 60},   {61.5, 61},   {75, 75},    {119.88, 119},
      {120, 120},  {144, 120},   {240, 120},  {INFINITY, 60},
  };
  for (const auto& [refresh, limit] : cases) EXPECT_EQ(DesktopDisplayGeometry::nativeFPSLimit(refresh), limit) << refresh;
}

TEST(DesktopDisplayGeometry, JsonRoundTripAndMissingMembers) {
  // The display id is above 2,147,483,647, the largest signed 32-bit value, so a signed conversion
  // on either way would show.
  const DesktopDisplayGeometry geometry{4'000'000'000u, -5, 7, 800, 600, 96, 180};
  const platform::Json json = geometry;
  EXPECT_EQ(platform::writeJsonSorted(json),
            R"({"display":4000000000,"dpi":96,"height":600,"rotation":180,"width":800,"x":-5,"y":7})");
  EXPECT_EQ(json.get<DesktopDisplayGeometry>(), geometry);
  // Each member is first removed and then put back as text, so being absent and having the wrong
  // type are both refused for every field.
  for (const char* key : {"display", "x", "y", "width", "height", "dpi", "rotation"}) {
    auto broken = json;
    broken.erase(key);
    EXPECT_EQ(failureOf([&] { (void)broken.get<DesktopDisplayGeometry>(); }), "invalid_request") << key;
    broken[key] = "1";
    EXPECT_EQ(failureOf([&] { (void)broken.get<DesktopDisplayGeometry>(); }), "invalid_request") << key;
  }
  auto tooLarge = json;
  // One more than an unsigned 32-bit id can hold; a plain narrowing cast would turn it into
  // display 0.
  tooLarge["display"] = 4'294'967'296u;
  EXPECT_EQ(failureOf([&] { (void)tooLarge.get<DesktopDisplayGeometry>(); }), "invalid_request");
}

// Reads a real X server through XRandR where the other tests use the fake. This one reports a
// refresh rate of 0, which has to lead to the 60 fps limit.
TEST(DesktopDisplayGeometry, UnderXvfb) {
  const auto server = test::XvfbServer::start("1280x800x24");
  ASSERT_TRUE(server);
  const auto service = platform::xrandrDisplayService(server->display());
  const auto main = service->mainDisplay();
  ASSERT_TRUE(main);
  const auto geometry = DesktopDisplayGeometry::current(*main, *service);
  EXPECT_EQ(geometry, (DesktopDisplayGeometry{*main, 0, 0, 1280, 800, 96, 0}));
  EXPECT_EQ(DesktopDisplayGeometry::refreshRate(*main, *service), 0);
  EXPECT_EQ(DesktopDisplayGeometry::nativeFPSLimit(DesktopDisplayGeometry::refreshRate(*main, *service)), 60);
}

// Every change counts by itself: two in a row give 2 and are not merged into one.
TEST(DisplayChangeCounter, CountsEachCompletedChange) {
  FakeDisplayService service;
  DisplayChangeCounter counter(service);
  EXPECT_EQ(counter.revision(), 0u);
  service.changed();
  service.changed();
  EXPECT_EQ(counter.revision(), 2u);

  // When watching is refused the counter can still be built, and its revision then tests false.
  FakeDisplayService unwatchable;
  unwatchable.refuseWatching();
  DisplayChangeCounter unregistered(unwatchable);
  EXPECT_FALSE(unregistered.revision());
}

}  // namespace
}  // namespace zyl::host
