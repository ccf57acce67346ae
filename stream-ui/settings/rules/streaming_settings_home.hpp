#pragma once
// The streaming settings home as a model: the five category rows over the
// one shared draft, and the only place the draft is applied, reset to the
// defaults or discarded back to the settings last applied. It keeps its
// own applied copy, started from the one it is given; the draft has
// changes while it differs from that copy field by field. Apply is offered
// only for changes that pass the device support check. Hold it in a
// shared_ptr: the page's actions hold it weakly. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "stream-ui/presentation/mobile_capabilities.hpp"
#include "stream-ui/presentation/row_presentations.hpp"
#include "stream-ui/presentation/streaming_settings_draft.hpp"
#include "stream-ui/settings/rules/alert_model.hpp"
#include "stream-ui/settings/rules/binding.hpp"
#include "stream-ui/settings/rules/page_model.hpp"

namespace zyl::ui {

struct ZYLStreamingSettingsHomeInputs {
  ZYLBinding<ZYLStreamingSettingsDraft> draft{};
  ZYLMobileCapabilities capabilities;
  std::vector<ZYLControllerPresentation> controllers{};
  std::function<void()> recheckCodecs{};
  std::string cameraStatus{};
  std::vector<ZYLTrustedDevicePresentation> cameraTrustedDevices{};
  std::function<void()> stopCameraSharing{};
  std::function<void(const ZYLTrustedDevicePresentation&)> revokeCameraDevice{};
  std::function<void(const ZYLStreamingSettingsDraft&)> apply{};
};

// The category screens the rows push, each made when its row is chosen
// from the inputs current then.
struct ZYLStreamingDestinations {
  std::function<ZYLViewFactory(const ZYLStreamingSettingsHomeInputs&)> video{};
  std::function<ZYLViewFactory(const ZYLStreamingSettingsHomeInputs&)> audio{};
  std::function<ZYLViewFactory(const ZYLStreamingSettingsHomeInputs&)> input{};
  std::function<ZYLViewFactory(const ZYLStreamingSettingsHomeInputs&)> display{};
  std::function<ZYLViewFactory(const ZYLStreamingSettingsHomeInputs&)> camera{};
};

class ZYLStreamingSettingsHome : public std::enable_shared_from_this<ZYLStreamingSettingsHome> {
 public:
  ZYLStreamingSettingsHome(ZYLStreamingSettingsHomeInputs inputs, ZYLStreamingSettingsDraft applied,
                           ZYLStreamingDestinations destinations = {});

  // The owner's current inputs; applied and the alerts stay as they were.
  void apply(ZYLStreamingSettingsHomeInputs inputs);
  const ZYLStreamingSettingsHomeInputs& inputs() const { return inputs_; }

  ZYLSettingsPageModel page();

  const ZYLStreamingSettingsDraft& applied() const { return applied_; }
  bool hasChanges() const;
  // Changes the device supports, judged with the applied settings in force.
  bool canApply() const;
  bool showReset() const { return showReset_; }
  bool showDiscard() const { return showDiscard_; }

  // The Apply button: the draft to `apply`, then it is the applied copy.
  void applyChanges();
  void askReset() { setFlags(true, false); }
  void askDiscard() { setFlags(false, true); }
  // The confirmation shown now, reset or discard, if any.
  std::optional<settings::Alert> alert();
  // Any closing of the alert but by its buttons.
  void dismissAlert() { setFlags(false, false); }

  // Told after the screen's own state changed, so its view draws again.
  std::function<void()> changed{};

 private:
  void setFlags(bool reset, bool discard);
  void setDraft(ZYLStreamingSettingsDraft draft);

  ZYLStreamingSettingsHomeInputs inputs_;
  ZYLStreamingSettingsDraft applied_;
  ZYLStreamingDestinations destinations_;
  bool showReset_ = false;
  bool showDiscard_ = false;
};

}  // namespace zyl::ui
