#include "stream-player/gamepad/desktop_gamepads.hpp"

#include <gtest/gtest.h>

#include "stream-player/gamepad/tests/gamepad_fixture.hpp"

namespace zyl::player {
namespace {

using platform::gamepad::Axis;
using platform::gamepad::Button;
using platform::gamepad::ControllerType;
using platform::gamepad::FakeMotors;
using platform::gamepad::FakeRumble;
using testing::Sent;
using namespace std::chrono_literals;

std::vector<Sent> taken(int player, int type, int capability) { return {{player, 8, type, 0, capability}, {player, 6, 1, 0, 0}}; }

// The 22 values of a controller at rest.
std::vector<Sent> atRest(int player) {
  std::vector<Sent> values;
  for (int button = 1; button <= 16; ++button) values.push_back({player, 4, 0, button, 0});
  for (int axis = 1; axis <= 6; ++axis) values.push_back({player, 5, 1, axis, 0});
  return values;
}

std::vector<Sent> join(std::vector<Sent> first, const std::vector<Sent>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

TEST(DesktopGamepads, FirstControllerIsDescribedThenSendsAllItsValuesThenOnlyChanges) {
  testing::GamepadsFixture f;
  f.gamepads->start();
  EXPECT_TRUE(f.poll().empty());
  auto pad = f.fake->attach(ControllerType::xbox, FakeMotors::handles);
  EXPECT_EQ(f.poll(), join(taken(1, 1, 7), atRest(1)));
  EXPECT_EQ(f.records.front(),
            (platform::Json{{"kind", "gamepad"}, {"player", 1}, {"eventKind", 8}, {"action", 1}, {"code", 0}, {"x", 7}, {"y", 0}}));
  EXPECT_TRUE(f.poll().empty()) << "an idle controller sends nothing";

  pad->current[Button::a] = true;
  pad->current[Axis::leftY] = 1.0;  // fully up
  pad->current[Axis::rightTrigger] = 0.5;
  EXPECT_EQ(f.poll(), (std::vector<Sent>{{1, 4, 1, 1, 0}, {1, 5, 1, 2, -32767}, {1, 5, 1, 6, 32768}}));
  pad->current[Button::a] = false;
  EXPECT_EQ(f.poll(), (std::vector<Sent>{{1, 4, 0, 1, 0}}));
}

TEST(DesktopGamepads, DescribesTypeAndMotors) {
  struct Case {
    ControllerType type;
    FakeMotors motors;
    int capability;
  };
  const Case cases[] = {
      {ControllerType::xbox, FakeMotors::handles, 7},
      {ControllerType::dualSense, FakeMotors::wholeOnly, 7},
      {ControllerType::dualShock, FakeMotors::none, 1},
      {ControllerType::nintendoSwitch, FakeMotors::handles, 7},
      {ControllerType::other, FakeMotors::none, 1},
  };
  for (const auto& c : cases) {
    testing::GamepadsFixture f;
    f.fake->attach(c.type, c.motors);
    f.gamepads->start();
    const auto sent = f.poll();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0], (Sent{1, 8, static_cast<int>(c.type), 0, c.capability})) << static_cast<int>(c.type);
  }
}

TEST(DesktopGamepads, ControllersWithoutTheExtendedProfileAreNotForwarded) {
  testing::GamepadsFixture f;
  f.fake->attached.push_back(std::make_shared<platform::gamepad::FakeGamepad>(ControllerType::other, FakeMotors::handles,
                                                                              false, false));
  f.gamepads->start();
  EXPECT_TRUE(f.poll().empty());
  EXPECT_TRUE(f.gamepads->pads.empty());
  EXPECT_FALSE(DesktopGamepads::connected(*f.fake));
  f.fake->attach(ControllerType::xbox);
  EXPECT_TRUE(DesktopGamepads::connected(*f.fake));
}

TEST(DesktopGamepads, PlayerNumbersAreFreedOnlyWhenAControllerIsGone) {
  testing::GamepadsFixture f;
  auto first = f.fake->attach(ControllerType::xbox);
  auto second = f.fake->attach(ControllerType::dualSense);
  f.gamepads->start();
  EXPECT_EQ(f.poll(), join(join(taken(1, 1, 7), taken(2, 4, 7)), join(atRest(1), atRest(2))));

  f.fake->detach(first);
  EXPECT_EQ(f.poll(), (std::vector<Sent>{{1, 6, 2, 0, 0}}));
  f.fake->attach(ControllerType::nintendoSwitch, FakeMotors::none);
  EXPECT_EQ(f.poll(), join(taken(1, 3, 1), atRest(1))) << "the lowest free number goes to the newcomer";
}

TEST(DesktopGamepads, RestartTakesUpTheSameControllersWithTheSameNumbers) {
  testing::GamepadsFixture f;
  auto first = f.fake->attach(ControllerType::xbox);
  auto second = f.fake->attach(ControllerType::xbox);
  f.gamepads->start();
  f.poll();
  f.fake->detach(first);
  f.poll();  // player 1 freed, player 2 stays

  f.gamepads->feedback(std::vector<std::uint8_t>{'Z', 'G', 'P', 'O', 3, 2, 1, 0, 0xff, 0xff, 0, 0, 0, 0, 0, 0,
                                                 0,   0,   0,   0,   0, 0, 0, 0, 0,    0,    0, 0, 0, 0, 0, 0});
  EXPECT_EQ(second->rumbles.back(), (FakeRumble{65535, 0}));
  f.sent.clear();
  f.gamepads->stop();
  EXPECT_TRUE(f.sent.empty()) << "stopping sends no detach";
  EXPECT_EQ(second->rumbles.back(), (FakeRumble{0, 0})) << "stopping silences the motors";
  EXPECT_TRUE(f.gamepads->pads.empty());
  EXPECT_FALSE(f.gamepads->task);
  EXPECT_TRUE(f.poll().empty()) << "no polling while stopped";

  f.gamepads->start();
  EXPECT_EQ(f.poll(), join(taken(2, 1, 7), atRest(2)));
}

TEST(DesktopGamepads, AFifthControllerWaitsForAFreeNumber) {
  testing::GamepadsFixture f;
  std::vector<std::shared_ptr<platform::gamepad::FakeGamepad>> pads;
  for (int i = 0; i < 5; ++i) pads.push_back(f.fake->attach(ControllerType::xbox));
  f.gamepads->start();
  const auto sent = f.poll();
  EXPECT_EQ(sent.size(), 4u * (2 + 22));
  for (const auto& record : sent) EXPECT_LE(record.player, 4);
  EXPECT_EQ(f.gamepads->pads.size(), 4u);

  f.fake->detach(pads[2]);
  EXPECT_EQ(f.poll(), join(join({{3, 6, 2, 0, 0}}, taken(3, 1, 7)), atRest(3)));
}

TEST(DesktopGamepads, ASendThatStopsTheGamepadsEndsThePollAtOnce) {
  struct Case {
    const char* name;
    std::size_t stopAfter;
    std::size_t numbered;
  };
  // After the first description, after its attach state, and amid the values.
  for (const auto& c : {Case{"description", 1, 1}, Case{"attached", 2, 1}, Case{"values", 5, 2}}) {
    testing::GamepadsFixture f;
    f.fake->attach(ControllerType::xbox);
    f.fake->attach(ControllerType::xbox);
    f.onSend = [&] {
      if (f.sent.size() == c.stopAfter) f.gamepads->stop();
    };
    f.gamepads->start();
    f.poll();
    EXPECT_EQ(f.sent.size(), c.stopAfter) << c.name;
    EXPECT_TRUE(f.gamepads->pads.empty()) << c.name;
    EXPECT_FALSE(f.gamepads->task) << c.name;
    EXPECT_EQ(f.gamepads->previous.size(), c.numbered) << c.name << ": the numbers taken stay";
  }
}

TEST(DesktopGamepads, DeactivationSilencesTheMotorsReleasesOnceAndEndsPolling) {
  testing::GamepadsFixture f;
  auto pad = f.fake->attach(ControllerType::dualSense, FakeMotors::wholeOnly);
  f.gamepads->start();
  f.poll();
  f.gamepads->feedback(std::vector<std::uint8_t>{'Z', 'G', 'P', 'O', 3, 1, 1, 0, 0x80, 0, 0, 0, 0, 0, 0, 0,
                                                 0,   0,   0,   0,   0, 0, 0, 0, 0,    0, 0, 0, 0, 0, 0, 0});
  ASSERT_FALSE(pad->rumbles.empty());

  f.active = false;
  EXPECT_TRUE(f.poll().empty());
  EXPECT_EQ(f.lost, 1);
  EXPECT_FALSE(f.gamepads->task);
  EXPECT_TRUE(f.gamepads->pads.empty());
  EXPECT_EQ(pad->rumbles.back(), (FakeRumble{0, 0}));
  const int polls = f.system->updates;
  f.active = true;
  f.clock.advance(1s);
  std::this_thread::sleep_for(20ms);
  f.queue.runPending();
  EXPECT_EQ(f.system->updates, polls) << "polling ended";
  EXPECT_EQ(f.lost, 1);
}

TEST(DesktopGamepads, ReleasedGamepadsEndTheirPolling) {
  testing::GamepadsFixture f;
  f.fake->attach(ControllerType::xbox);
  f.gamepads->start();
  f.poll();
  auto polls = f.system->updates;
  f.gamepads.reset();
  f.clock.advance(1s);
  std::this_thread::sleep_for(20ms);
  f.queue.runPending();
  EXPECT_EQ(f.system->updates, polls);
}

}  // namespace
}  // namespace zyl::player
