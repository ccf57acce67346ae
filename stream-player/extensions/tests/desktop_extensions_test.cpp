// The desktop extensions against a host that answers every frame: the
// state rules, capture and its ways out, feedback, and the batched input
// path, all on the test clock.
#include "stream-player/extensions/desktop_extensions.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.hpp"
#include "platform/gamepad/fake_gamepad.hpp"
#include "platform/main_queue.hpp"
#include "platform/main_task.hpp"
#include "stream-player/extensions/tests/support/answering_host.hpp"
#include "stream-player/extensions/tests/support/outcome.hpp"

namespace zyl::player {
namespace {

using namespace std::chrono_literals;
using platform::Json;
using platform::gamepad::ControllerType;
using platform::gamepad::FakeGamepadSystem;
using platform::gamepad::FakeRumble;

const std::string kHostKey(64, 'a');
const std::string kSource = "gen-1";

Json key(int code) { return Json{{"kind", "key"}, {"code", code}, {"down", true}}; }

platform::MainTask<> observe(platform::MainTask<> task, std::shared_ptr<std::string> outcome) {
  try {
    co_await task;
    *outcome = "ok";
  } catch (...) {
    const auto error = std::current_exception();
    *outcome = test::outcomeOf([&] { std::rethrow_exception(error); });
  }
}

class Extensions : public ::testing::Test {
 protected:
  Extensions() {
    settings.target.computer.address = "127.0.0.1";
    settings.target.fingerprint = kHostKey;
    settings.target.localID = "player-1";
    settings.target.internetAuthority = [] {};
    settings.port = 48302;
    settings.session = std::string(32, 'b');
    settings.generation = std::string(32, 'c');
    settings.source = kSource;
    settings.scopes = 4;
    settings.inputDevices = 7;
  }

  std::shared_ptr<DesktopExtensions> make() {
    auto opener = [host = host, channels = channels](const DesktopTarget& target, std::uint16_t,
                                                    const ExtensionChannel::Names& names,
                                                    std::shared_ptr<smart::ZYLSmartSession>) {
      auto channel = ExtensionChannel::over(host, target, names);
      std::lock_guard guard(channels->lock);
      channels->opened.push_back(channel);
      return channel;
    };
    auto made = DesktopExtensions::make(settings, opener, pads, [] { return true; });
    made->changed = [count = changes] { ++*count; };
    return made;
  }
  // Started with a frame just shown.
  std::shared_ptr<DesktopExtensions> started() {
    auto made = make();
    made->markFrame(clock.now());
    EXPECT_EQ(run(made->start()), "ok");
    return made;
  }
  std::shared_ptr<DesktopExtensions> captured() {
    auto made = started();
    EXPECT_EQ(run(made->capture()), "ok");
    EXPECT_TRUE(made->isCaptured());
    return made;
  }
  // Runs the task to its end.
  std::string run(platform::MainTask<> task) {
    auto outcome = watch(std::move(task));
    const auto limit = std::chrono::steady_clock::now() + 30s;
    do {
      settle();
    } while (*outcome == "pending" && std::chrono::steady_clock::now() < limit);
    return *outcome;
  }
  std::shared_ptr<std::string> watch(platform::MainTask<> task) {
    auto outcome = std::make_shared<std::string>("pending");
    observers.push_back(observe(std::move(task), outcome));
    return outcome;
  }
  // Runs the main queue until it stayed idle a while with no exchange
  // under way (a held reply aside), however slow the machine.
  bool exchanging() const {
    if (host->holding()) return false;
    std::lock_guard guard(channels->lock);
    for (const auto& weak : channels->opened)
      if (auto channel = weak.lock(); channel && channel->pending() > 0) return true;
    return false;
  }
  void settle() {
    for (int quiet = 0; quiet < 20;) {
      if (queue.runPending() == 0 && !exchanging()) {
        ++quiet;
        std::this_thread::sleep_for(1ms);
      } else {
        quiet = 0;
      }
    }
  }
  void advance(platform::Nanoseconds by) {
    clock.advance(by);
    settle();
  }

  platform::ScopedTestClock clock;
  platform::TestMainQueue queue;
  DesktopExtensions::Settings settings;
  std::shared_ptr<test::AnsweringHost> host = std::make_shared<test::AnsweringHost>(kHostKey, kSource);
  std::shared_ptr<FakeGamepadSystem> pads = std::make_shared<FakeGamepadSystem>();
  std::shared_ptr<int> changes = std::make_shared<int>(0);
  struct Channels {
    std::mutex lock;
    std::vector<std::weak_ptr<ExtensionChannel>> opened;
  };
  std::shared_ptr<Channels> channels = std::make_shared<Channels>();
  std::vector<platform::MainTask<>> observers;
};

TEST_F(Extensions, StartBindsPollsStateAndKeepsPolling) {
  auto extensions = started();
  ASSERT_TRUE(extensions->control);
  EXPECT_TRUE(extensions->isReady());
  EXPECT_EQ(host->requests().size(), 2U);  // binding and the first state
  advance(500ms);
  EXPECT_EQ(host->requests().size(), 3U);
  EXPECT_EQ(host->requests().back().object, (Json{{"op", "state"}}));
}

TEST_F(Extensions, ReadyNeedsTheHostAndAFrameWithinTwoSeconds) {
  struct Case {
    const char* name;
    Json reply;
    std::optional<platform::Nanoseconds> frameAge;
    bool ready;
  };
  const std::vector<Case> cases{
      {"no ready member", Json::object(), 0ns, false},
      {"ready not a bool", Json{{"ready", "true"}}, 0ns, false},
      {"ready without a frame", Json{{"ready", true}}, std::nullopt, false},
      {"a frame exactly 2 s old", Json{{"ready", true}}, 2s, true},
      {"2 s and a tick", Json{{"ready", true}}, 2s + 1ns, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto extensions = make();
    if (c.frameAge) extensions->markFrame(clock.now() - *c.frameAge);
    extensions->apply(c.reply);
    EXPECT_EQ(extensions->isReady(), c.ready);
  }
}

TEST_F(Extensions, TheFirstFrameMakesAReadyHostReady) {
  auto extensions = make();
  extensions->apply(Json{{"ready", true}});
  EXPECT_FALSE(extensions->isReady());
  extensions->markFrame(clock.now());
  EXPECT_TRUE(extensions->isReady());
  EXPECT_EQ(*changes, 1);
}

TEST_F(Extensions, BlockedFollowsTheHostAndTheSignInConfirmation) {
  struct Case {
    const char* name;
    bool signIn;
    Json reply;
    bool blocked;
  };
  const std::vector<Case> cases{
      {"host blocked", false, Json{{"blocked", true}}, true},
      {"nothing said", false, Json::object(), false},
      {"sign-in without confirmation", true, Json{{"blocked", false}}, true},
      {"sign-in confirmed as text", true, Json{{"showWindowsSignIn", "true"}}, true},
      {"sign-in confirmed", true, Json{{"showWindowsSignIn", true}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings.windowsSignIn = c.signIn;
    auto extensions = make();
    extensions->apply(c.reply);
    EXPECT_EQ(extensions->isBlocked(), c.blocked);
  }
}

TEST_F(Extensions, InputDisabledReleasesOnlyFromTheCapturedEpochOn) {
  struct Case {
    const char* name;
    Json reply;
    bool stillCaptured;
  };
  const std::vector<Case> cases{
      {"an older epoch", Json{{"ready", true}, {"ownerEpoch", "4"}, {"inputEnabled", false}}, true},
      {"the captured epoch", Json{{"ready", true}, {"ownerEpoch", "5"}, {"inputEnabled", false}}, false},
      {"no epoch", Json{{"ready", true}, {"inputEnabled", false}}, true},
      {"input enabled", Json{{"ready", true}, {"ownerEpoch", "6"}, {"inputEnabled", true}}, true},
      {"host not ready", Json{{"ready", false}, {"ownerEpoch", "5"}}, false},
      {"host blocked", Json{{"ready", true}, {"blocked", true}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host = std::make_shared<test::AnsweringHost>(kHostKey, kSource);
    auto extensions = captured();
    EXPECT_EQ(extensions->capturedEpoch, 5U);
    extensions->apply(c.reply);
    settle();
    EXPECT_EQ(extensions->isCaptured(), c.stillCaptured);
    const auto actions = host->actions();
    EXPECT_EQ(!actions.empty() && actions.back() == "release", !c.stillCaptured);
  }
}

TEST_F(Extensions, ASecondCaptureWhileTheFirstRunsSendsNothing) {
  auto extensions = started();
  host->hold("capture");
  auto first = watch(extensions->capture());
  auto second = watch(extensions->capture());
  settle();
  EXPECT_EQ(*first, "pending");
  EXPECT_EQ(*second, "ok");
  host->letGo();
  settle();
  EXPECT_EQ(*first, "ok");
  EXPECT_TRUE(extensions->isCaptured());
  EXPECT_EQ(host->actions(), (std::vector<std::string>{"binding", "capture"}));
}

TEST_F(Extensions, CaptureWaitsForAQueuedReleaseAndYieldsToANewerOne) {
  struct Case {
    const char* name;
    bool releaseDuringWait;
    std::vector<std::string> actions;
    bool captured;
  };
  const std::vector<Case> cases{
      {"the release goes first", false, {"binding", "capture", "release", "capture"}, true},
      {"released while waiting", true, {"binding", "capture", "release", "release"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host = std::make_shared<test::AnsweringHost>(kHostKey, kSource);
    auto extensions = captured();
    host->hold("release");
    extensions->release();
    auto outcome = watch(extensions->capture());
    settle();
    EXPECT_EQ(*outcome, "pending");
    if (c.releaseDuringWait) extensions->release();
    host->letGo();
    settle();
    EXPECT_EQ(*outcome, "ok");
    EXPECT_EQ(host->actions(), c.actions);
    EXPECT_EQ(extensions->isCaptured(), c.captured);
  }
}

TEST_F(Extensions, CaptureRepliesDecideTheOutcome) {
  struct Case {
    const char* name;
    Json reply;
    std::string outcome;
    bool captured;
    bool channel;
  };
  const std::vector<Case> cases{
      {"an epoch", Json{{"ownerEpoch", "9"}}, "ok", true, true},
      {"no epoch", Json::object(), "ok", false, true},
      {"rejected", Json{{"status", "rejected"}, {"code", "busy"}}, "rejected busy", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host = std::make_shared<test::AnsweringHost>(kHostKey, kSource);
    host->setCapture(c.reply);
    auto extensions = started();
    EXPECT_EQ(run(extensions->capture()), c.outcome);
    EXPECT_EQ(extensions->isCaptured(), c.captured);
    EXPECT_EQ(extensions->control != nullptr, c.channel);
  }
}

TEST_F(Extensions, CaptureNeedsTheScopeAReadyUnblockedUnpausedSession) {
  struct Case {
    const char* name;
    std::uint16_t scopes;
    Json state;
    bool paused;
  };
  const std::vector<Case> cases{
      {"no input scope", 2, Json{{"ready", true}}, false},
      {"not ready", 4, Json::object(), false},
      {"blocked", 4, Json{{"ready", true}, {"blocked", true}}, false},
      {"paused", 4, Json{{"ready", true}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings.scopes = c.scopes;
    host = std::make_shared<test::AnsweringHost>(kHostKey, kSource);
    host->setState(c.state);
    auto extensions = started();
    if (c.paused) extensions->setPaused(true);
    EXPECT_EQ(run(extensions->capture()), "unavailable");
    EXPECT_FALSE(extensions->isCaptured());
  }
}

TEST_F(Extensions, FeedbackReachesThePadsUntilTheFirstBadEntry) {
  std::vector<std::uint8_t> rumble(32, 0);
  rumble[0] = 'Z', rumble[1] = 'G', rumble[2] = 'P', rumble[3] = 'O', rumble[4] = 3, rumble[5] = 1, rumble[6] = 1;
  rumble[8] = 0xff, rumble[9] = 0xff;
  std::string good;
  for (const auto byte : rumble) {
    static const char* digits = "0123456789ABCDEF";
    good += digits[byte >> 4];
    good += digits[byte & 15];
  }
  auto badHex = good;
  badHex[7] = 'g';
  struct Case {
    const char* name;
    Json list;
    std::size_t rumbles;
  };
  const std::vector<Case> cases{
      {"one entry", Json{good}, 1},
      {"twenty entries", Json(std::vector<std::string>(20, good)), 20},
      {"twenty-one entries", Json(std::vector<std::string>(21, good)), 0},
      {"bad hex in the second", Json{good, badHex, good}, 1},
      {"a short entry is skipped", Json{"abcd", good}, 1},
      {"not a list", Json(good), 0},
  };
  settings.gamepadAvailable = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pads = std::make_shared<FakeGamepadSystem>();
    auto pad = pads->attach(ControllerType::xbox);
    host = std::make_shared<test::AnsweringHost>(kHostKey, kSource);
    auto extensions = captured();
    settle();
    ASSERT_EQ(extensions->gamepads()->pads.size(), 1U);
    extensions->apply(Json{{"ready", true}, {"feedback", c.list}});
    EXPECT_EQ(pad->rumbles.size(), c.rumbles);
  }
}

TEST_F(Extensions, GamepadTargetsChangeOnlyWhenTheirValueDoes) {
  auto extensions = make();
  extensions->apply(Json{{"gamepadTargets", {{"1", {{"type", "xbox"}}}}}});
  EXPECT_EQ(*changes, 1);
  extensions->apply(Json{{"gamepadTargets", {{"1", {{"type", "xbox"}}}}}});
  EXPECT_EQ(*changes, 1);
  extensions->apply(Json{{"gamepadTargets", "not an object"}});
  EXPECT_EQ(*changes, 1);
  extensions->apply(Json{{"gamepadTargets", {{"1", {{"type", "dualSense"}}}}}});
  EXPECT_EQ(*changes, 2);
  EXPECT_EQ((*extensions->gamepadTargets.current())["1"]["type"], "dualSense");
}

TEST_F(Extensions, CloseEndsEverythingWithoutARelease) {
  auto extensions = captured();
  extensions->close();
  extensions->close();
  settle();
  EXPECT_TRUE(host->closed());
  EXPECT_FALSE(extensions->isCaptured());
  EXPECT_FALSE(extensions->isReady());
  EXPECT_EQ(run(extensions->capture()), "unavailable");
  extensions->input(key(30));
  EXPECT_TRUE(extensions->events.empty());
  EXPECT_FALSE(extensions->inputTask);
  EXPECT_EQ(host->actions(), (std::vector<std::string>{"binding", "capture"}));
}

TEST_F(Extensions, ADeadChannelFailsTheExtensionsAtTheNextPoll) {
  auto extensions = captured();
  host->close();
  advance(500ms);
  EXPECT_FALSE(extensions->control);
  EXPECT_FALSE(extensions->isReady());
  EXPECT_FALSE(extensions->isCaptured());
}

TEST_F(Extensions, PauseAndResumeReachTheHostInOrder) {
  auto extensions = captured();
  extensions->setPaused(true);
  extensions->setPaused(false);
  settle();
  EXPECT_FALSE(extensions->isCaptured());
  EXPECT_EQ(host->actions(), (std::vector<std::string>{"binding", "capture", "pause", "resume"}));
  for (const auto& request : host->requests()) {
    if (request.object.value("op", "") == "pause") {
      EXPECT_EQ(request.object["actionId"].get<std::string>().size(), 32U);
    }
  }
}

// Batching.

TEST_F(Extensions, NeighbouringMotionMerges) {
  struct Case {
    const char* name;
    std::vector<Json> records;
    std::vector<Json> queued;
  };
  const std::vector<Case> cases{
      {"relative sums",
       {{{"kind", "relative"}, {"x", 3}, {"y", -2}}, {{"kind", "relative"}, {"x", 5}, {"y", 1}, {"t", 1}}},
       {{{"kind", "relative"}, {"x", 8}, {"y", -1}, {"t", 1}}}},
      {"clamped", {{{"kind", "relative"}, {"x", 30000}}, {{"kind", "relative"}, {"x", 5000}}},
       {{{"kind", "relative"}, {"x", 32767}, {"y", 0}}}},
      {"clamped below", {{{"kind", "relative"}, {"y", -30000}}, {{"kind", "relative"}, {"y", -5000}}},
       {{{"kind", "relative"}, {"x", 0}, {"y", -32768}}}},
      {"a non-integer counts 0", {{{"kind", "relative"}, {"x", 1.5}}, {{"kind", "relative"}, {"x", 2}}},
       {{{"kind", "relative"}, {"x", 2}, {"y", 0}}}},
      {"absolute replaces", {{{"kind", "absolute"}, {"x", 1}}, {{"kind", "absolute"}, {"x", 2}}},
       {{{"kind", "absolute"}, {"x", 2}}}},
      {"relative then absolute", {{{"kind", "relative"}, {"x", 1}}, {{"kind", "absolute"}, {"x", 2}}},
       {{{"kind", "relative"}, {"x", 1}}, {{"kind", "absolute"}, {"x", 2}}}},
      {"a button between",
       {{{"kind", "relative"}, {"x", 1}}, {{"kind", "button"}}, {{"kind", "relative"}, {"x", 1}}},
       {{{"kind", "relative"}, {"x", 1}}, {{"kind", "button"}}, {{"kind", "relative"}, {"x", 1}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host = std::make_shared<test::AnsweringHost>(kHostKey, kSource);
    auto extensions = captured();
    for (const auto& record : c.records) extensions->input(record);
    EXPECT_EQ(extensions->events, c.queued);
  }
}

TEST_F(Extensions, OnlyGrantedDevicesAndSignInKeysAreQueued) {
  struct Case {
    const char* name;
    int devices;
    bool signIn;
    std::vector<std::string> queued;
  };
  const std::vector<Case> cases{
      {"pointer only", 1, false, {"relative", "button"}},
      {"keyboard and pointer", 3, false, {"key", "text", "relative", "button"}},
      {"everything", 7, false, {"key", "text", "relative", "gamepad", "button"}},
      {"sign-in keeps keys", 7, true, {"key"}},
  };
  const std::vector<Json> records{key(1),
                                  {{"kind", "text"}, {"text", "a"}},
                                  {{"kind", "relative"}, {"x", 1}},
                                  {{"kind", "gamepad"}},
                                  {{"kind", "touch"}},
                                  {{"x", 1}},
                                  {{"kind", "button"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings.inputDevices = c.devices;
    settings.windowsSignIn = c.signIn;
    host = std::make_shared<test::AnsweringHost>(kHostKey, kSource);
    if (c.signIn) host->setState(Json{{"ready", true}, {"showWindowsSignIn", true}});
    auto extensions = captured();
    for (const auto& record : records) extensions->input(record);
    std::vector<std::string> kinds;
    for (const auto& record : extensions->events) kinds.push_back(record["kind"]);
    EXPECT_EQ(kinds, c.queued);
  }
}

TEST_F(Extensions, MoreThan256QueuedRecordsFailTheExtensions) {
  auto extensions = captured();
  for (int i = 0; i < 255; ++i) extensions->input(key(i));
  extensions->input(Json{{"kind", "absolute"}, {"x", 1}});
  extensions->input(Json{{"kind", "absolute"}, {"x", 2}});  // replaces: still 256
  EXPECT_EQ(extensions->events.size(), 256U);
  EXPECT_TRUE(extensions->control);
  extensions->input(key(1));
  EXPECT_FALSE(extensions->control);
  EXPECT_TRUE(extensions->events.empty());
  EXPECT_FALSE(extensions->isCaptured());
  EXPECT_FALSE(extensions->isReady());
  settle();
  EXPECT_TRUE(host->batches().empty());
}

TEST_F(Extensions, AStalePictureReleasesInsteadOfSending) {
  auto extensions = captured();
  clock.advance(2500ms);
  extensions->input(key(30));  // before the heartbeat's poll runs
  EXPECT_FALSE(extensions->isCaptured());
  EXPECT_TRUE(extensions->events.empty());
  settle();
  EXPECT_EQ(host->actions(), (std::vector<std::string>{"binding", "capture", "release"}));
}

// The test clock stands still in every case, so nothing may wait on a timer.
TEST_F(Extensions, InputGoesAtOnceAndBatchesOnlyWhatArrivesDuringAnExchange) {
  struct Case {
    const char* name;
    int first;   // keys given before the main queue runs
    int during;  // keys given while the first exchange is under way
    std::vector<std::size_t> batches;
  };
  const std::vector<Case> cases{
      {"a lone key goes at once", 1, 0, {1}},
      {"keys of one turn go together", 5, 0, {5}},
      {"forty go as thirty-two, then eight after its reply", 40, 0, {32, 8}},
      {"keys during an exchange wait for its reply", 1, 3, {1, 3}},
      {"forty during an exchange keep the bound", 1, 40, {1, 32, 8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host = std::make_shared<test::AnsweringHost>(kHostKey, kSource);
    auto extensions = captured();
    int code = 0;
    if (c.during > 0) host->hold("input");
    for (int i = 0; i < c.first; ++i) extensions->input(key(code++));
    settle();
    if (c.during > 0) {
      ASSERT_TRUE(host->holding());
      for (int i = 0; i < c.during; ++i) extensions->input(key(code++));
      settle();
      EXPECT_EQ(host->batches().size(), 1U);  // one exchange at a time
      host->letGo();
      settle();
    }
    std::vector<std::size_t> sizes;
    Json sent = Json::array();
    for (const auto& batch : host->batches()) {
      sizes.push_back(batch.size());
      for (const auto& record : batch) sent.push_back(record);
    }
    EXPECT_EQ(sizes, c.batches);
    Json given = Json::array();
    for (int i = 0; i < code; ++i) given.push_back(key(i));
    EXPECT_EQ(sent, given);  // in order, none lost
    const auto input = host->requests().back();
    EXPECT_EQ(input.kind, 3);
    EXPECT_EQ(input.object["op"], "input");
    EXPECT_EQ(input.object["ownerEpoch"], "5");
    EXPECT_FALSE(extensions->inputTask);  // the queue ran dry
  }
}

TEST_F(Extensions, AReleaseDuringABatchDiscardsTheRestQuietly) {
  auto extensions = captured();
  for (int i = 0; i < 5; ++i) extensions->input(key(i));
  host->hold("input");
  settle();
  ASSERT_TRUE(host->holding());
  for (int i = 5; i < 8; ++i) extensions->input(key(i));
  extensions->release();
  host->letGo();
  settle();
  EXPECT_TRUE(extensions->control);
  EXPECT_TRUE(extensions->isReady());
  ASSERT_EQ(host->batches().size(), 1U);
  EXPECT_EQ(host->batches()[0].size(), 5U);
  EXPECT_EQ(host->actions().back(), "release");
}

TEST_F(Extensions, AnEarlierPathsTaskLeavesTheNewerOneAlone) {
  auto extensions = captured();
  extensions->input(key(1));
  ASSERT_TRUE(extensions->inputTask);
  extensions->release();
  extensions->captured.publish(std::make_shared<const bool>(true));  // captured again at once
  extensions->input(key(2));
  host->hold("input");
  settle();  // the first task ends now, after the second started and sent
  EXPECT_TRUE(extensions->inputTask);
  host->letGo();
  settle();
  EXPECT_EQ(host->batches(), (std::vector<Json>{Json{key(2)}}));
}

TEST_F(Extensions, AFailedBatchFailsTheExtensions) {
  host->setInput(Json{{"status", "rejected"}, {"code", "denied"}});
  auto extensions = captured();
  extensions->input(key(1));
  settle();
  EXPECT_FALSE(extensions->control);
  EXPECT_FALSE(extensions->isCaptured());
  EXPECT_FALSE(extensions->isReady());
  EXPECT_FALSE(extensions->inputTask);
}

}  // namespace
}  // namespace zyl::player
