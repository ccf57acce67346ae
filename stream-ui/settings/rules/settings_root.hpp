#pragma once
// The settings root as a model: the one editable streaming draft and the
// copy last applied, both taken from the presentation once, when the root
// is made; the apply step that hands a draft to the owner; closing, which
// asks first while changes are unapplied; and the page of its layout. The
// player layout (a player connection given, whatever it holds) shows the
// streaming row and the general section, the full layout this device,
// trusted devices, streaming, language, diagnostics, help and about. A
// new presentation replaces the field only: the draft and the applied
// copy stay. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "stream-ui/presentation/dashboard_presentation.hpp"
#include "stream-ui/settings/rules/alert_model.hpp"
#include "stream-ui/settings/rules/binding.hpp"
#include "stream-ui/settings/rules/page_model.hpp"
#include "stream-ui/settings/rules/streaming_settings_home.hpp"
#include "stream-ui/settings/rules/trusted_devices_screen.hpp"

namespace zyl::ui {

struct ZYLSettingsRootInputs {
  ZYLDashboardPresentation presentation;
  std::function<void(const ZYLStreamingSettingsDraft&)> applyStreamingSettings{};
  std::function<void(const ZYLTrustedDevicePresentation&)> revokeTrustedDevice = [](const ZYLTrustedDevicePresentation&) {};
  // Empty: the trusted devices screen shows no auto-join switch.
  std::function<void(const ZYLTrustedDevicePresentation&, bool)> setTrustedHostAutoJoin{};
  std::function<void()> recheckCodecs{};
  std::function<void()> runDiagnostics{};
  std::function<void(bool)> setRequiresConnectionCode{};
  std::function<void()> stopCameraSharing = [] {};
  std::function<void(const ZYLTrustedDevicePresentation&)> revokeCameraDevice = [](const ZYLTrustedDevicePresentation&) {};
  // Only whether it is given counts; it is never read or written.
  std::optional<ZYLBinding<bool>> playerConnection{};
};

// The rows the root places, made by its view: the general groups (or the
// general section) and the screens of its own two rows.
struct ZYLSettingsRootRows {
  std::vector<settings::Item> deviceRow{};
  std::vector<settings::Item> languageAndDiagnostics{};
  std::vector<settings::Item> helpAndAbout{};
  settings::Section general{};
  ZYLViewFactory trustedDevices{};
  ZYLViewFactory streaming{};
};

class ZYLSettingsRoot {
 public:
  explicit ZYLSettingsRoot(ZYLSettingsRootInputs inputs);

  // The sheet's closing, handed in by the sheet that shows the root.
  void setDismiss(std::function<void()> dismiss) { state_->dismiss = std::move(dismiss); }
  // The owner's new presentation; the draft and the applied copy stay.
  void apply(ZYLDashboardPresentation presentation) { state_->inputs.presentation = std::move(presentation); }

  const ZYLSettingsRootInputs& inputs() const { return state_->inputs; }
  const ZYLDashboardPresentation& presentation() const { return state_->inputs.presentation; }
  const ZYLStreamingSettingsDraft& draft() const { return state_->draft; }
  const ZYLStreamingSettingsDraft& applied() const { return state_->applied; }
  bool showDiscardWarning() const { return state_->showDiscardWarning; }
  // Reads and writes the root's draft, for as long as anyone holds it.
  ZYLBinding<ZYLStreamingSettingsDraft> draftBinding() const;

  bool playerLayout() const { return state_->inputs.playerConnection.has_value(); }
  bool hasUnappliedChanges() const { return state_->draft != state_->applied; }
  // The stand-in of the swipe down: allowed only with nothing unapplied.
  bool interactiveDismissAllowed() const { return !hasUnappliedChanges(); }

  // To the owner, then it is the applied copy, whatever the owner does with it.
  void applyStep(const ZYLStreamingSettingsDraft& draft);
  // Dismisses with nothing unapplied; otherwise asks.
  void close();
  // The discard confirmation while it is asked for.
  std::optional<settings::Alert> alert() const;
  void dismissAlert() { setWarning(false); }

  // The home's inputs from the presentation as it is now.
  ZYLStreamingSettingsHomeInputs homeInputs() const;
  // The home as its row opens it: its applied copy is the root's applied now.
  std::shared_ptr<ZYLStreamingSettingsHome> makeHome(ZYLStreamingDestinations destinations = {}) const;
  ZYLTrustedDevicesInputs trustedDevicesInputs() const;

  ZYLSettingsPageModel page(const ZYLSettingsRootRows& rows) const;

  // Told after the warning came or went, so the view draws again.
  void setChanged(std::function<void()> changed) { state_->changed = std::move(changed); }

 private:
  struct State {
    ZYLSettingsRootInputs inputs;
    ZYLStreamingSettingsDraft draft;
    ZYLStreamingSettingsDraft applied;
    bool showDiscardWarning = false;
    std::function<void()> dismiss;
    std::function<void()> changed;
  };
  explicit ZYLSettingsRoot(std::shared_ptr<State> state) : state_(std::move(state)) {}
  void setWarning(bool shown) const;
  static void dismissOf(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_;
};

}  // namespace zyl::ui
