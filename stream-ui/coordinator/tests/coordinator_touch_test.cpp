// The touch control modes, their names, and the emulated trackpad's finger
// as the coordinator keeps it (what reaches a host is in the stream tests).
#include <limits>

#include "stream-ui/coordinator/on_screen_control_mode.hpp"
#include "stream-ui/coordinator/tests/coordinator_fixture.hpp"

namespace zyl::ui {
namespace {

using core::ZYLRemoteTouchPhase;
using test::CoordinatorFixture;
using T = ZYLMobileCoordinatorTesting;

// Checks the control modes first as plain values, then through a coordinator.
// setOnScreenControlMode picks a mode by its raw name, sendTouch feeds in touches whose
// coordinates are fractions of the picture, and T reads back the mode and the finger, which is
// empty while nothing is down. The finger tests switch to touchpad mode before the first began
// touch, because the finger they look at is the emulated trackpad's.
class CoordinatorTouch : public CoordinatorFixture {};

TEST_F(CoordinatorTouch, EachModeHasItsRawValueAndALabelInBothLanguages) {
  const struct Row {
    ZYLOnScreenControlMode mode;
    const char* raw;
    const char* english;
    const char* indonesian;
  } rows[] = {
      {ZYLOnScreenControlMode::automatic, "auto", "Automatic", "Otomatis"},
      {ZYLOnScreenControlMode::directTouch, "directTouch", "Touch screen", "Layar sentuh"},
      {ZYLOnScreenControlMode::touchpad, "touchpad", "Touchpad", "Touchpad"},
      {ZYLOnScreenControlMode::gamepad, "gamepad", "Gamepad", "Gamepad"},
      {ZYLOnScreenControlMode::hybrid, "hybrid", "Gamepad + cursor", "Gamepad + kursor"},
      {ZYLOnScreenControlMode::hidden, "hidden", "Hidden", "Sembunyikan"},
  };
  const auto all = ZYLOnScreenControlMode::allCases();
  // Stops the test on a mismatch, because the loop indexes rows by the position in allCases() and
  // a longer list would read past the table.
  ASSERT_EQ(all.size(), std::size(rows));
  for (std::size_t index = 0; index < all.size(); ++index) {
    const auto& row = rows[index];
    SCOPED_TRACE(row.raw);
    EXPECT_EQ(all[index], row.mode) << "declaration order";
    EXPECT_EQ(row.mode.rawValue(), row.raw);
    EXPECT_EQ(ZYLOnScreenControlMode::fromRaw(row.raw), row.mode);
    // label() takes no language argument and follows the stored setting, so the language is set
    // before each read.
    language.store(platform::Json("english"));
    EXPECT_EQ(row.mode.label(), row.english);
    language.store(platform::Json("indonesian"));
    EXPECT_EQ(row.mode.label(), row.indonesian);
  }
  // Matching is exact and case-sensitive: "automatic" is the enumerator's name while its raw value
  // is "auto", and "touchPad" differs from "touchpad" by one letter.
  for (const char* unknown : {"automatic", "Auto", "touchPad", "", "trackpad"}) {
    EXPECT_FALSE(ZYLOnScreenControlMode::fromRaw(unknown)) << unknown;
  }
}

TEST_F(CoordinatorTouch, OnlyTheFiveModesAreTakenAndOnlyAChangeLiftsTheFinger) {
  const auto coordinator = make();
  coordinator->setOnScreenControlMode("touchpad");
  ASSERT_EQ(T::touchControlMode(*coordinator), "touchpad");
  coordinator->sendTouch(ZYLRemoteTouchPhase::began, 0.4, 0.4);
  ASSERT_TRUE(T::trackpadPointer(*coordinator));

  // "auto" is a valid raw value, yet the setter ignores it like an unknown name.
  for (const char* ignored : {"auto", "trackpad", "", "Touchpad"}) {
    coordinator->setOnScreenControlMode(ignored);
    EXPECT_EQ(T::touchControlMode(*coordinator), "touchpad") << ignored;
  }
  coordinator->setOnScreenControlMode("touchpad");
  EXPECT_TRUE(T::trackpadPointer(*coordinator)) << "the same mode keeps a finger that is down";

  const auto requested = coordinator->presentation()->requestedTouchControlMode;
  // The mode is "touchpad" on entry, so that name comes last: each entry then differs from the
  // mode before it and counts as a change.
  for (const char* taken : {"directTouch", "gamepad", "hybrid", "hidden", "touchpad"}) {
    coordinator->sendTouch(ZYLRemoteTouchPhase::began, 0.4, 0.4);
    coordinator->setOnScreenControlMode(taken);
    EXPECT_EQ(T::touchControlMode(*coordinator), taken);
    EXPECT_FALSE(T::trackpadPointer(*coordinator)) << taken;
  }
  EXPECT_EQ(coordinator->presentation()->requestedTouchControlMode, requested) << "the host's request stays";
}

TEST_F(CoordinatorTouch, TheTrackpadFingerIsKeptInsideThePictureAndStrayTouchesAreIgnored) {
  const auto coordinator = make();
  coordinator->setOnScreenControlMode("touchpad");
  // Moves and ends without a finger down: nothing to follow.
  coordinator->sendTouch(ZYLRemoteTouchPhase::moved, 0.5, 0.5);
  coordinator->sendTouch(ZYLRemoteTouchPhase::ended, 0.5, 0.5);
  EXPECT_FALSE(T::trackpadPointer(*coordinator));

  // Both coordinates are out of range and are clamped to 0..1 separately: 1.3 becomes 1.0 and -0.2
  // becomes 0.0.
  coordinator->sendTouch(ZYLRemoteTouchPhase::began, 1.3, -0.2);
  ASSERT_TRUE(T::trackpadPointer(*coordinator));
  EXPECT_EQ(T::trackpadPointer(*coordinator)->x, 1.0);
  EXPECT_EQ(T::trackpadPointer(*coordinator)->y, 0.0);
  EXPECT_FALSE(T::trackpadPointer(*coordinator)->moved);

  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  coordinator->sendTouch(ZYLRemoteTouchPhase::moved, nan, 0.5);
  coordinator->sendTouch(ZYLRemoteTouchPhase::moved, 0.5, infinity);
  // An end with non-finite coordinates is dropped too, so the finger stays down until a finite end
  // arrives.
  coordinator->sendTouch(ZYLRemoteTouchPhase::ended, nan, nan);
  ASSERT_TRUE(T::trackpadPointer(*coordinator)) << "non-finite touches change nothing";
  // The second move had a usable x of 0.5. That x is still 1.0 shows that one bad coordinate
  // discards the whole touch.
  EXPECT_EQ(T::trackpadPointer(*coordinator)->x, 1.0);

  // Without a stream receiver the move is still the finger's.
  coordinator->sendTouch(ZYLRemoteTouchPhase::moved, 0.5, 0.0);
  EXPECT_TRUE(T::trackpadPointer(*coordinator)->moved);
  EXPECT_EQ(T::trackpadPointer(*coordinator)->x, 0.5);
  coordinator->sendTouch(ZYLRemoteTouchPhase::ended, 0.5, 0.0);
  EXPECT_FALSE(T::trackpadPointer(*coordinator));
}

}  // namespace
}  // namespace zyl::ui
