/*
 * Holds the television screen's state and moves it along two paths. New presentations arrive
 * through apply, which stores them and hands their keys to three keyed tasks; those set the
 * pairing, session and notice states later on the main queue. User actions change the state
 * directly and synchronously. Both paths end in notify, which tells the view to read the state
 * again. Instances come from create, because the tasks exist only after wire has run.
 */
#include "stream-ui/tv/rules/impl/tv_root_model.hpp"

#include <algorithm>
#include <utility>

#include "stream-ui/sheets/rules/root_rules.hpp"

namespace zyl::ui {

ZYLTVStageFit tvStageFit(double width, double height) {
  // The smaller ratio keeps the whole stage visible: 2560 × 1080 gives min(1.33, 1) = 1 and side
  // bands of (2560 - 1920) / 2 = 320. The outer max stops a negative size from giving a negative
  // scale.
  const double scale = std::max(0.0, std::min(width / kTVStageWidth, height / kTVStageHeight));
  return {scale, (width - kTVStageWidth * scale) / 2, (height - kTVStageHeight * scale) / 2};
}

std::shared_ptr<ZYLTVRootModel> ZYLTVRootModel::create(ZYLDashboardPresentation presentation,
                                                       std::shared_ptr<ZYLVideoDisplay> videoDisplay,
                                                       ZYLTVRootActions actions) {
  auto model = std::make_shared<ZYLTVRootModel>(Passkey{}, std::move(presentation), std::move(videoDisplay),
                                                std::move(actions));
  // Wiring has to wait until the shared pointer exists: inside the constructor weak_from_this
  // would still be empty and each callback would find no model.
  model->wire();
  return model;
}

// The base is initialised before the members, so the notice is read from the argument before
// presentation_ moves it away. This also makes a first notice visible before any task runs.
ZYLTVRootModel::ZYLTVRootModel(Passkey, ZYLDashboardPresentation presentation,
                               std::shared_ptr<ZYLVideoDisplay> videoDisplay, ZYLTVRootActions actions)
    : ZYLRootSheetState(false, presentation.connectionNotice),
      presentation_(std::move(presentation)),
      videoDisplay_(std::move(videoDisplay)),
      actions_(std::move(actions)) {}

void ZYLTVRootModel::wire() {
  // The model owns the wiring and the tasks, so a strong pointer in their closures would keep it
  // alive for good.
  const Weak weak = weak_from_this();
  auto root = rootActionsFrom(actions_);
  root.select = [weak](const ZYLDevicePresentation& device) {
    if (const auto self = weak.lock()) self->selectDevice(device);
  };
  // The television opens its session from the streaming flag alone.
  root.presentActivePlayerSession = [] {};
  wiring_ = ZYLRootWiring(std::move(root));
  pairingTask_ = std::make_unique<IDTask>(pairingTask(weak));
  streamingTask_ = std::make_unique<ZYLKeyedTask<bool>>(streamingTask(weak));
  noticeTask_ = std::make_unique<IDTask>(noticeTask(weak));
}

// The presentation is stored before the keys are updated, since the task bodies read it from the
// model when they run.
void ZYLTVRootModel::apply(ZYLDashboardPresentation presentation) {
  presentation_ = std::move(presentation);
  pairingTask_->update(presentation_.pairingCodeDeviceID);
  streamingTask_->update(presentation_.streaming);
  noticeTask_->update(noticeKey(presentation_));
}

// Hands over the current keys, so a stream that is already running opens its session at the first
// show.
void ZYLTVRootModel::shown() {
  pairingTask_->shown(presentation_.pairingCodeDeviceID);
  streamingTask_->shown(presentation_.streaming);
  noticeTask_->shown(noticeKey(presentation_));
}

void ZYLTVRootModel::hidden() {
  pairingTask_->hidden();
  streamingTask_->hidden();
  noticeTask_->hidden();
}

// An unset callback is allowed; create itself installs none.
void ZYLTVRootModel::notify() const {
  if (changed_) changed_();
}

// Each task runs once per key on the main queue, waits for nothing and
// makes its one assignment; a run cancelled before it began does nothing.
ZYLTVRootModel::IDTask::Body ZYLTVRootModel::pairingTask(Weak weak) {
  // The id comes from the task's key, the device from the list held when the task runs. An id that
  // matches no device, or no id, leaves the pairing state empty and so closes the sheet.
  return ownedKeyedTask<std::optional<std::string>>(
      std::move(weak), [](ZYLTVRootModel& self, const std::optional<std::string>& id) {
        self.pairingDevice_ = deviceWithID(self.presentation_.devices, id);
        self.notify();
      });
}

// The key decides when this runs; the value assigned is the presentation's flag at that moment.
ZYLKeyedTask<bool>::Body ZYLTVRootModel::streamingTask(Weak weak) {
  return ownedKeyedTask<bool>(std::move(weak), [](ZYLTVRootModel& self, const bool&) {
    self.sessionPresented_ = self.presentation_.streaming;
    self.notify();
  });
}

// Keyed by noticeKey, so new wording under an unchanged key does not replace the notice on screen,
// and an answered one does not return.
ZYLTVRootModel::IDTask::Body ZYLTVRootModel::noticeTask(Weak weak) {
  return ownedKeyedTask<std::optional<std::string>>(std::move(weak),
                                                    [](ZYLTVRootModel& self, const std::optional<std::string>&) {
                                                      self.connectionNotice_ = self.presentation_.connectionNotice;
                                                      self.notify();
                                                    });
}

void ZYLTVRootModel::openSettings() {
  settingsPresented_ = true;
  notify();
}

void ZYLTVRootModel::settingsDismissed() {
  // A second close report finds the flag already cleared and does not notify again.
  if (!settingsPresented_) return;
  settingsPresented_ = false;
  notify();
}

// weak_from_this on a const object yields a pointer to const, but the closing step has to reset
// the pairing state, hence the cast.
std::function<void(const std::optional<std::string>&)> ZYLTVRootModel::pairingCompletion() const {
  const Weak weak = const_cast<ZYLTVRootModel*>(this)->weak_from_this();
  return pairingCompletionFor(wiring_, pairingDevice_, weak, [](ZYLTVRootModel& self) {
    self.pairingDevice_.reset();
    self.notify();
  });
}

void ZYLTVRootModel::pairingDismissed() {
  if (!pairingDevice_) return;
  pairingDevice_.reset();
  notify();
}

void ZYLTVRootModel::launchDismissed() {
  if (closeShown(launchDevice_)) notify();
}

void ZYLTVRootModel::sessionDismissed() {
  if (closeShown(sessionPresented_)) notify();
}

void ZYLTVRootModel::noticeClosed() {
  if (closeShown(connectionNotice_)) notify();
}

// A second press on the selected host leads to the launch sheet; a press on another host asks to
// pair and leaves the view state alone.
void ZYLTVRootModel::selectDevice(const ZYLDevicePresentation& device) {
  if (presentation_.selectedDeviceID && *presentation_.selectedDeviceID == device.id()) {
    // Whatever the host says of Steam: the launch sheet decides what it offers.
    if (actions_.loadSteamGames) actions_.loadSteamGames(device);
    // Set after the games were requested, so that action still sees the launch sheet closed.
    launchDevice_ = device;
    notify();
    return;
  }
  // The empty code stands for a request without one; a typed code comes through the pairing
  // completion instead.
  if (actions_.pairDevice) actions_.pairDevice(device, "");
}

std::string ZYLTVRootModel::selectedDeviceName() const { return sessionDeviceName(presentation_); }

// Reads the stored presentation directly, so the result is current right after apply, before the
// queued tasks have run.
ZYLTVSessionInputs ZYLTVRootModel::sessionInputs() const {
  const auto& settings = presentation_.streamingSettings;
  ZYLTVSessionInputs inputs;
  inputs.deviceName = selectedDeviceName();
  inputs.format = presentation_.videoFormat;
  inputs.videoDisplay = videoDisplay_;
  inputs.stretchVideo = settings.stretchVideo;
  inputs.statistics = presentation_.streamStatistics;
  inputs.performanceStatistics = settings.performanceOverlay;
  inputs.hideConnectionWarnings = settings.hideWarnings;
  inputs.pictureInPicture = false;
  // The television sends no touch input.
  inputs.sendTouch = [](core::ZYLRemoteTouchPhase, double, double) {};
  inputs.stop = actions_.stop;
  inputs.hostSettings = std::nullopt;
  inputs.windowsSignInSession = presentation_.windowsSignInSession;
  return inputs;
}

}  // namespace zyl::ui
