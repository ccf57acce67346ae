// Local events to input records: the picture mapping, relative motion with
// its remainders, buttons, the wheel and keys by X keycode, as the session's
// extensions would receive them.
#include "stream-player/input/desktop_input_mapper.hpp"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "stream-player/input/desktop_key_map.hpp"

namespace zyl::player {
namespace {

using platform::Json;
using DesktopKeyMap::Absolute;

// Stand for broken deltas and positions, which must leave neither a record nor a trace in the
// remainders.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// X keycodes on an evdev server.
constexpr std::uint32_t x(int evdev) { return static_cast<std::uint32_t>(evdev + 8); }

// These builders make the complete expected record, and comparison covers the whole object, so a
// missing or additional field fails a test as well.
Json relative(int dx, int dy) { return Json{{"kind", "relative"}, {"x", dx}, {"y", dy}}; }
Json absolute(int px, int py) { return Json{{"kind", "absolute"}, {"x", px}, {"y", py}}; }
Json button(int number, bool down) { return Json{{"kind", "button"}, {"button", number}, {"down", down}}; }
Json wheel(int delta, bool horizontal) { return Json{{"kind", "wheel"}, {"delta", delta}, {"horizontal", horizontal}}; }
Json key(int scan, bool extended, bool down) {
  return Json{{"kind", "key"}, {"scan", scan}, {"extended", extended}, {"down", down}};
}

// A 1920 x 1080 picture in a 1000 x 1000 view: 1000 x 562.5 from y 218.75.
constexpr DesktopKeyMap::Size kSource{1920, 1080};
// A square view around a wide picture leaves bands above and below, which gives the tests points
// that are inside the view but outside the picture.
constexpr DesktopKeyMap::Size kView{1000, 1000};

// For absolute mode: the position counts and the motion is zero.
DesktopInputMapper::Pointer at(double px, double py) { return {{px, py}, kView, 0, 0}; }
// For relative mode: the position (0, 0) lies in the band above the picture, so in absolute mode a
// press with this pointer would be dropped.
DesktopInputMapper::Pointer by(double dx, double dy) { return {{0, 0}, kView, dx, dy}; }

class InputMapper : public ::testing::Test {
 protected:
  InputMapper() {
    // The mapper holds this weakly; the fixture's own pointer keeps the extensions alive, and
    // resetting it cuts the mapper off.
    mapper.features = features;
    mapper.source = kSource;
  }
  // Hands over the records and leaves the list empty, so each check sees just what came since the
  // one before.
  std::vector<Json> take() { return std::exchange(records, {}); }

  std::shared_ptr<DesktopExtensions> features = DesktopExtensions::make({});
  std::vector<Json> records;
  int releases = 0;
  // Both sink functions are replaced, so the extensions object serves only as an identity to
  // compare. The lambdas use `features`, `records` and `releases`, which are declared earlier and
  // outlive the mapper.
  DesktopInputMapper mapper{{[this](DesktopExtensions& to, const Json& record) {
                               EXPECT_EQ(&to, features.get());
                               records.push_back(record);
                             },
                             [this](DesktopExtensions&) { ++releases; }}};
};

TEST(DesktopKeyMap, FitsThePictureAndMeasuresFromTheTop) {
  struct Case {
    const char* name;
    DesktopKeyMap::Point point;
    DesktopKeyMap::Size view;
    DesktopKeyMap::Size source;
    std::optional<Absolute> expected;
  };
  // At the centre, (500 - 218.75) / 562.5 is 0.5, and 0.5 * 65535 = 32767.5 rounds to 32768. A
  // quarter down, 140.625 / 562.5 is 0.25, which gives 16383.75 and so 16384. The tall picture
  // swaps the axes: its bands are 218.75 wide at the sides, so x = 100 misses it.
  const std::vector<Case> cases{
      {"centre, 32767.5 rounded away from zero", {500, 500}, kView, kSource, Absolute{32768, 32768}},
      {"picture's top-left corner", {0, 218.75}, kView, kSource, Absolute{0, 0}},
      {"picture's bottom-right corner", {1000, 781.25}, kView, kSource, Absolute{65535, 65535}},
      {"picture's bottom-left corner", {0, 781.25}, kView, kSource, Absolute{0, 65535}},
      {"a quarter down the picture", {250, 359.375}, kView, kSource, Absolute{16384, 16384}},
      {"letterbox band above", {500, 100}, kView, kSource, std::nullopt},
      {"letterbox band below", {500, 800}, kView, kSource, std::nullopt},
      {"right of the view", {1000.5, 500}, kView, kSource, std::nullopt},
      {"pillarbox band left of a tall picture", {100, 500}, {1000, 1000}, {1080, 1920}, std::nullopt},
      {"a tall picture's top-left", {218.75, 0}, {1000, 1000}, {1080, 1920}, Absolute{0, 0}},
      {"view without width", {0, 0}, {0, 1000}, kSource, std::nullopt},
      {"negative source height", {500, 500}, kView, {1920, -1080}, std::nullopt},
      {"source without width", {500, 500}, kView, {0, 1080}, std::nullopt},
      {"not a number", {kNaN, 500}, kView, kSource, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(DesktopKeyMap::absolute(c.point, c.view, c.source), c.expected) << c.name;
}

TEST_F(InputMapper, RelativeMotionCarriesWhatItCannotSendYet) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> deltas;
    std::vector<Json> expected;
    double fractionX;
    double fractionY;
  };
  // Three times 0.4 adds up to 1.2: the first two events send nothing, the third sends 1 and keeps
  // 0.2. The negative limit reaches one unit further, so -40000 leaves -7232 where 40000 leaves
  // 7233. With -0.7 and -0.5 the sum -1.2 sends -1 and keeps -0.2. In the last case one bad axis
  // discards the event, so the finite 3 and 5 are not added either.
  const std::vector<Case> cases{
      {"0.4 three times", {{0.4, 0}, {0.4, 0}, {0.4, 0}}, {relative(1, 0)}, 0.2, 0},
      {"beyond the limit", {{40000, 0}}, {relative(32767, 0)}, 7233, 0},
      {"beyond the negative limit", {{0, -40000}}, {relative(0, -32768)}, 0, -7232},
      {"the carried rest goes with the next event", {{40000, 0}, {0, 0}}, {relative(32767, 0), relative(7233, 0)}, 0, 0},
      {"negative halves truncate towards zero", {{-0.7, 0.5}, {-0.5, 0.6}}, {relative(-1, 1)}, -0.2, 0.1},
      {"nothing moved", {{0, 0}}, {}, 0, 0},
      {"not finite", {{kNaN, 3}, {5, kInfinity}}, {}, 0, 0},
  };
  mapper.relative = true;
  for (const auto& c : cases) {
    // One mapper serves all cases, so the remainders have to be cleared by hand.
    mapper.fractionX = mapper.fractionY = 0;
    for (const auto& [dx, dy] : c.deltas) EXPECT_TRUE(mapper.move(by(dx, dy))) << c.name;
    EXPECT_EQ(take(), c.expected) << c.name;
    // Compared with a tolerance because 0.4 has no exact binary form.
    EXPECT_NEAR(mapper.fractionX, c.fractionX, 1e-9) << c.name;
    EXPECT_NEAR(mapper.fractionY, c.fractionY, 1e-9) << c.name;
  }
}

TEST_F(InputMapper, AbsoluteButtonsPressOnlyOverThePictureAndAlwaysRelease) {
  EXPECT_TRUE(mapper.move(at(500, 500)));
  EXPECT_FALSE(mapper.move(at(500, 100)));
  // One record for two moves: the refused one sends nothing.
  EXPECT_EQ(take(), (std::vector<Json>{absolute(32768, 32768)}));

  mapper.button(0, true, at(500, 100));
  EXPECT_TRUE(take().empty());
  // The release goes out even over the band, so a button pressed over the picture cannot stay down
  // on the host. It carries no position, here or in the pair below.
  mapper.button(0, false, at(500, 100));
  EXPECT_EQ(take(), (std::vector<Json>{button(0, false)}));

  mapper.button(1, true, at(0, 218.75));
  mapper.button(1, false, at(0, 218.75));
  EXPECT_EQ(take(), (std::vector<Json>{absolute(0, 0), button(1, true), button(1, false)}));
}

TEST_F(InputMapper, ButtonsOutsideTheFiveAreDropped) {
  // Relative mode rules out the picture as a reason for dropping a press, and zero motion adds no
  // records of its own.
  mapper.relative = true;
  for (int number : {-1, 5, 9}) {
    mapper.button(number, true, by(0, 0));
    mapper.button(number, false, by(0, 0));
  }
  EXPECT_TRUE(take().empty());
  for (int number = 0; number < 5; ++number) mapper.button(number, true, by(0, 0));
  EXPECT_EQ(take(), (std::vector<Json>{button(0, true), button(1, true), button(2, true), button(3, true),
                                       button(4, true)}));
}

TEST_F(InputMapper, ARelativePressMovesFirst) {
  mapper.relative = true;
  // Motion goes ahead of the press so that the click lands where the pointer has got to. 2.5 sends
  // 2 and carries 0.5.
  mapper.button(0, true, by(2.5, -1));
  EXPECT_EQ(take(), (std::vector<Json>{relative(2, -1), button(0, true)}));
  EXPECT_NEAR(mapper.fractionX, 0.5, 1e-9);
}

TEST_F(InputMapper, WheelSendsWholeUnitsVerticalFirst) {
  struct Case {
    const char* name;
    std::vector<std::tuple<double, double, bool>> events;  // horizontal, vertical, precise
    std::vector<Json> expected;
    double wheelX;
    double wheelY;
  };
  // A notch counts 120 units and a precise step 10. Precise 0.05 is half a unit, so two of them
  // are needed for a delta of 1. In "both axes" the event names horizontal first, yet the vertical
  // 30 is sent before the horizontal 20. 150 notches are 18000 units, of which 6000 stay behind
  // until an event with zero deltas fetches them.
  const std::vector<Case> cases{
      {"a classic notch down", {{0, -1.0, false}}, {wheel(-120, false)}, 0, 0},
      {"precise 0.05 twice", {{0, 0.05, true}}, {}, 0, 0.5},
      {"precise 0.05 twice", {{0, 0.05, true}, {0, 0.05, true}}, {wheel(1, false)}, 0, 0},
      {"both axes", {{2, 3, true}}, {wheel(30, false), wheel(20, true)}, 0, 0},
      {"beyond the limit waits", {{0, 150, false}}, {wheel(12000, false)}, 0, 6000},
      {"the rest goes with the next event", {{0, 150, false}, {0, 0, false}}, {wheel(12000, false), wheel(6000, false)}, 0, 0},
      {"not finite", {{kNaN, 1, false}, {1, kInfinity, true}}, {}, 0, 0},
  };
  for (const auto& c : cases) {
    mapper.wheelX = mapper.wheelY = 0;
    for (const auto& [h, v, precise] : c.events) mapper.wheel(h, v, precise);
    EXPECT_EQ(take(), c.expected) << c.name;
    EXPECT_NEAR(mapper.wheelX, c.wheelX, 1e-9) << c.name;
    EXPECT_NEAR(mapper.wheelY, c.wheelY, 1e-9) << c.name;
  }
}

TEST_F(InputMapper, KeysTravelAsTheHostsScanCodes) {
  struct Case {
    const char* name;
    std::uint32_t keycode;
    std::optional<Json> expected;
  };
  // Enter, Ctrl and Alt share a scan code with their keypad or right-hand twin, and the extended
  // flag alone tells them apart. F17 passes the range check and is turned down by the table
  // lookups. Keycode 5 is below the offset of 8, and 0x20000 does not fit 16 bits after
  // subtracting it.
  const std::vector<Case> cases{
      {"A", x(KEY_A), key(0x1E, false, true)},
      {"Z", x(KEY_Z), key(0x2C, false, true)},
      {"Return", x(KEY_ENTER), key(0x1C, false, true)},
      {"keypad Enter", x(KEY_KPENTER), key(0x1C, true, true)},
      {"left Ctrl", x(KEY_LEFTCTRL), key(0x1D, false, true)},
      {"right Ctrl", x(KEY_RIGHTCTRL), key(0x1D, true, true)},
      {"left Alt", x(KEY_LEFTALT), key(0x38, false, true)},
      {"right Alt", x(KEY_RIGHTALT), key(0x38, true, true)},
      {"up", x(KEY_UP), key(0x48, true, true)},
      {"left", x(KEY_LEFT), key(0x4B, true, true)},
      {"right", x(KEY_RIGHT), key(0x4D, true, true)},
      {"down", x(KEY_DOWN), key(0x50, true, true)},
      {"F1", x(KEY_F1), key(0x3B, false, true)},
      {"F17", x(KEY_F17), std::nullopt},
      {"a keycode below the evdev range", 5, std::nullopt},
      {"a keycode far outside", 0x20000, std::nullopt},
  };
  for (const auto& c : cases) {
    mapper.key(c.keycode, true, false);
    const auto got = take();
    if (c.expected) {
      EXPECT_EQ(got, std::vector<Json>{*c.expected}) << c.name;
    } else {
      EXPECT_TRUE(got.empty()) << c.name;
    }
  }
}

TEST_F(InputMapper, ModifierKeysArePressesAndReleasesOfTheirOwn) {
  mapper.key(x(KEY_LEFTSHIFT), true, false);
  EXPECT_EQ(take(), (std::vector<Json>{key(0x2A, false, true)}));
  // The mapper keeps no modifier state, so the second Shift is sent with its own code whatever
  // else is held.
  mapper.key(x(KEY_RIGHTSHIFT), true, false);  // left Shift still held
  EXPECT_EQ(take(), (std::vector<Json>{key(0x36, false, true)}));

  // One physical press of caps lock: one tap for the host, lock on or off.
  mapper.key(x(KEY_CAPSLOCK), true, false);
  mapper.key(x(KEY_CAPSLOCK), false, false);
  EXPECT_EQ(take(), (std::vector<Json>{key(0x3A, false, true), key(0x3A, false, false)}));
}

TEST_F(InputMapper, AHeldKeyGivesRepeatedPressesAndOneRelease) {
  mapper.key(x(KEY_A), true, false);
  // Each repeat arrives as a release and a press, both flagged as repeats. The flagged release is
  // dropped, otherwise the host would see the key go up between repeats. The first press and three
  // repeats make four, followed by the one real release.
  for (int i = 0; i < 3; ++i) {
    mapper.key(x(KEY_A), false, true);
    mapper.key(x(KEY_A), true, true);
  }
  mapper.key(x(KEY_A), false, false);
  EXPECT_EQ(take(), (std::vector<Json>{key(0x1E, false, true), key(0x1E, false, true), key(0x1E, false, true),
                                       key(0x1E, false, true), key(0x1E, false, false)}));
}

TEST_F(InputMapper, WithoutExtensionsNothingGoesButRemaindersMove) {
  // Drops the fixture's pointer, after which the mapper's weak one can no longer be locked.
  features.reset();
  mapper.relative = true;
  // The third step reaches 1.2 and takes off the whole unit although nobody receives it, so old
  // motion does not pile up and arrive later as a jump.
  for (int i = 0; i < 3; ++i) mapper.move(by(0.4, 0));
  // 1.5 notches are 180 units, below the limit, so all of it is taken off and nothing remains.
  mapper.wheel(0, 1.5, false);
  mapper.key(x(KEY_A), true, false);
  mapper.button(0, true, by(0, 0));
  mapper.release();
  EXPECT_TRUE(take().empty());
  // release() takes the same weak pointer and must not reach the sink either.
  EXPECT_EQ(releases, 0);
  EXPECT_NEAR(mapper.fractionX, 0.2, 1e-9);
  EXPECT_NEAR(mapper.wheelY, 0, 1e-9);
}

TEST_F(InputMapper, ReleaseReachesTheExtensions) {
  mapper.release();
  EXPECT_EQ(releases, 1);
}

}  // namespace
}  // namespace zyl::player
