#include "stream-ui/screens/rules/mobile_root_model.hpp"

#include <utility>

#include "stream-ui/presentation/copy.hpp"
#include "stream-ui/sheets/rules/root_rules.hpp"

namespace zyl::ui {
namespace {

constexpr double kWideMinimumWidth = 700;
constexpr double kShortViewportHeight = 420;

std::optional<std::string> invitationKey(const ZYLDashboardPresentation& presentation) {
  if (!presentation.cameraInvitation) return std::nullopt;
  return presentation.cameraInvitation->token;
}

bool isDesktop(ZYLDevicePlatform platform) {
  return platform == ZYLDevicePlatform::windows || platform == ZYLDevicePlatform::macOS ||
         platform == ZYLDevicePlatform::linux;
}

}  // namespace

ZYLRootSizeClass rootSizeClass(double width, double height, ZYLTextSize textSize) {
  return {width > height && width >= kWideMinimumWidth && !isAccessibilitySize(textSize),
          height < kShortViewportHeight};
}

std::string identityLine(const ZYLDashboardPresentation& presentation) {
  return presentation.networkLabel + " \u00b7 v" + presentation.version;
}

std::string settingsButtonName(ZYLUIRole role) {
  return role == ZYLUIRole::host ? ZYLCopy::text("Host Settings", "Pengaturan Host")
                                 : ZYLCopy::text("Player Settings", "Pengaturan Player");
}

std::shared_ptr<ZYLMobileRootModel> ZYLMobileRootModel::create(ZYLDashboardPresentation presentation,
                                                               ZYLUIRole initialRole, bool initialSettingsPresented,
                                                               ZYLMobileRootActions actions) {
  auto model = std::make_shared<ZYLMobileRootModel>(Passkey{}, std::move(presentation), initialRole,
                                                    initialSettingsPresented, std::move(actions));
  model->wire();
  return model;
}

ZYLMobileRootModel::ZYLMobileRootModel(Passkey, ZYLDashboardPresentation presentation, ZYLUIRole initialRole,
                                       bool initialSettingsPresented, ZYLMobileRootActions actions)
    : ZYLRootSheetState(initialSettingsPresented, presentation.connectionNotice),
      presentation_(std::move(presentation)),
      actions_(std::move(actions)),
      role_(initialRole),
      cameraInvitation_(presentation_.cameraInvitation) {}

void ZYLMobileRootModel::wire() {
  const Weak weak = weak_from_this();
  auto root = rootActionsFrom(actions_);
  root.select = [weak](const ZYLDevicePresentation& device) {
    if (const auto self = weak.lock()) self->select(device);
  };
  root.presentActivePlayerSession = [weak] {
    if (const auto self = weak.lock()) self->presentActivePlayerSession();
  };
  wiring_ = ZYLRootWiring(std::move(root));
  roleTask_ = std::make_unique<ZYLKeyedTask<ZYLUIRole>>(roleTask(weak));
  noticeTask_ = std::make_unique<ZYLKeyedTask<std::optional<std::string>>>(noticeTask(weak));
  invitationTask_ = std::make_unique<ZYLKeyedTask<std::optional<std::string>>>(invitationTask(weak));
  streamingTask_ = std::make_unique<ZYLKeyedTask<bool>>(streamingTask(weak));
  pairingTask_ = std::make_unique<ZYLKeyedTask<std::optional<std::string>>>(pairingTask(weak));
}

void ZYLMobileRootModel::apply(ZYLDashboardPresentation presentation) {
  presentation_ = std::move(presentation);
  updateKeys();
}

void ZYLMobileRootModel::updateKeys() {
  roleTask_->update(role_);
  noticeTask_->update(noticeKey(presentation_));
  invitationTask_->update(invitationKey(presentation_));
  streamingTask_->update(presentation_.streaming);
  pairingTask_->update(presentation_.pairingCodeDeviceID);
}

void ZYLMobileRootModel::shown() {
  roleTask_->shown(role_);
  noticeTask_->shown(noticeKey(presentation_));
  invitationTask_->shown(invitationKey(presentation_));
  streamingTask_->shown(presentation_.streaming);
  pairingTask_->shown(presentation_.pairingCodeDeviceID);
}

void ZYLMobileRootModel::hidden() {
  roleTask_->hidden();
  noticeTask_->hidden();
  invitationTask_->hidden();
  streamingTask_->hidden();
  pairingTask_->hidden();
}

void ZYLMobileRootModel::notify() const {
  if (changed_) changed_();
}

// Each task runs once per key on the main queue and waits for nothing; a
// run cancelled before it began does nothing.
ZYLKeyedTask<ZYLUIRole>::Body ZYLMobileRootModel::roleTask(Weak weak) {
  return ownedKeyedTask<ZYLUIRole>(std::move(weak), [](ZYLMobileRootModel& self, const ZYLUIRole& role) {
    if (self.actions_.roleChanged) self.actions_.roleChanged(role);
  });
}

ZYLKeyedTask<std::optional<std::string>>::Body ZYLMobileRootModel::noticeTask(Weak weak) {
  return ownedKeyedTask<std::optional<std::string>>(std::move(weak),
                                                    [](ZYLMobileRootModel& self, const std::optional<std::string>&) {
                                                      self.connectionNotice_ = self.presentation_.connectionNotice;
                                                      self.notify();
                                                    });
}

ZYLKeyedTask<std::optional<std::string>>::Body ZYLMobileRootModel::invitationTask(Weak weak) {
  return ownedKeyedTask<std::optional<std::string>>(std::move(weak),
                                                    [](ZYLMobileRootModel& self, const std::optional<std::string>&) {
                                                      self.cameraInvitation_ = self.presentation_.cameraInvitation;
                                                      self.notify();
                                                    });
}

ZYLKeyedTask<bool>::Body ZYLMobileRootModel::streamingTask(Weak weak) {
  return ownedKeyedTask<bool>(std::move(weak),
                              [](ZYLMobileRootModel& self, const bool&) { self.presentActivePlayerSession(); });
}

ZYLKeyedTask<std::optional<std::string>>::Body ZYLMobileRootModel::pairingTask(Weak weak) {
  return ownedKeyedTask<std::optional<std::string>>(
      std::move(weak), [](ZYLMobileRootModel& self, const std::optional<std::string>& id) {
        self.pairingDevice_ = deviceWithID(self.presentation_.devices, id);
        self.notify();
      });
}

void ZYLMobileRootModel::setRole(ZYLUIRole role) {
  if (role_ == role) return;
  role_ = role;
  roleTask_->update(role_);
  notify();
}

void ZYLMobileRootModel::openSettings() {
  settingsPresented_ = true;
  notify();
}

void ZYLMobileRootModel::settingsDismissed() {
  if (!settingsPresented_) return;
  settingsPresented_ = false;
  wiring_.settingsDismissed()();
  notify();
}

void ZYLMobileRootModel::openTrustedDevices() {
  trustedDevicesPresented_ = true;
  notify();
}

void ZYLMobileRootModel::trustedDevicesDismissed() {
  if (!trustedDevicesPresented_) return;
  trustedDevicesPresented_ = false;
  wiring_.trustedDevicesDismissed()();
  notify();
}

std::function<void(const std::optional<std::string>&)> ZYLMobileRootModel::pairingCompletion() const {
  const Weak weak = const_cast<ZYLMobileRootModel*>(this)->weak_from_this();
  return pairingCompletionFor(wiring_, pairingDevice_, weak, [](ZYLMobileRootModel& self) {
    self.pairingDevice_.reset();
    self.notify();
  });
}

void ZYLMobileRootModel::pairingDismissed() {
  if (!pairingDevice_) return;
  // After the coordinator cleared its pairing device the sheet only goes.
  if (!presentation_.pairingCodeDeviceID) {
    pairingDevice_.reset();
    notify();
    return;
  }
  pairingCompletion()(std::nullopt);
}

void ZYLMobileRootModel::launchDismissed() {
  if (closeShown(launchDevice_)) notify();
}

void ZYLMobileRootModel::viewSession() {
  sessionPresented_ = true;
  notify();
}

void ZYLMobileRootModel::sessionDismissed() {
  if (closeShown(sessionPresented_)) notify();
}

void ZYLMobileRootModel::noticeClosed() {
  if (closeShown(connectionNotice_)) notify();
}

void ZYLMobileRootModel::shareCamera(bool remember) {
  cameraInvitation_.reset();
  notify();
  if (actions_.approveCameraInvitation) actions_.approveCameraInvitation(remember);
}

void ZYLMobileRootModel::denyCamera() {
  cameraInvitation_.reset();
  notify();
  if (actions_.rejectCameraInvitation) actions_.rejectCameraInvitation();
}

void ZYLMobileRootModel::requestVideoImport() { videoImporterPresented_ = true; }

void ZYLMobileRootModel::select(const ZYLDevicePresentation& device) {
  if (role_ == ZYLUIRole::player && isDesktop(device.platform())) {
    if (actions_.launch) actions_.launch(device, ZYLLaunchMode::desktop, std::nullopt);
    return;
  }
  if (presentation_.selectedDeviceID && *presentation_.selectedDeviceID == device.id()) {
    if (role_ == ZYLUIRole::host) return;
    if (actions_.loadSteamGames) actions_.loadSteamGames(device);
    launchDevice_ = device;
    notify();
    return;
  }
  if (actions_.pairDevice) actions_.pairDevice(device, "");
}

void ZYLMobileRootModel::presentActivePlayerSession() {
  const bool present = presentation_.streaming && role_ == ZYLUIRole::player && !settingsPresented_ &&
                       !trustedDevicesPresented_;
  if (sessionPresented_ == present) return;
  sessionPresented_ = present;
  notify();
}

std::vector<ZYLTrustedDevicePresentation> ZYLMobileRootModel::trustedDevicesForRole() const {
  const auto wanted = role_ == ZYLUIRole::player ? core::ZYLLocalRole::player : core::ZYLLocalRole::host;
  std::vector<ZYLTrustedDevicePresentation> kept;
  for (const auto& device : presentation_.trustedDevices) {
    if (!device.localPeer() || device.localPeer()->localRole == wanted) kept.push_back(device);
  }
  return kept;
}

std::function<void(const ZYLTrustedDevicePresentation&, bool)> ZYLMobileRootModel::autoJoinForRole() const {
  if (role_ != ZYLUIRole::player) return {};
  return actions_.setTrustedHostAutoJoin;
}

std::string ZYLMobileRootModel::selectedDeviceName() const { return sessionDeviceName(presentation_); }

std::optional<ZYLHostSettingsPresentation> ZYLMobileRootModel::sessionHostSettings() const {
  if (role_ != ZYLUIRole::host) return std::nullopt;
  return presentation_.hostSettings;
}

}  // namespace zyl::ui
