/*
 * Keeps the draft, the applied copy, the warning flag and the hooks in one shared State, so that
 * bindings and callbacks handed out go on working on the same data as the root. An edit reaches
 * the draft through the binding; the home's apply callback comes back to applyStep, which calls
 * the owner and then moves the applied copy on. Closing compares the two copies and either
 * dismisses or raises the warning that alert() turns into a model. Pages and inputs are built
 * afresh from the State at each call.
 */
#include "stream-ui/settings/rules/settings_root.hpp"

#include <string>

#include "stream-ui/presentation/copy.hpp"

namespace zyl::ui {

using namespace settings;

ZYLSettingsRoot::ZYLSettingsRoot(ZYLSettingsRootInputs inputs)
    : state_(std::make_shared<State>(State{std::move(inputs), {}, {}, false, {}, {}})) {
  // Read from the State, because the parameter has been moved from by now. Both copies start
  // equal, so a new root has nothing unapplied.
  state_->draft = state_->inputs.presentation.streamingSettings;
  state_->applied = state_->draft;
}

ZYLBinding<ZYLStreamingSettingsDraft> ZYLSettingsRoot::draftBinding() const {
  // These hold the State strongly, so a binding outlives the root. Writing through it does not
  // call the changed hook.
  return {[state = state_] { return state->draft; },
          [state = state_](ZYLStreamingSettingsDraft next) { state->draft = std::move(next); }};
}

void ZYLSettingsRoot::applyStep(const ZYLStreamingSettingsDraft& draft) {
  // A copy: the owner may publish (and so replace inputs) while it runs.
  const auto settings = draft;
  // The callable is copied too, so it stays alive if the inputs change during the call. With no
  // owner set, the draft still becomes the applied copy.
  if (const auto owner = state_->inputs.applyStreamingSettings) owner(settings);
  state_->applied = settings;
}

void ZYLSettingsRoot::close() {
  if (!hasUnappliedChanges()) {
    dismissOf(state_);
    return;
  }
  setWarning(true);
}

void ZYLSettingsRoot::dismissOf(const std::shared_ptr<State>& state) {
  // A copy: dismissing may destroy whoever holds the root.
  if (const auto dismiss = state->dismiss) dismiss();
}

std::optional<Alert> ZYLSettingsRoot::alert() const {
  if (!state_->showDiscardWarning) return std::nullopt;
  // The alert's actions hold the State weakly: an alert kept after the root and its bindings are
  // gone does nothing when pressed.
  const std::weak_ptr<State> weak = state_;
  return Alert{ZYLCopy::text("Discard unsaved changes?", "Buang perubahan yang belum disimpan?"),
               ZYLCopy::text("Your streaming changes have not been applied.", "Perubahan streaming belum diterapkan."),
               {{ZYLCopy::text("Keep editing", "Lanjutkan mengedit"), AlertRole::cancel,
                 [weak] {
                   if (auto state = weak.lock()) state->showDiscardWarning = false;
                 }},
                {ZYLCopy::text("Discard and close", "Buang dan tutup"), AlertRole::destructive, [weak] {
                   if (auto state = weak.lock()) {
                     // Cleared before dismissing, so the warning is already down for whatever the
                     // dismissal runs. The local shared pointer keeps the State alive until the
                     // call returns.
                     state->showDiscardWarning = false;
                     dismissOf(state);
                   }
                 }}}};
}

void ZYLSettingsRoot::setWarning(bool shown) const {
  // The flag is set before the hook runs, since the view reads it back through alert() while
  // drawing.
  state_->showDiscardWarning = shown;
  if (const auto changed = state_->changed) changed();
}

ZYLStreamingSettingsHomeInputs ZYLSettingsRoot::homeInputs() const {
  const auto& presentation = state_->inputs.presentation;
  const std::weak_ptr<State> weak = state_;
  return {draftBinding(),
          presentation.capabilities,
          presentation.controllers,
          state_->inputs.recheckCodecs,
          presentation.cameraStatus,
          presentation.cameraTrustedDevices,
          state_->inputs.stopCameraSharing,
          state_->inputs.revokeCameraDevice,
          [weak](const ZYLStreamingSettingsDraft& draft) {
            // A temporary root over the same State, so applying works even when the root object
            // that made these inputs has gone.
            if (auto state = weak.lock()) ZYLSettingsRoot(state).applyStep(draft);
          }};
}

std::shared_ptr<ZYLStreamingSettingsHome> ZYLSettingsRoot::makeHome(ZYLStreamingDestinations destinations) const {
  // The home gets its own applied copy. An apply in the home updates both, the root's through the
  // callback and the home's after it returns.
  return std::make_shared<ZYLStreamingSettingsHome>(homeInputs(), state_->applied, std::move(destinations));
}

ZYLTrustedDevicesInputs ZYLSettingsRoot::trustedDevicesInputs() const {
  return {state_->inputs.presentation.trustedDevices, state_->inputs.revokeTrustedDevice,
          state_->inputs.setTrustedHostAutoJoin, true};
}

ZYLSettingsPageModel ZYLSettingsRoot::page(const ZYLSettingsRootRows& rows) const {
  const NavigationRow streaming{"streaming", ZYLCopy::text("Streaming settings", "Pengaturan streaming"),
                                ZYLCopy::text("Video, audio, input, display, and camera",
                                              "Video, audio, input, tampilan, dan kamera"),
                                "display", rows.streaming};
  if (playerLayout()) {
    return {ZYLCopy::text("Player Settings", "Pengaturan Player"),
            {Section{"streaming", std::nullopt, {streaming}}, rows.general}};
  }
  Section device{"device", std::nullopt, rows.deviceRow};
  // The device rows come without a closing divider, so the one before the trusted devices row is
  // added here.
  device.items.push_back(Divider{"divider/trusted"});
  device.items.push_back(NavigationRow{"trusted", ZYLCopy::text("Trusted devices", "Perangkat tepercaya"),
                                       std::to_string(presentation().trustedDevices.size()), "checkmark.shield",
                                       rows.trustedDevices});
  Section settings{"settings", std::nullopt, {streaming, Divider{"divider/general"}}};
  settings.items.insert(settings.items.end(), rows.languageAndDiagnostics.begin(), rows.languageAndDiagnostics.end());
  return {ZYLCopy::text("Settings", "Pengaturan"),
          {std::move(device), std::move(settings), Section{"about", std::nullopt, rows.helpAndAbout}}};
}

}  // namespace zyl::ui
