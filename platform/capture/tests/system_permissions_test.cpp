#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "platform/audio/synthetic_audio_system.hpp"
#include "platform/capture/system_permissions.hpp"
#include "platform/capture/tests/xvfb_test_display.hpp"

namespace zyl::platform {
namespace {

// The answers come from a check on another thread: ask until they change.
template <class Predicate>
bool eventually(Predicate predicate) {
  for (int i = 0; i < 100; ++i) {
    if (predicate()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  return false;
}

TEST(SystemPermissionsTest, TheTestDisplayAndAMicrophoneAllowEverything) {
  const test::XvfbTestDisplay display;
  auto audio = std::make_shared<SyntheticAudioSystem>();
  const auto permissions = makeSystemPermissions(audio);
  // Nothing is known before the first check ends.
  EXPECT_FALSE(permissions->microphoneAuthorized());
  audio->setMicrophones({{"mic-1", "USB Mic"}});
  // Xvfb has XTEST.
  EXPECT_TRUE(eventually([&] {
    return permissions->screenCapturePreflight() && permissions->accessibilityTrusted() &&
           permissions->microphoneAuthorized();
  }));
}

}  // namespace
}  // namespace zyl::platform
