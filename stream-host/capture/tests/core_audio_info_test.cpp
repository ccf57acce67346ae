/*
 * Checks how output devices are listed, how transports are named, and how an output is muted and
 * later put back. Muting returns a snapshot of the device and its earlier switch, which the caller
 * passes to the restoring call; no snapshot means there is nothing to restore. The first tests
 * shape single device records in a synthetic system, and the fixture at the end repeats the
 * listing and muting against the sinks of a PulseAudio test server.
 */
#include "stream-host/capture/core_audio_info.hpp"

#include <gtest/gtest.h>

#include "platform/audio/pulse_audio_system.hpp"
#include "platform/audio/synthetic_audio_system.hpp"
#include "platform/audio/tests/pulse_test_server.hpp"

namespace zyl::host {
namespace {

using platform::AudioDeviceRecord;
using platform::AudioTransport;
using platform::SyntheticAudioSystem;

// The uid follows from the id, so device 2 gets "uid-2". Zero channels describe a device without
// outputs, which the listing leaves out.
SyntheticAudioSystem::Device device(std::uint32_t id, std::string name, int channels = 2) {
  SyntheticAudioSystem::Device d;
  d.record = {id, "uid-" + std::to_string(id), std::move(name), channels, 48'000.0, AudioTransport::usb};
  return d;
}

std::vector<std::string> names(const std::vector<CoreAudioInfo::OutputDevice>& devices) {
  std::vector<std::string> result;
  for (const auto& d : devices) result.push_back(d.name);
  return result;
}

TEST(CoreAudioInfo, TheDefaultDeviceComesFirstThenNamesIgnoringCase) {
  SyntheticAudioSystem system;
  system.addDevice(device(1, "bravo"));
  system.addDevice(device(2, "Zulu"));
  system.addDevice(device(3, "Alpha"));
  system.addDevice(device(4, "Microphone", 0));  // input only
  system.setDefaultOutput(2);
  const auto devices = CoreAudioInfo::outputDevices(system);
  // Zulu sorts last by name but leads as the default device; the other two follow by name. The
  // microphone has no output channels and is missing.
  EXPECT_EQ(names(devices), (std::vector<std::string>{"Zulu", "Alpha", "bravo"}));
  EXPECT_TRUE(devices[0].isDefault);
  EXPECT_FALSE(devices[1].isDefault);
  EXPECT_EQ(devices[0], (CoreAudioInfo::OutputDevice{2, "uid-2", "Zulu", true, 2, 48'000.0, "USB"}));
}

TEST(CoreAudioInfo, UnreadableFieldsLeaveTheDeviceOutOrShowAsUnknown) {
  SyntheticAudioSystem system;
  // Name, uid and channel count are required: a device lacking one of them is dropped. Sample rate
  // and transport are not, and fall back to 0.0 and "Unknown", so of the four devices one remains.
  auto noName = device(1, "x");
  noName.record.name.reset();
  auto noUID = device(2, "y");
  noUID.record.uid.reset();
  auto noConfiguration = device(3, "z");
  noConfiguration.record.outputChannels.reset();
  auto vague = device(4, "Vague");
  vague.record.nominalSampleRate.reset();
  vague.record.transport.reset();
  for (auto d : {noName, noUID, noConfiguration, vague}) system.addDevice(d);
  const auto devices = CoreAudioInfo::outputDevices(system);
  ASSERT_EQ(names(devices), (std::vector<std::string>{"Vague"}));
  EXPECT_EQ(devices[0].sampleRate, 0.0);
  EXPECT_EQ(devices[0].transport, "Unknown");
  EXPECT_FALSE(devices[0].isDefault);

  // A device list that cannot be read gives an empty result, not an exception.
  system.setDeviceListReadable(false);
  EXPECT_TRUE(CoreAudioInfo::outputDevices(system).empty());
}

TEST(CoreAudioInfo, TransportNames) {
  // A transport that could not be read and one that is merely unlisted are kept apart: the first
  // is "Unknown", the second, `other`, is "PulseAudio".
  const std::pair<std::optional<AudioTransport>, std::string> cases[] = {
      {std::nullopt, "Unknown"},           {AudioTransport::aggregate, "Aggregate"},
      {AudioTransport::hdmi, "HDMI"},      {AudioTransport::usb, "USB"},
      {AudioTransport::virtualDevice, "Virtual"}, {AudioTransport::builtIn, "Built-in"},
      {AudioTransport::airPlay, "AirPlay"}, {AudioTransport::bluetooth, "Bluetooth"},
      {AudioTransport::other, "PulseAudio"},
  };
  for (const auto& [transport, name] : cases) EXPECT_EQ(CoreAudioInfo::transportName(transport), name);
}

TEST(CoreAudioInfo, MutingRemembersTheSwitchAsItWas) {
  SyntheticAudioSystem system;
  auto quiet = device(1, "Already muted");
  quiet.muted = 1;
  auto fixedSwitch = device(2, "Fixed");
  fixedSwitch.muteSettable = false;
  auto noSwitch = device(3, "None");
  noSwitch.hasMute = false;
  for (auto d : {quiet, fixedSwitch, noSwitch, device(4, "Default")}) system.addDevice(d);

  const auto already = CoreAudioInfo::muteOutput(1, system);
  // The snapshot pairs the device id with the switch before muting. Device 1 was already at 1, so
  // restoring writes 1 and it stays muted; restoring is not the same as unmuting.
  EXPECT_EQ(already, (CoreAudioInfo::OutputMuteSnapshot{1, 1}));
  CoreAudioInfo::restoreOutputMute(*already, system);
  EXPECT_EQ(system.muteState(1), 1u);

  // A switch that cannot be set and a missing switch both give no snapshot, and the fixed one
  // keeps its value of 0.
  EXPECT_EQ(CoreAudioInfo::muteOutput(2, system), std::nullopt);
  EXPECT_EQ(system.muteState(2), 0u);
  EXPECT_EQ(CoreAudioInfo::muteOutput(3, system), std::nullopt);

  // Without an id there is nothing to mute until a default exists.
  EXPECT_EQ(CoreAudioInfo::muteOutput(std::nullopt, system), std::nullopt);
  system.setDefaultOutput(4);
  const auto snapshot = CoreAudioInfo::muteOutput(std::nullopt, system);
  // The snapshot names device 4, which the missing id was resolved to, so restoring does not have
  // to ask for the default output again.
  EXPECT_EQ(snapshot, (CoreAudioInfo::OutputMuteSnapshot{4, 0}));
  EXPECT_EQ(system.muteState(4), 1u);
  CoreAudioInfo::restoreOutputMute(*snapshot, system);
  EXPECT_EQ(system.muteState(4), 0u);
}

class CoreAudioInfoOnPulseAudio : public ::testing::Test {
 protected:
  // Declared before the audio system, so the server is up before the system is made and is torn
  // down after it.
  test::PulseTestServer server_;
  std::shared_ptr<platform::AudioSystem> system_ = platform::makePulseAudioSystem();
};

TEST_F(CoreAudioInfoOnPulseAudio, ListsTheServersSinksInOrder) {
  const auto devices = CoreAudioInfo::outputDevices(*system_);
  // Zeta is first as the default. "alpha" ahead of "Beta" shows that case is ignored, since a
  // plain byte comparison puts capitals first.
  EXPECT_EQ(names(devices), (std::vector<std::string>{"Zeta", "alpha", "Beta", "Mute", "Quiet", "Tap"}));
  ASSERT_FALSE(devices.empty());
  EXPECT_EQ(devices[0].uid, "zyl_zeta");
  EXPECT_TRUE(devices[0].isDefault);
  EXPECT_EQ(devices[0].transport, "USB");
  EXPECT_EQ(devices[1].channelCount, 6);
  EXPECT_EQ(devices[1].transport, "Virtual");
}

TEST_F(CoreAudioInfoOnPulseAudio, MutingAnAlreadyMutedSinkRestoresItMuted) {
  const auto devices = CoreAudioInfo::outputDevices(*system_);
  // Sinks are looked up by uid because the server hands out their numeric ids.
  const auto quiet = std::find_if(devices.begin(), devices.end(), [](const auto& d) { return d.uid == "zyl_quiet"; });
  ASSERT_NE(quiet, devices.end());
  // The switch is set directly on the system, so the starting state does not depend on the muting
  // code being tested.
  ASSERT_TRUE(system_->setOutputMute(quiet->id, 1));
  const auto snapshot = CoreAudioInfo::muteOutput(quiet->id, *system_);
  EXPECT_EQ(snapshot, (CoreAudioInfo::OutputMuteSnapshot{quiet->id, 1}));
  CoreAudioInfo::restoreOutputMute(*snapshot, *system_);
  EXPECT_EQ(system_->outputMute(quiet->id), 1u);

  // The opposite start: from 0 the sink must go to 1 while muted and back to 0 afterwards.
  ASSERT_TRUE(system_->setOutputMute(quiet->id, 0));
  const auto unmuted = CoreAudioInfo::muteOutput(quiet->id, *system_);
  EXPECT_EQ(unmuted, (CoreAudioInfo::OutputMuteSnapshot{quiet->id, 0}));
  EXPECT_EQ(system_->outputMute(quiet->id), 1u);
  CoreAudioInfo::restoreOutputMute(*unmuted, *system_);
  EXPECT_EQ(system_->outputMute(quiet->id), 0u);
}

}  // namespace
}  // namespace zyl::host
