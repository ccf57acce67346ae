#include "stream-host/window/rules/microphone_catalog.hpp"

#include <gtest/gtest.h>

#include "platform/audio/synthetic_audio_system.hpp"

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
  const std::vector<MicrophoneOption> expected = {{"a", "alpha"}, {"b1", "Beta"}, {"b2", "BETA"}, {"b3", "beta"},
                                                  {"dup1", "Desk"}, {"dup2", "Desk"}, {"z", "Zed"}};
  EXPECT_EQ(MicrophoneCatalog::devices(system), expected);

  system.setMicrophones({});
  EXPECT_TRUE(MicrophoneCatalog::devices(system).empty());
}

}  // namespace
}  // namespace zyl::host
