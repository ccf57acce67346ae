#pragma once
// The twelve inputs the streaming session view is built from, in the order
// its owner gives them: the root screens fill them from the presentation
// and the streaming settings each time either changes.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "stream-core/receiver/receiver_records.hpp"
#include "stream-ui/presentation/device_presentation.hpp"
#include "stream-ui/video_display.hpp"
#include "stream-ui/video_format.hpp"

namespace zyl::ui {

struct ZYLStreamingSessionInputs {
  std::string deviceName{};
  std::optional<ZYLVideoFormat> format{};
  std::shared_ptr<ZYLVideoDisplay> videoDisplay{};
  bool stretchVideo = false;
  std::optional<core::ZYLStreamStatistics> statistics{};
  bool performanceStatistics = false;
  bool hideConnectionWarnings = false;
  // Read nowhere: a picture in a picture has no meaning inside this view.
  bool pictureInPicture = false;
  std::function<void(core::ZYLRemoteTouchPhase, double, double)> sendTouch{};
  std::function<void()> stop{};
  // Present only while this device sends (the host role).
  std::optional<ZYLHostSettingsPresentation> hostSettings{};
  std::optional<core::UUID> windowsSignInSession{};
};

}  // namespace zyl::ui
