/*
 * Builds dashboard records with fixed contents for tests. The constructor fills record_, and each
 * chained method then overwrites one member of it and returns the same fixture. The methods touch
 * different members, so their order does not matter, and repeating one replaces its earlier value.
 */
#include "stream-ui/presentation/tests/support/presentation_fixture.hpp"

#include <utility>

namespace zyl::ui::test {

// The arguments go by position, and neighbours often share a type, so two swapped flags would
// still compile. The host settings texts are literals: withHostConfiguration() does not change
// them.
PresentationFixture::PresentationFixture()
    : record_("Test Phone", "Network unavailable", "1.4.0", "AB23", true, ZYLReceiverState::ready, {}, std::nullopt,
              false, std::nullopt, ZYLHostSettingsPresentation("720p \u00B7 30 FPS", "Device audio", "Balanced"),
              false, false, std::nullopt, std::nullopt,
              ZYLMobileCapabilities(false, true, false, false, false, false, false, false, true, false,
                                    {ZYLResolution::p360, ZYLResolution::p480, ZYLResolution::p720,
                                     ZYLResolution::p1080},
                                    60, "Not available on this device"),
              {}, {},
              ZYLDiagnosticPresentation("Not checked", "Not checked", "No active stream",
                                        "Runtime information unavailable", "No controller report"),
              {}, std::nullopt, std::nullopt, std::nullopt, false, "directTouch", false, std::nullopt,
              "Disconnected", {}, ZYLStreamingSettingsDraft(), ZYLHostConfiguration()) {}

// withTrustedDevices() repeats the ids desk-1 and mac-2, so those two can be matched across both
// lists; linux-3 is not among the trusted.
std::vector<ZYLDevicePresentation> PresentationFixture::sampleDevices() {
  return {
      ZYLDevicePresentation("desk-1", "Studio PC", "192.168.1.20", ZYLDevicePlatform::windows,
                            ZYLDeviceState::online, true, true),
      ZYLDevicePresentation("mac-2", "Office Mac", "192.168.1.21", ZYLDevicePlatform::macOS, ZYLDeviceState::busy,
                            false, false),
      ZYLDevicePresentation("linux-3", "Lab Box", "192.168.1.22", ZYLDevicePlatform::linux,
                            ZYLDeviceState::offline, false, true),
  };
}

core::ZYLStreamStatistics PresentationFixture::sampleStatistics() {
  // Filled by position, so the values must follow the order of the statistics' fields.
  return {59.8, 60, 12.5, 0.2, 3, 1, 2, 4, 960, 0, -4.5};
}

PresentationFixture& PresentationFixture::withDevices() {
  record_.devices = sampleDevices();
  return *this;
}

PresentationFixture& PresentationFixture::withTrustedDevices() {
  // The id and name must agree with the third entry below, the only one that carries a local trust
  // record.
  core::ZYLLocalTrustRecord android;
  android.id = "phone-7";
  android.name = "Pixel";
  android.platform = "android";
  android.localRole = core::ZYLLocalRole::player;
  android.autoJoin = true;
  record_.trustedDevices = {
      ZYLTrustedDevicePresentation("desk-1", "Studio PC", "Today"),
      ZYLTrustedDevicePresentation("mac-2", "Office Mac", "Yesterday"),
      ZYLTrustedDevicePresentation("phone-7", "Pixel", "Today", android),
  };
  return *this;
}

PresentationFixture& PresentationFixture::withNotice(ZYLConnectionNoticeKind kind, std::string id) {
  // Title and text are the same for every kind; only the kind and the id vary.
  record_.connectionNotice = ZYLConnectionNotice(std::move(id), kind, "Connecting", "Connecting to Studio PC…");
  return *this;
}

PresentationFixture& PresentationFixture::withSettings(const ZYLStreamingSettingsDraft& settings) {
  record_.streamingSettings = settings;
  return *this;
}

PresentationFixture& PresentationFixture::withHostConfiguration(const ZYLHostConfiguration& configuration) {
  record_.hostConfiguration = configuration;
  return *this;
}

PresentationFixture& PresentationFixture::selecting(std::string deviceID) {
  // The id is not checked against the devices, so a selection that should exist also needs
  // withDevices().
  record_.selectedDeviceID = std::move(deviceID);
  return *this;
}

}  // namespace zyl::ui::test
