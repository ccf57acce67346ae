/*
 * Runs the SDL gamepad system against virtual controllers made inside SDL, so no hardware is
 * needed. Input goes from the virtual pad through SDL and becomes visible after an update of the
 * system, or a poll of the watch built on it; output goes the other way, and the virtual pad
 * records what reached it. The system has to exist before a virtual controller is attached,
 * because making it brings SDL up. Sources are then looked up by SDL's instance id, which links
 * the two ends.
 */
#include "platform/gamepad/sdl_gamepad_system.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/gamepad/gamepad_watch.hpp"
#include "platform/gamepad/tests/support/virtual_controller.hpp"
#include "platform/notification_center.hpp"

namespace zyl::platform::gamepad {
namespace {

using testing::VirtualController;

// The dummy video driver lets SDL start on a machine without a display. It is set before the
// system is made because SDL reads the variable when its video part starts.
std::shared_ptr<GamepadSystem> headlessSystem() {
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  return sdlGamepadSystem();
}

// Finds a controller's source by comparing SDL's instance id with the source's identity. Gives
// null while the system has not yet taken the controller up and again once it has dropped it, so
// callers check the result. The returned pointer shares ownership, which lets a test keep using a
// source after its pad has gone.
std::shared_ptr<GamepadSource> sourceOf(const GamepadSystem& system, const VirtualController& controller) {
  for (const auto& source : system.sources()) {
    if (source->identity() == static_cast<std::uint64_t>(controller.id())) return source;
  }
  return nullptr;
}

// One virtual controller, already taken up by the system.
struct OnePad {
  // Attaches the pad and runs one update so that the source can be found. If either step fails,
  // source stays null, which is why the tests assert it before anything else.
  OnePad(std::uint16_t vendor, std::uint16_t product, const char* name, bool triggerMotors = true)
      : system(headlessSystem()), pad(vendor, product, name, triggerMotors) {
    system->update();
    source = sourceOf(*system, pad);
  }
  // Must stay ahead of pad: members are built in declaration order, and pad needs SDL running when
  // it attaches. In reverse order, pad is then detached before this pointer is released.
  std::shared_ptr<GamepadSystem> system;
  VirtualController pad;
  std::shared_ptr<GamepadSource> source;
};

TEST(SdlGamepadSystem, NamesTheTypesAndCapabilitiesOfVirtualControllers) {
  auto system = headlessSystem();
  VirtualController xbox(testing::kMicrosoft, testing::kXboxOne, "Virtual Xbox One");
  VirtualController dualSense(testing::kSony, testing::kDualSense, "Virtual DualSense");
  ASSERT_TRUE(xbox.attached() && dualSense.attached()) << SDL_GetError();
  system->update();
  EXPECT_TRUE(system->connected());
  auto first = sourceOf(*system, xbox);
  auto second = sourceOf(*system, dualSense);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->identity(), second->identity());
  EXPECT_TRUE(first->hasExtendedProfile());
  EXPECT_EQ(first->type(), ControllerType::xbox);
  EXPECT_EQ(second->type(), ControllerType::dualSense);
  for (auto locality : {MotorLocality::leftHandle, MotorLocality::rightHandle, MotorLocality::whole}) {
    EXPECT_TRUE(first->hasMotor(locality));
  }
  EXPECT_TRUE(second->hasLight());

  // The virtual controller keeps its id after detaching, so the lookup below still asks for the
  // same one.
  xbox.detach();
  system->update();
  EXPECT_EQ(sourceOf(*system, xbox), nullptr) << "an unplugged controller leaves the list";
  EXPECT_NE(sourceOf(*system, dualSense), nullptr);
}

TEST(SdlGamepadSystem, ReadsButtonsAndAxesWithUpPositive) {
  struct Case {
    const char* name;
    SDL_GameControllerAxis axis;
    Sint16 raw;
    Axis sampled;
    double expected;
  };
  // SDL's vertical axes grow downwards, so their sign is flipped: raw -32768 on leftY becomes 1.0.
  // The raw range is lopsided: -32768 / 32767 is about -1.00003, which misses the 1e-9 tolerance
  // unless it is clamped to -1.
  const Case cases[] = {
      {"stick fully up", SDL_CONTROLLER_AXIS_LEFTY, -32768, Axis::leftY, 1.0},
      {"stick fully down", SDL_CONTROLLER_AXIS_RIGHTY, 32767, Axis::rightY, -1.0},
      {"stick fully left clamps", SDL_CONTROLLER_AXIS_LEFTX, -32768, Axis::leftX, -1.0},
      {"stick right", SDL_CONTROLLER_AXIS_RIGHTX, 32767, Axis::rightX, 1.0},
      {"trigger full", SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767, Axis::rightTrigger, 1.0},
  };
  auto system = headlessSystem();
  VirtualController pad(testing::kMicrosoft, testing::kXboxOne, "Virtual Xbox One");
  ASSERT_TRUE(pad.attached()) << SDL_GetError();
  for (const auto& c : cases) {
    pad.move(c.axis, c.raw);
    system->update();
    auto source = sourceOf(*system, pad);
    ASSERT_TRUE(source);
    auto sample = source->sample();
    EXPECT_NEAR(sample[c.sampled], c.expected, 1e-9) << c.name;
    pad.move(c.axis, 0);
  }
  // The loop sets an axis back to 0 after its update, so the last reset needs one more to take
  // effect.
  system->update();
  const auto rest = sourceOf(*system, pad)->sample();
  // Flipping the sign of a resting 0 would give -0.0. That compares equal to 0.0, so only the sign
  // bit can tell them apart.
  for (auto axis : {Axis::leftY, Axis::rightY}) {
    EXPECT_FALSE(std::signbit(rest.axes[static_cast<std::size_t>(axis)])) << "at rest +0, never -0";
  }
  pad.press(SDL_CONTROLLER_BUTTON_GUIDE, true);
  pad.press(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
  system->update();
  auto sample = sourceOf(*system, pad)->sample();
  // Goes through the whole button array, not just the two pressed, so a press that lands on a
  // wrong or second button fails too.
  for (std::size_t index = 0; index < sample.buttons.size(); ++index) {
    const bool pressed = index == static_cast<std::size_t>(Button::guide) || index == static_cast<std::size_t>(Button::dpadLeft);
    EXPECT_EQ(sample.buttons[index], pressed) << "button " << index + 1;
  }
}

TEST(SdlGamepadSystem, RumbleAndLightReachTheController) {
  OnePad f(testing::kSony, testing::kDualSense, "Virtual DualSense");
  ASSERT_TRUE(f.source) << SDL_GetError();
  auto& pad = f.pad;
  auto& source = f.source;
  EXPECT_TRUE(source->rumble(40000, 1000));
  EXPECT_TRUE(source->setLight(1, 2, 3));
  EXPECT_TRUE(source->rumble(0, 0));
  // The final 0, 0 has to arrive as a call of its own: that is what stops the motors.
  EXPECT_EQ(pad.rumbles, (std::vector<testing::VirtualRumble>{{40000, 1000}, {0, 0}}));
  EXPECT_EQ(pad.lights, (std::vector<testing::VirtualLight>{{1, 2, 3}}));
}

// SDL ends a rumble after its duration; a running level must outlast it.
TEST(SdlGamepadSystem, ARunningRumbleIsRenewedUntilSilenced) {
  auto system = headlessSystem();
  VirtualController pad(testing::kMicrosoft, testing::kXboxOne, "Virtual Xbox One");
  ASSERT_TRUE(pad.attached()) << SDL_GetError();
  system->update();
  ASSERT_TRUE(sourceOf(*system, pad)->rumble(30000, 20000));
  ASSERT_TRUE(sourceOf(*system, pad)->setLevel(HapticLocality::leftTrigger, 5000));
  // With a 20 ms sleep per round this allows up to about 130 updates, in which the levels have to
  // be kept going without a further rumble or setLevel call.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2600);
  while (std::chrono::steady_clock::now() < until) {
    system->update();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The loop below would pass on an empty list, so first make sure that something arrived.
  ASSERT_FALSE(pad.rumbles.empty());
  // SDL ends an expired rumble by sending 0, 0 to the driver, which would show up here as an entry
  // that differs.
  for (const auto& rumble : pad.rumbles) EXPECT_EQ(rumble, (testing::VirtualRumble{30000, 20000})) << "no stop in between";
  ASSERT_FALSE(pad.triggerRumbles.empty());
  for (const auto& rumble : pad.triggerRumbles) EXPECT_EQ(rumble, (testing::VirtualRumble{5000, 0})) << "nor of the triggers";
}

// Sorts connect and disconnect posts into two lists of identity texts. The observers hold this
// object's address, so it must stay where it was built while they are registered; copying or
// moving it would leave them writing to the old one.
struct PostedIdentities {
  PostedIdentities() {
    auto record = [this](const std::string& name, const UserInfo& info) {
      const auto identity = info.find(kGamepadIdentityKey);
      (name == kGamepadDidConnect ? connected : disconnected).push_back(identity == info.end() ? "" : identity->second);
    };
    connectToken = NotificationCenter::defaultCenter().addObserver(kGamepadDidConnect, record);
    disconnectToken = NotificationCenter::defaultCenter().addObserver(kGamepadDidDisconnect, record);
  }
  std::vector<std::string> connected, disconnected;
  NotificationCenter::Token connectToken, disconnectToken;
};

TEST(SdlGamepadSystem, PostsArrivalsAndDeparturesWithTheIdentityText) {
  auto system = headlessSystem();
  // Takes in pads that are already present before the observers exist, so that they are not
  // counted as arrivals below.
  system->update();
  PostedIdentities posted;
  VirtualController dualSense(testing::kSony, testing::kDualSense, "Virtual DualSense");
  VirtualController unknown(0x1234, 0x5678, "Virtual Unknown Pad");
  ASSERT_TRUE(dualSense.attached() && unknown.attached()) << SDL_GetError();
  system->update();
  // Nothing has changed since the update before, so this one must post nothing.
  system->update();
  const auto first = sourceOf(*system, dualSense);
  const auto second = sourceOf(*system, unknown);
  ASSERT_TRUE(first && second);
  // The text is a prefix and the instance id: id 3 would give "sdl:3".
  const auto firstText = "sdl:" + std::to_string(dualSense.id());
  EXPECT_EQ(first->identityText(), firstText);
  // The order matters as well: the pads are posted in the order they were attached.
  EXPECT_EQ(posted.connected, (std::vector<std::string>{firstText, second->identityText()})) << "each arrival once";
  EXPECT_EQ(first->productCategory(), "DualSense");
  EXPECT_TRUE(first->isDualSense());
  // A vendor and product pair that matches no known type still works as a pad, under the general
  // category.
  EXPECT_EQ(second->productCategory(), "Gamepad");
  EXPECT_FALSE(second->isDualSense());
  ASSERT_TRUE(first->vendorName().has_value());
  EXPECT_EQ(*first->vendorName(), SDL_GameControllerName(SDL_GameControllerFromInstanceID(dualSense.id())));
  EXPECT_TRUE(first->hasButton(Button::a));
  EXPECT_TRUE(first->hasButton(Button::back)) << "options";

  dualSense.detach();
  system->update();
  // The other pad is still attached and must not appear. The local first keeps the removed source
  // alive, so the calls below reach a real object whose controller has gone.
  EXPECT_EQ(posted.disconnected, (std::vector<std::string>{firstText}));
  EXPECT_FALSE(first->setLevel(HapticLocality::defaultLocality, 1000)) << "a removed pad ignores calls";
  EXPECT_FALSE(first->setPlayerIndex(1));
  EXPECT_FALSE(first->setTriggerEffect(TriggerSide::left, TriggerEffect::off()));
  EXPECT_FALSE(first->hasButton(Button::a));
}

TEST(SdlGamepadSystem, TheWatchSeesAPressAndAStickOnceEach) {
  auto system = headlessSystem();
  VirtualController pad(testing::kMicrosoft, testing::kXboxOne, "Virtual Xbox One");
  ASSERT_TRUE(pad.attached()) << SDL_GetError();
  ElementWatch watch(system);
  // There is no direct system update in this test: this poll is what takes the pad up, so the
  // lookup that follows depends on it.
  watch.poll();
  const auto source = sourceOf(*system, pad);
  ASSERT_TRUE(source);
  std::vector<bool> presses;
  std::vector<double> ys;
  watch.onButton(*source, Button::a, [&](bool pressed) { presses.push_back(pressed); });
  watch.onAxis(*source, Axis::leftY, [&](double value) { ys.push_back(value); });
  pad.press(SDL_CONTROLLER_BUTTON_A, true);
  pad.move(SDL_CONTROLLER_AXIS_LEFTY, -32768);
  watch.poll();
  // The button is still down and the stick still up. Callbacks report changes, not states, so this
  // second poll must add nothing to either list.
  watch.poll();
  EXPECT_EQ(presses, (std::vector<bool>{true}));
  EXPECT_EQ(ys, (std::vector<double>{1.0}));
}

TEST(SdlGamepadSystem, LocalityLevelsDriveTheMotorsAndTriggerMotors) {
  OnePad f(testing::kSony, testing::kDualSense, "Virtual DualSense");
  ASSERT_TRUE(f.source) << SDL_GetError();
  auto& pad = f.pad;
  auto& source = f.source;
  const auto localities = source->hapticLocalities();
  for (auto locality : {HapticLocality::defaultLocality, HapticLocality::handles, HapticLocality::leftHandle,
                        HapticLocality::rightHandle, HapticLocality::triggers, HapticLocality::leftTrigger,
                        HapticLocality::rightTrigger}) {
    EXPECT_TRUE(localities.contains(locality)) << static_cast<int>(locality);
  }
  using testing::VirtualRumble;
  // A level stays in force for its locality until it is set again, and each change sends both
  // motors together. Left 65535 gives {65535, 0}; right 32768 then gives {65535, 32768}; left 0
  // leaves {0, 32768}; and -5 counts as 0, giving {0, 0}.
  EXPECT_TRUE(source->setLevel(HapticLocality::leftHandle, 65535));
  EXPECT_TRUE(source->setLevel(HapticLocality::rightHandle, 32768));
  EXPECT_TRUE(source->setLevel(HapticLocality::leftHandle, 0));
  EXPECT_TRUE(source->setLevel(HapticLocality::rightHandle, -5)) << "clamped to 0";
  EXPECT_EQ(pad.rumbles, (std::vector<VirtualRumble>{{65535, 0}, {65535, 32768}, {0, 32768}, {0, 0}}));
  // This locality drives both motors at once, so the one clamped level appears twice.
  EXPECT_TRUE(source->setLevel(HapticLocality::handles, 70000)) << "clamped to 65535";
  EXPECT_EQ(pad.rumbles.back(), (VirtualRumble{65535, 65535}));
  EXPECT_TRUE(source->setLevel(HapticLocality::handles, 0));
  EXPECT_EQ(pad.rumbles.back(), (VirtualRumble{0, 0}));

  // Localities that overlap do not overwrite each other; the stronger level wins at each motor.
  // leftTrigger 1000 gives {1000, 0}. triggers 500 adds the right side, but the left keeps its
  // 1000. With leftTrigger back at 0, the 500 still held by triggers shows on both sides: {500,
  // 500}.
  EXPECT_TRUE(source->setLevel(HapticLocality::leftTrigger, 1000));
  EXPECT_TRUE(source->setLevel(HapticLocality::triggers, 500));
  EXPECT_TRUE(source->setLevel(HapticLocality::leftTrigger, 0));
  EXPECT_EQ(pad.triggerRumbles, (std::vector<VirtualRumble>{{1000, 0}, {1000, 500}, {500, 500}}));
  EXPECT_EQ(pad.rumbles.back(), (VirtualRumble{0, 0})) << "trigger levels leave the handle motors alone";
}

// Two players of one pad (the host's rumble, the test screen's vibration)
// each hold a voice: the strongest plays, and one ending leaves the other.
TEST(SdlGamepadSystem, HapticEnginesMixAtTheirMotorsAndEachSilencesOnlyItself) {
  OnePad f(testing::kSony, testing::kDualSense, "Virtual DualSense");
  ASSERT_TRUE(f.source) << SDL_GetError();
  auto& pad = f.pad;
  using testing::VirtualRumble;
  // Two engines share the left handle, one covers both handles and one has only the right trigger,
  // so both mixing at one motor and separation between motors are covered.
  auto host = f.source->makeHapticEngine(HapticLocality::leftHandle);
  auto test = f.source->makeHapticEngine(HapticLocality::leftHandle);
  auto whole = f.source->makeHapticEngine(HapticLocality::defaultLocality);
  auto trigger = f.source->makeHapticEngine(HapticLocality::rightTrigger);
  ASSERT_TRUE(host && test && whole && trigger);
  EXPECT_TRUE(host->play(30000, 0.1F));
  EXPECT_TRUE(test->play(50000, 0.5F));
  test->silence();
  EXPECT_TRUE(whole->play(1000, 0.8F));
  EXPECT_TRUE(trigger->play(7000, 0.6F));
  // host gives 30000 on the left, test raises it to 50000, and silencing test brings host's 30000
  // back. whole then asks for 1000 on both: the left stays at the stronger 30000 and the right
  // gets 1000. The trigger engine adds no entry here, only to the trigger list.
  EXPECT_EQ(pad.rumbles, (std::vector<VirtualRumble>{{30000, 0}, {50000, 0}, {30000, 0}, {30000, 1000}}));
  EXPECT_EQ(pad.triggerRumbles, (std::vector<VirtualRumble>{{0, 7000}}));
  // Destroying an engine withdraws its level just as silence() does. The handles come to rest only
  // when both host and whole have let go.
  host.reset();
  whole->silence();
  trigger.reset();
  EXPECT_EQ(pad.rumbles.back(), (VirtualRumble{0, 0})) << "a destroyed engine is silent";
  EXPECT_EQ(pad.triggerRumbles.back(), (VirtualRumble{0, 0}));

  // The engine whole outlives the pad. Playing on it must then fail quietly, and asking the old
  // source for a new engine gives null.
  f.pad.detach();
  f.system->update();
  EXPECT_FALSE(whole->play(1000, 0.8F)) << "the pad has gone";
  EXPECT_FALSE(f.source->makeHapticEngine(HapticLocality::defaultLocality));
}

TEST(SdlGamepadSystem, APadWithoutTriggerMotorsOffersOnlyTheHandles) {
  OnePad f(testing::kMicrosoft, testing::kXboxOne, "Virtual Xbox One", false);
  ASSERT_TRUE(f.source) << SDL_GetError();
  auto& pad = f.pad;
  auto& source = f.source;
  // Compares the complete set, so a trigger locality offered by mistake fails as well as a missing
  // handle.
  EXPECT_EQ(source->hapticLocalities(), (HapticLocalities{HapticLocality::defaultLocality, HapticLocality::handles,
                                                          HapticLocality::leftHandle, HapticLocality::rightHandle}));
  EXPECT_FALSE(source->setLevel(HapticLocality::triggers, 1000));
  EXPECT_FALSE(source->makeHapticEngine(HapticLocality::leftTrigger));
  // The refused trigger level must not be passed on to the handle motors instead.
  EXPECT_TRUE(pad.rumbles.empty());
}

TEST(SdlGamepadSystem, PlayerIndexCountsFromOne) {
  OnePad f(testing::kSony, testing::kDualSense, "Virtual DualSense");
  ASSERT_TRUE(f.source) << SDL_GetError();
  auto& pad = f.pad;
  auto& source = f.source;
  // Players count from one here but from zero in SDL, where -1 means none: 2 arrives as 1, and
  // nullopt as -1.
  EXPECT_TRUE(source->setPlayerIndex(2));
  ASSERT_FALSE(pad.playerIndices.empty());
  EXPECT_EQ(pad.playerIndices.back(), 1);
  EXPECT_EQ(source->playerIndex(), 2);
  EXPECT_TRUE(source->setPlayerIndex(std::nullopt));
  EXPECT_EQ(pad.playerIndices.back(), -1);
  EXPECT_EQ(source->playerIndex(), std::nullopt);
  // Noted so that the two refused values can be shown to add no call, whatever was recorded
  // before.
  const auto calls = pad.playerIndices.size();
  EXPECT_FALSE(source->setPlayerIndex(5));
  EXPECT_FALSE(source->setPlayerIndex(0));
  EXPECT_EQ(pad.playerIndices.size(), calls) << "out of range never reaches the controller";
}

TEST(SdlGamepadSystem, TriggerEffectsReachTheDualSenseAsItsEffectsReport) {
  // offset is where the effect's bytes start in the report: 21 for the left trigger, 10 for the
  // right. Trailing zeros may be left out of bytes.
  struct Case {
    const char* name;
    TriggerSide side;
    TriggerEffect effect;
    std::size_t offset;
    std::vector<std::uint8_t> bytes;
  };
  // Fractions become bytes by rounding value * 255: 0.2 gives 51, 0.6 gives 153, and 0.5 gives
  // 127.5, rounded up to 128. In the last case zone 1 sets mask bit 1 (0x02), and its full
  // strength 7 shifted by 3 bits gives 0x38.
  const Case cases[] = {
      {"off, left", TriggerSide::left, TriggerEffect::off(), 21, {0x05}},
      {"feedback, right", TriggerSide::right, TriggerEffect::feedback(0.5F, 1), 10, {0x01, 128, 255}},
      {"weapon, left", TriggerSide::left, TriggerEffect::weapon(0.2F, 0.6F, 1), 21, {0x02, 51, 153, 255}},
      {"vibration, right", TriggerSide::right, TriggerEffect::vibration(0, 1, 0.5F), 10, {0x06, 128, 255, 0}},
      {"positional feedback, left", TriggerSide::left,
       TriggerEffect::positionalFeedback({1, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 21, {0x21, 0x01, 0x00, 0x07}},
      {"positional vibration, right", TriggerSide::right,
       TriggerEffect::positionalVibration({0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 1), 10,
       {0x26, 0x02, 0x00, 0x38, 0x00, 0x00, 0x00, 0x00, 0x00, 255}},
  };
  auto system = headlessSystem();
  VirtualController dualSense(testing::kSony, testing::kDualSense, "Virtual DualSense");
  VirtualController xbox(testing::kMicrosoft, testing::kXboxOne, "Virtual Xbox One");
  ASSERT_TRUE(dualSense.attached() && xbox.attached()) << SDL_GetError();
  system->update();
  auto source = sourceOf(*system, dualSense);
  ASSERT_TRUE(source);
  for (const auto& c : cases) {
    ASSERT_TRUE(source->setTriggerEffect(c.side, c.effect)) << c.name;
    ASSERT_FALSE(dualSense.effects.empty());
    const auto& sent = dualSense.effects.back();
    ASSERT_EQ(sent.size(), 47U) << c.name;
    // Starts from zeros, so the comparison also proves that the other trigger's bytes and enable
    // bit are untouched.
    std::vector<std::uint8_t> expected(47, 0);
    expected[0] = c.side == TriggerSide::left ? 0x08 : 0x04;
    std::copy(c.bytes.begin(), c.bytes.end(), expected.begin() + static_cast<std::ptrdiff_t>(c.offset));
    EXPECT_EQ(sent, expected) << c.name;
  }
  auto other = sourceOf(*system, xbox);
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->setTriggerEffect(TriggerSide::left, TriggerEffect::feedback(0, 1))) << "not a DualSense";
  // The effect must be refused before anything is sent, not sent and then reported as failed.
  EXPECT_TRUE(xbox.effects.empty());
}

}  // namespace
}  // namespace zyl::platform::gamepad
