/*
 * Feeds a synthetic audio system with made-up microphones and checks the list built from it, both
 * when asked for directly and when loaded in the background. The direct call returns the sorted
 * list at once. The load hands its list to a callback through the main queue, so that test must
 * run the queue itself until the answer arrives.
 */
#include "stream-host/window/rules/microphone_catalog.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/audio/synthetic_audio_system.hpp"
#include "platform/main_queue.hpp"

namespace zyl::host {
namespace {

TEST(MicrophoneCatalog, SortsByNameIgnoringCaseAndKeepsTheDiscoveryOrderOfEqualNames) {
  platform::SyntheticAudioSystem system;
  system.setMicrophones({{"z", "Zed"},
                         {"b1", "Beta"},
                         {"a", "alpha"},
                         {"b2", "BETA"},
                         {"b3", "beta"},
                         {"dup1", "Desk"},
                         {"dup2", "Desk"}});
  // Plain byte order would put "alpha" after "Zed". The three spellings of beta compare equal, so
  // only a stable sort is sure to keep b1, b2, b3.
  const std::vector<MicrophoneOption> expected = {{"a", "alpha"}, {"b1", "Beta"}, {"b2", "BETA"}, {"b3", "beta"},
                                                  {"dup1", "Desk"}, {"dup2", "Desk"}, {"z", "Zed"}};
  EXPECT_EQ(MicrophoneCatalog::devices(system), expected);

  system.setMicrophones({});
  EXPECT_TRUE(MicrophoneCatalog::devices(system).empty());
}

TEST(MicrophoneCatalog, LoadingAsksAwayFromTheMainThreadAndAnswersOnIt) {
  platform::TestMainQueue mainQueue;
  auto system = std::make_shared<platform::SyntheticAudioSystem>();
  system->setMicrophones({{"b", "beta"}, {"a", "Alpha"}});
  std::optional<std::vector<MicrophoneOption>> loaded;
  bool onMainThread = false;
  MicrophoneCatalog::load(system, [&](std::vector<MicrophoneOption> options) {
    onMainThread = platform::MainQueue::isCurrent();
    loaded = std::move(options);
  });
  // Nothing may arrive before the queue is run, even if the list is already prepared.
  EXPECT_FALSE(loaded.has_value());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The deadline turns a lost answer into a failure instead of a hang.
  while (!loaded && std::chrono::steady_clock::now() < deadline) {
    mainQueue.runPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(loaded.has_value());
  EXPECT_TRUE(onMainThread);
  EXPECT_EQ(*loaded, (std::vector<MicrophoneOption>{{"a", "Alpha"}, {"b", "beta"}}));
}

}  // namespace
}  // namespace zyl::host
