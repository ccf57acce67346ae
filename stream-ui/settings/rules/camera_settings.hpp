#pragma once
// The camera settings screen as a model: the capture controls of the
// draft's camera fields, the camera-sharing session's status with its stop
// button, and the page of computers approved to receive the camera, each
// revoked at once. Without a camera only the reason shows. Each control
// writes its own draft field and nothing else; applying is the streaming
// home's. No state of its own. Main thread only.
#include <functional>
#include <string>
#include <vector>

#include "stream-ui/presentation/mobile_capabilities.hpp"
#include "stream-ui/presentation/row_presentations.hpp"
#include "stream-ui/presentation/streaming_settings_draft.hpp"
#include "stream-ui/settings/rules/binding.hpp"
#include "stream-ui/settings/rules/page_model.hpp"

namespace zyl::ui {

struct ZYLCameraSettings {
  ZYLBinding<ZYLStreamingSettingsDraft> draft;
  ZYLMobileCapabilities capabilities;
  // As the coordinator publishes it; only exactly "Streaming" is a session.
  std::string status;
  std::vector<ZYLTrustedDevicePresentation> trustedDevices;
  std::function<void()> stop{};
  std::function<void(const ZYLTrustedDevicePresentation&)> revoke{};
  // Makes the trusted computers page (trustedComputersPage()).
  ZYLViewFactory trustedComputers{};

  ZYLSettingsPageModel page() const;
  ZYLSettingsPageModel trustedComputersPage() const;

  bool streaming() const { return status == "Streaming"; }
  // The whole megabits, truncated, and " Mbps".
  static std::string bitrateText(double megabits);
};

}  // namespace zyl::ui
