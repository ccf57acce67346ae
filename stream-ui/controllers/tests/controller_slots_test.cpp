// Player slots, the published list, families and the session's
// announcements and withdrawals.
#include <gtest/gtest.h>

#include <algorithm>

#include "stream-ui/controllers/tests/controller_fixture.hpp"

namespace zyl::ui::test {
namespace {

using gamepad::ControllerType;

// Checks which player number a pad gets, how the published list describes and orders the pads, and
// which events mark their coming and going in a session. A started runtime takes up an attached
// pad once the queue has run, and a reload publishes the list afresh; the tests compare that list
// and the events from take(). The mappings from names to a family and from haptic localities to
// feedback bits are tested without a running runtime. In events of kind 6, action 1 announces or
// resets a pad and 2 withdraws it.
std::vector<std::string> details(const std::vector<ZYLControllerPresentation>& list) {
  std::vector<std::string> result;
  for (const auto& row : list) result.push_back(row.detail());
  return result;
}

class ControllerSlots : public ControllerRuntimeTest {
 protected:
  // The slot a pad holds, as its shoulder button reports it; 0 when unbound.
  int slotOf(gamepad::FakeGamepad& pad) {
    // The player is the last field of the newest event. take() also collects earlier ones, so an
    // unbound pad gives 0 only if nothing was waiting before the call.
    press(pad, gamepad::Button::leftShoulder);
    press(pad, gamepad::Button::leftShoulder, false);
    const auto events = take();
    return events.empty() ? 0 : std::get<5>(events.back());
  }
};

TEST_F(ControllerSlots, PadsTakeTheLowestFreeSlotAndKeepItWhenOthersLeave) {
  start();
  auto one = attach();
  auto two = attach();
  auto three = attach();
  EXPECT_EQ(slotOf(*one), 1);
  EXPECT_EQ(slotOf(*two), 2);
  EXPECT_EQ(slotOf(*three), 3);
  // Slot 2 is now the lowest free one, below the third pad's slot 3, which has to stay.
  detach(two);
  EXPECT_EQ(take(), (Events{{6, 2, 0, 0, 0, 2}})) << "an automatic pad is withdrawn";
  auto next = attach();
  EXPECT_EQ(slotOf(*next), 2);
  EXPECT_EQ(slotOf(*three), 3) << "no renumbering";
}

TEST_F(ControllerSlots, AFifthPadIsListedOnlyOnceASlotFreesAndAReloadRuns) {
  start();
  std::vector<std::shared_ptr<gamepad::FakeGamepad>> pads;
  for (int i = 0; i < 4; ++i) pads.push_back(attach());
  auto fifth = attach();
  ASSERT_EQ(published().size(), 4U);
  EXPECT_TRUE(std::none_of(published().begin(), published().end(),
                           [&](const auto& row) { return row.id() == fifth->identityText(); }));
  EXPECT_EQ(slotOf(*fifth), 0) << "an unbound pad sends nothing";
  detach(pads[2]);  // the disconnect's reload finds the free slot
  // Still four: the leaving pad's row goes and the fifth's comes in.
  ASSERT_EQ(published().size(), 4U);
  EXPECT_EQ(slotOf(*fifth), 3);
}

TEST_F(ControllerSlots, PadsWithoutTheFullProfileAreIgnored) {
  start();
  auto basic = attach(ControllerType::other, false);
  EXPECT_TRUE(published().empty());
  EXPECT_EQ(slotOf(*basic), 0);
}

TEST_F(ControllerSlots, TheListNamesEachPadAndSortsByItsDetail) {
  auto first = std::make_shared<gamepad::FakeGamepad>(ControllerType::xbox, gamepad::FakeMotors::handles);
  // Space around a name is cut off, and a name of nothing but spaces gives way to a general one.
  first->vendor = "  Xbox Wireless Controller\n";
  auto second = std::make_shared<gamepad::FakeGamepad>(ControllerType::xbox, gamepad::FakeMotors::handles);
  second->vendor = "   ";
  system->attach(first);
  system->attach(second);
  start();  // binds the pads already there
  ASSERT_EQ(published().size(), 2U);
  EXPECT_EQ(published()[0].id(), first->identityText());
  EXPECT_EQ(published()[0].name(), "Xbox Wireless Controller");
  EXPECT_EQ(published()[1].name(), "Game Controller");
  EXPECT_EQ(details(published()), (std::vector<std::string>{"Connected", "Connected"}));

  // The second pad acts first, yet its row comes last: the order follows the detail text, not the
  // time of the activity.
  move(*second, gamepad::Axis::leftX, 1.0);
  press(*first, gamepad::Button::a);
  EXPECT_EQ(details(published()), (std::vector<std::string>{"Player 1 \u00b7 A pressed", "Player 2 \u00b7 Left X: 32767"}));
  press(*first, gamepad::Button::a, false);
  EXPECT_EQ(published()[0].detail(), "Player 1 \u00b7 A released");
  // Without activity the Connected row sorts before the players.
  auto third = attach();
  EXPECT_EQ(published()[0].id(), third->identityText());
}

TEST_F(ControllerSlots, TheConnectedTextFollowsTheLanguage) {
  // Set before the start, so the list is already made in Indonesian.
  language.prefer({"id-ID"});
  attach();
  start();
  ASSERT_EQ(published().size(), 1U);
  EXPECT_EQ(published()[0].detail(), "Terhubung");
}

TEST(ControllerFamily, FamiliesAreFoundInCategoryAndVendorInOrder) {
  struct Case {
    std::string category;
    std::optional<std::string> vendor;
    int family;
  };
  // Category and vendor are both searched, for the DualSense words first, so a DualSense vendor
  // wins over an Xbox category and PS5 over DualShock 4. No match gives family 1, shared with Xbox
  // pads.
  const Case cases[] = {
      {"Gamepad", "DualSense Wireless Controller", 4},
      {"Xbox One", "DualSense Wireless Controller", 4},  // whatever the category
      {"PS4", std::nullopt, 2},
      {"Gamepad", "Sony PLAYSTATION 4 pad", 2},
      {"Gamepad", "Nintendo Switch Pro Controller", 3},
      {"Nintendo Switch Joy-Con", std::nullopt, 3},
      {"Xbox One", "Xbox Wireless Controller", 1},
      {"DualShock 4", "PS5 adapter", 4},  // the DualSense words come first
      {"Gamepad", std::nullopt, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ZYLGameControllerRuntime::controllerType(c.category, c.vendor), c.family)
        << c.category << " / " << c.vendor.value_or("(none)");
  }
}

TEST(ControllerFamily, FeedbackBitsFollowTheHapticLocalities) {
  using gamepad::HapticLocality;
  struct Case {
    gamepad::HapticLocalities localities;
    int bits;
  };
  // Bit 1 is set in every row, having a locality adds 2 and 4, and 8 needs the combined trigger
  // locality or both single ones; the left trigger alone stays at 7.
  const Case cases[] = {
      {{}, 1},
      {{HapticLocality::defaultLocality}, 7},
      {{HapticLocality::defaultLocality, HapticLocality::handles, HapticLocality::leftHandle}, 7},
      {{HapticLocality::defaultLocality, HapticLocality::leftTrigger}, 7},
      {{HapticLocality::leftTrigger, HapticLocality::rightTrigger}, 15},
      {{HapticLocality::defaultLocality, HapticLocality::triggers}, 15},
  };
  for (const auto& c : cases) {
    gamepad::FakeGamepad pad(ControllerType::xbox, gamepad::FakeMotors::none);
    // The pad is made without motors, so the bits come from the localities alone.
    pad.localities = c.localities;
    EXPECT_EQ(ZYLGameControllerRuntime::feedbackCapabilities(pad), c.bits);
  }
}

class ControllerSessions : public ControllerRuntimeTest {};

TEST_F(ControllerSessions, ABeginningSessionAnnouncesEachPadWithItsFamilySensorsAndFeedback) {
  start();
  auto sense = std::make_shared<gamepad::FakeGamepad>(ControllerType::dualSense, gamepad::FakeMotors::handles);
  sense->touchSurfaces = 2;
  sense->motionSensors = true;
  sense->localities = {gamepad::HapticLocality::leftTrigger, gamepad::HapticLocality::rightTrigger};
  system->attach(sense);
  auto plain = std::make_shared<gamepad::FakeGamepad>(ControllerType::xbox, gamepad::FakeMotors::none);
  plain->vendor = "Xbox Wireless Controller";
  system->attach(plain);
  auto tilt = std::make_shared<gamepad::FakeGamepad>(ControllerType::nintendoSwitch, gamepad::FakeMotors::wholeOnly);
  tilt->category = "Switch Pro Controller";
  tilt->motionSensors = true;
  tilt->rotationRate = false;
  tilt->needsActivation = false;
  system->attach(tilt);
  queue.runPending();
  take();
  runtime->beginSession();
  // Kind 8 carries family, sensor bits and feedback bits. For sensors, 1 is acceleration, 2
  // rotation and 4 a touchpad: the first pad has all three, 7, the plain one 0, and the third 1,
  // as it lacks a rotation rate. Both events of one player come before the next player's.
  EXPECT_EQ(take(), (Events{{6, 1, 0, 0, 0, 1}, {8, 4, 7, 15, 0, 1},
                            {6, 1, 0, 0, 0, 2}, {8, 1, 0, 1, 0, 2},
                            {6, 1, 0, 0, 0, 3}, {8, 3, 1, 7, 0, 3}}));
  EXPECT_EQ(sense->motionActivations, std::vector<bool>{true}) << "switched on where it needs it";
  EXPECT_TRUE(tilt->motionActivations.empty());

  // A pad arriving during the session is announced at once.
  auto late = std::make_shared<gamepad::FakeGamepad>(ControllerType::dualShock, gamepad::FakeMotors::handles);
  late->category = "DualShock 4";
  late->touchSurfaces = 1;
  system->attach(late);
  queue.runPending();
  EXPECT_EQ(take(), (Events{{6, 1, 0, 0, 0, 4}, {8, 2, 4, 7, 0, 4}}));
  runtime->endSession();
  EXPECT_EQ(take(), (Events{{6, 2, 0, 0, 0, 1}, {6, 2, 0, 0, 0, 2}, {6, 2, 0, 0, 0, 3}, {6, 2, 0, 0, 0, 4}}));
}

TEST_F(ControllerSessions, WithoutAutomaticPadsTheHostKeepsAPlayerOnePadForTheSession) {
  settings.automaticGamepad = false;
  start();
  // No pad is attached, yet the host is given one for player 1. No kind 8 event follows, as there
  // is no device to describe.
  runtime->beginSession();
  EXPECT_EQ(take(), (Events{{6, 1, 0, 0, 0, 1}}));
  runtime->endSession();
  EXPECT_EQ(take(), (Events{{6, 2, 0, 0, 0, 1}}));

  auto pad = attach();
  runtime->beginSession();
  EXPECT_EQ(take(), (Events{{6, 1, 0, 0, 0, 1}, {8, 1, 0, 7, 0, 1}})) << "the pad itself is player 1";
  detach(pad);
  EXPECT_EQ(take(), (Events{{6, 1, 0, 0, 0, 1}})) << "a leaving pad only resets";
  // Bound again during the session, so the end finds a pad in slot 1 and sends the reset; with
  // none bound it withdraws, as in the first session above.
  attach();
  take();
  runtime->endSession();
  EXPECT_EQ(take(), (Events{{6, 1, 0, 0, 0, 1}})) << "bound pads are reset, not withdrawn";
}

TEST_F(ControllerSessions, EndingWithoutABeginningSendsNothing) {
  start();
  attach();
  take();
  // The pad is bound, so there is one to withdraw; the missing beginning alone keeps the call
  // quiet.
  runtime->endSession();
  EXPECT_TRUE(take().empty());
}

TEST_F(ControllerSessions, ADisconnectLiftsAFingerStillDownWithItsLastPosition) {
  start();
  auto pad = std::make_shared<gamepad::FakeGamepad>(ControllerType::dualSense, gamepad::FakeMotors::handles);
  pad->touchSurfaces = 2;
  system->attach(pad);
  queue.runPending();
  touch(*pad, 0, true, 0, 0);
  touch(*pad, 1, true, 0.5, 0.5);
  // Moves the second finger, so its lift must carry 65535, 65535 and not the first position's
  // 49151, 16384.
  touch(*pad, 1, true, 1, -1);
  take();
  detach(pad);
  // Fingers are lifted before the withdrawal, while the host still has the pad.
  EXPECT_EQ(take(), (Events{{9, 0, 0, 32768, 32768, 1}, {9, 0, 1, 65535, 65535, 1}, {6, 2, 0, 0, 0, 1}}));
  touch(*pad, 1, false, 1, -1);
  EXPECT_TRUE(take().empty()) << "a removed pad's handlers are gone";
}

TEST_F(ControllerSessions, AReloadWithNothingChangedSendsNothingAndPublishesTheSameList) {
  start();
  attach();
  take();
  const auto before = published();
  const auto count = lists.size();
  // A pad without the full profile sets off a reload but takes no slot, so one more list appears
  // with the same rows.
  system->attach(std::make_shared<gamepad::FakeGamepad>(ControllerType::other, gamepad::FakeMotors::none, false, false));
  queue.runPending();
  EXPECT_EQ(lists.size(), count + 1);
  EXPECT_EQ(published(), before);
  EXPECT_TRUE(take().empty());
}

}  // namespace
}  // namespace zyl::ui::test
