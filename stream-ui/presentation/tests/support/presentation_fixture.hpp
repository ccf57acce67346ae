#pragma once
// Presentation records for the client's tests: a fixed starting record (a
// named device, version "1.4.0", English texts written out, so the record
// never depends on the machine or the language) with a few devices, trusted
// devices, a notice and settings added on request.
#include <string>
#include <vector>

#include "stream-ui/presentation/dashboard_presentation.hpp"

namespace zyl::ui::test {

class PresentationFixture {
 public:
  PresentationFixture();

  // Three devices: a Windows desktop online with Steam and gamepad, a
  // macOS one busy, a Linux one offline.
  PresentationFixture& withDevices();
  // Two trusted devices trusted by fingerprint and an Android host paired
  // over the local protocol.
  PresentationFixture& withTrustedDevices();
  PresentationFixture& withNotice(ZYLConnectionNoticeKind kind, std::string id = "notice-1");
  PresentationFixture& withSettings(const ZYLStreamingSettingsDraft& settings);
  PresentationFixture& withHostConfiguration(const ZYLHostConfiguration& configuration);
  PresentationFixture& selecting(std::string deviceID);

  // A copy, so a chain on a temporary fixture never leaves a reference to
  // a fixture that is gone.
  ZYLDashboardPresentation record() const { return record_; }
  operator ZYLDashboardPresentation() const { return record_; }  // NOLINT: a fixture is its record

  // The devices withDevices() adds, in their order.
  static std::vector<ZYLDevicePresentation> sampleDevices();
  // An 1080p HEVC stream's statistics, all finite.
  static core::ZYLStreamStatistics sampleStatistics();

 private:
  ZYLDashboardPresentation record_;
};

}  // namespace zyl::ui::test
