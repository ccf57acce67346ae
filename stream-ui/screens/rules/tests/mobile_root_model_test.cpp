#include "stream-ui/screens/rules/mobile_root_model.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "platform/main_queue.hpp"
#include "stream-ui/presentation/tests/client_language.hpp"
#include "stream-ui/presentation/tests/support/presentation_fixture.hpp"

namespace zyl::ui {
namespace {

using test::PresentationFixture;
using Calls = std::vector<std::string>;

ZYLDevicePresentation android(std::string id = "tab-9") {
  return {std::move(id), "Galaxy Tab", "192.168.1.30", ZYLDevicePlatform::android, ZYLDeviceState::online, true, true};
}

ZYLTrustedDevicePresentation paired(std::string id, core::ZYLLocalRole role) {
  core::ZYLLocalTrustRecord record;
  record.id = id;
  record.platform = "linux";
  record.localRole = role;
  return {std::move(id), "Paired " + std::string(role.wireText()), "Today", record};
}

class MobileRootModel : public ::testing::Test {
 protected:
  // Every closure records its call as "name" or "name:argument".
  ZYLMobileRootActions recorded() {
    ZYLMobileRootActions a;
    a.refresh = [this] { calls_.push_back("refresh"); };
    a.launch = [this](const ZYLDevicePresentation& device, ZYLLaunchMode mode,
                      const std::optional<ZYLSteamGamePresentation>& game) {
      calls_.push_back("launch:" + device.id() + ":" + std::string(mode == ZYLLaunchMode::desktop ? "desktop" : "steam") + ":" +
                       (game ? game->id() : "none"));
    };
    a.loadSteamGames = [this](const ZYLDevicePresentation& device) { calls_.push_back("loadSteamGames:" + device.id()); };
    a.pairDevice = [this](const ZYLDevicePresentation& device, const std::string& code) {
      calls_.push_back("pairDevice:" + device.id() + ":" + code);
    };
    a.cancelPairing = [this] { calls_.push_back("cancelPairing"); };
    a.roleChanged = [this](ZYLUIRole role) { calls_.push_back("roleChanged:" + std::string(role.rawValue())); };
    a.acceptConnectionNotice = [this](const ZYLConnectionNotice& n) { calls_.push_back("accept:" + n.id()); };
    a.rejectConnectionNotice = [this](const ZYLConnectionNotice& n) { calls_.push_back("reject:" + n.id()); };
    a.approveCameraInvitation = [this](bool remember) {
      calls_.push_back(std::string("approveCamera:") + (remember ? "remember" : "once"));
    };
    a.rejectCameraInvitation = [this] { calls_.push_back("rejectCamera"); };
    a.setTrustedHostAutoJoin = [this](const ZYLTrustedDevicePresentation& d, bool) { calls_.push_back("autoJoin:" + d.id()); };
    return a;
  }

  std::shared_ptr<ZYLMobileRootModel> make(ZYLDashboardPresentation presentation, ZYLUIRole role = ZYLUIRole::player,
                                           bool settings = false) {
    model_ = ZYLMobileRootModel::create(std::move(presentation), role, settings, recorded());
    model_->setChanged([this] { ++changes_; });
    model_->shown();
    queue_.runPending();
    firstCalls_ = take();
    return model_;
  }
  void publish(ZYLDashboardPresentation presentation) {
    model_->apply(std::move(presentation));
    queue_.runPending();
  }
  Calls take() { return std::exchange(calls_, {}); }

  test::ClientLanguage language_;
  platform::TestMainQueue queue_;
  std::shared_ptr<ZYLMobileRootModel> model_;
  Calls calls_;
  Calls firstCalls_;  // those of the first show
  int changes_ = 0;
};

TEST(MobileRootSizeClass, WideNeedsWidthOver700AboveTheHeightWithoutAnAccessibilitySize) {
  const struct {
    double width, height;
    ZYLTextSize size;
    ZYLRootSizeClass expected;
  } cases[] = {
      {700, 699, kDefaultTextSize, {true, false}},
      {699, 500, kDefaultTextSize, {false, false}},
      {800, 800, kDefaultTextSize, {false, false}},
      {1024, 768, kDefaultTextSize, {true, false}},
      {1024, 768, ZYLTextSize::xxxLarge, {true, false}},
      {1024, 768, ZYLTextSize::accessibility1, {false, false}},
      {1024, 768, ZYLTextSize::accessibility5, {false, false}},
      {900, 420, kDefaultTextSize, {true, false}},
      {900, 419, kDefaultTextSize, {true, true}},
      {390, 419, kDefaultTextSize, {false, true}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rootSizeClass(c.width, c.height, c.size), c.expected) << c.width << "x" << c.height;
  }
}

TEST_F(MobileRootModel, TheRoleIsReportedAtFirstShowAndOnEveryChange) {
  make(PresentationFixture(), ZYLUIRole::host);
  EXPECT_EQ(firstCalls_, (Calls{"roleChanged:host"}));
  model_->setRole(ZYLUIRole::player);
  EXPECT_EQ(model_->role(), ZYLUIRole::player) << "the screen follows at once";
  EXPECT_TRUE(calls_.empty()) << "the report is a task of its own";
  queue_.runPending();
  EXPECT_EQ(take(), (Calls{"roleChanged:player"}));
  publish(PresentationFixture().withDevices());
  EXPECT_TRUE(take().empty()) << "a new presentation is not a new role";
}

TEST_F(MobileRootModel, ADeviceTapDependsOnRolePlatformAndSelection) {
  const auto linux = PresentationFixture::sampleDevices()[2];
  const struct {
    const char* name;
    ZYLUIRole role;
    ZYLDevicePresentation device;
    std::optional<std::string> selected;
    Calls calls;
    bool launchSheet;
  } cases[] = {
      {"player, Linux", ZYLUIRole::player, linux, std::nullopt, {"launch:linux-3:desktop:none"}, false},
      {"player, Linux selected", ZYLUIRole::player, linux, "linux-3", {"launch:linux-3:desktop:none"}, false},
      {"player, Android", ZYLUIRole::player, android(), std::nullopt, {"pairDevice:tab-9:"}, false},
      {"player, Android selected", ZYLUIRole::player, android(), "tab-9", {"loadSteamGames:tab-9"}, true},
      {"player, Android, other selected", ZYLUIRole::player, android(), "desk-1", {"pairDevice:tab-9:"}, false},
      {"host, selected", ZYLUIRole::host, android(), "tab-9", {}, false},
      {"host, Linux", ZYLUIRole::host, linux, std::nullopt, {"pairDevice:linux-3:"}, false},
  };
  for (const auto& c : cases) {
    auto presentation = PresentationFixture().withDevices().record();
    presentation.devices.push_back(android());
    presentation.selectedDeviceID = c.selected;
    make(presentation, c.role);
    take();
    model_->select(c.device);
    EXPECT_EQ(take(), c.calls) << c.name;
    EXPECT_EQ(model_->launchDevice().has_value(), c.launchSheet) << c.name;
    if (c.launchSheet) {
      EXPECT_EQ(model_->launchDevice()->id(), c.device.id());
      model_->launchDismissed();
      EXPECT_FALSE(model_->launchDevice());
    }
  }
}

TEST_F(MobileRootModel, TheLaunchSheetLaunchesTheDeviceItWasOpenedFor) {
  auto presentation = PresentationFixture().selecting("tab-9").record();
  presentation.devices.push_back(android());
  make(presentation);
  model_->select(android());
  take();
  const auto sheet = model_->wiring().launchSheet(*model_->launchDevice());
  sheet.launch(ZYLLaunchMode::steam, std::nullopt);
  EXPECT_EQ(take(), (Calls{"launch:tab-9:steam:none"}));
}

TEST_F(MobileRootModel, ThePlayersSessionWaitsForTheSettingsAndTheHostNeverGetsItAlone) {
  auto streaming = PresentationFixture().record();
  streaming.streaming = true;
  make(PresentationFixture(), ZYLUIRole::player, true);
  publish(streaming);
  EXPECT_FALSE(model_->sessionPresented()) << "held back while the settings are open";
  model_->settingsDismissed();
  EXPECT_TRUE(model_->sessionPresented());

  model_->openTrustedDevices();
  model_->sessionDismissed();
  model_->trustedDevicesDismissed();
  EXPECT_TRUE(model_->sessionPresented()) << "re-evaluated when the trusted devices close";
  publish(PresentationFixture());
  EXPECT_FALSE(model_->sessionPresented()) << "the stream ended";

  make(PresentationFixture(), ZYLUIRole::host);
  publish(streaming);
  EXPECT_FALSE(model_->sessionPresented());
  model_->openSettings();
  model_->settingsDismissed();
  EXPECT_FALSE(model_->sessionPresented());
  model_->viewSession();
  EXPECT_TRUE(model_->sessionPresented()) << "the dashboard's session action opens it";
  ASSERT_TRUE(model_->sessionHostSettings());
  model_->setRole(ZYLUIRole::player);
  EXPECT_FALSE(model_->sessionHostSettings()) << "the player's session shows no host settings";
}

TEST_F(MobileRootModel, ANoticeClosedStaysClosedForItsIdAndANewIdShowsAgain) {
  make(PresentationFixture().withNotice(ZYLConnectionNoticeKind::failed, "n-1"));
  ASSERT_TRUE(model_->connectionNotice()) << "a pending notice shows at once";
  model_->noticeClosed();
  EXPECT_FALSE(model_->connectionNotice());
  publish(PresentationFixture().withNotice(ZYLConnectionNoticeKind::failed, "n-1").withDevices());
  EXPECT_FALSE(model_->connectionNotice()) << "the same id does not come back";
  publish(PresentationFixture().withNotice(ZYLConnectionNoticeKind::latency, "n-2"));
  ASSERT_TRUE(model_->connectionNotice());
  EXPECT_EQ(model_->connectionNotice()->id(), "n-2");
  publish(PresentationFixture());
  EXPECT_FALSE(model_->connectionNotice()) << "the coordinator withdrew it";
}

TEST_F(MobileRootModel, ThePairingSheetFollowsTheCoordinatorsDeviceAndItsDismissalRule) {
  auto presentation = PresentationFixture().withDevices().record();
  make(presentation);
  presentation.pairingCodeDeviceID = "nobody";
  publish(presentation);
  EXPECT_FALSE(model_->pairingDevice()) << "an id naming no device opens nothing";

  presentation.pairingCodeDeviceID = "mac-2";
  publish(presentation);
  ASSERT_TRUE(model_->pairingDevice());
  EXPECT_EQ(model_->pairingDevice()->id(), "mac-2");
  model_->pairingCompletion()(std::string("AB3D"));
  EXPECT_EQ(take(), (Calls{"pairDevice:mac-2:AB3D"}));
  EXPECT_TRUE(model_->pairingDevice()) << "the sheet stays until the coordinator clears its device";

  model_->pairingCompletion()(std::nullopt);
  EXPECT_FALSE(model_->pairingDevice());
  EXPECT_EQ(take(), (Calls{"cancelPairing"}));
  model_->pairingDismissed();
  EXPECT_TRUE(take().empty()) << "a sheet the model closed is not dismissed again";

  presentation.pairingCodeDeviceID = "desk-1";
  publish(presentation);
  model_->pairingDismissed();
  EXPECT_EQ(take(), (Calls{"cancelPairing"})) << "dismissed while the coordinator still waits for a code";
  EXPECT_FALSE(model_->pairingDevice());

  presentation.pairingCodeDeviceID = "linux-3";
  publish(presentation);
  ASSERT_TRUE(model_->pairingDevice());
  // The coordinator cleared its id; the sheet goes with the task's next run,
  // and a dismissal arriving first calls nothing.
  presentation.pairingCodeDeviceID.reset();
  model_->apply(presentation);
  model_->pairingDismissed();
  EXPECT_TRUE(take().empty());
  queue_.runPending();
  EXPECT_FALSE(model_->pairingDevice());
}

TEST_F(MobileRootModel, TheCameraSheetClosesBeforeItsAnswerReachesTheCoordinator) {
  auto presentation = PresentationFixture().record();
  presentation.cameraInvitation = core::ZYLCameraInvitation{};
  presentation.cameraInvitation->token = std::string(32, 'a');
  presentation.cameraInvitation->hostName = "Studio";
  make(presentation);
  ASSERT_TRUE(model_->cameraInvitation());
  model_->setChanged([this] { calls_.push_back(model_->cameraInvitation() ? "open" : "closed"); });
  model_->shareCamera(true);
  EXPECT_EQ(take(), (Calls{"closed", "approveCamera:remember"}));
  publish(presentation);
  EXPECT_FALSE(model_->cameraInvitation()) << "the same token is not asked again";
  presentation.cameraInvitation->token = std::string(32, 'b');
  publish(presentation);
  ASSERT_TRUE(model_->cameraInvitation());
  take();
  model_->denyCamera();
  EXPECT_EQ(take(), (Calls{"closed", "rejectCamera"}));
}

TEST_F(MobileRootModel, TrustedDevicesFollowTheRoleAndOnlyThePlayerMayAutoJoin) {
  auto presentation = PresentationFixture().withTrustedDevices().record();
  presentation.trustedDevices.push_back(paired("host-pair", core::ZYLLocalRole::host));
  presentation.trustedDevices.push_back(paired("player-pair", core::ZYLLocalRole::player));
  const auto ids = [this] {
    std::vector<std::string> listed;
    for (const auto& device : model_->trustedDevicesForRole()) listed.push_back(device.id());
    return listed;
  };
  make(presentation, ZYLUIRole::player);
  EXPECT_EQ(ids(), (std::vector<std::string>{"desk-1", "mac-2", "phone-7", "player-pair"}));
  EXPECT_TRUE(model_->includesInternet());
  ASSERT_TRUE(model_->autoJoinForRole());
  model_->autoJoinForRole()(model_->trustedDevicesForRole()[2], true);
  EXPECT_EQ(calls_.back(), "autoJoin:phone-7");
  model_->setRole(ZYLUIRole::host);
  EXPECT_EQ(ids(), (std::vector<std::string>{"desk-1", "mac-2", "host-pair"}));
  EXPECT_FALSE(model_->includesInternet());
  EXPECT_FALSE(model_->autoJoinForRole());
}

TEST_F(MobileRootModel, TheSessionIsTitledByTheSelectedDeviceOrReceiver) {
  make(PresentationFixture().withDevices().selecting("mac-2"));
  EXPECT_EQ(model_->selectedDeviceName(), "Office Mac");
  publish(PresentationFixture().withDevices().selecting("gone"));
  EXPECT_EQ(model_->selectedDeviceName(), "receiver");
  language_.store(platform::Json("indonesian"));
  publish(PresentationFixture().withDevices());
  EXPECT_EQ(model_->selectedDeviceName(), "receiver");
}

TEST_F(MobileRootModel, TheIdentityLineAndTheSettingsNameFollowTheLanguage) {
  auto presentation = PresentationFixture().record();
  presentation.networkLabel = "192.168.1.5";
  presentation.version = "1.4.0";
  EXPECT_EQ(identityLine(presentation), "192.168.1.5 \u00b7 v1.4.0");
  const struct {
    const char* language;
    ZYLUIRole role;
    const char* name;
  } cases[] = {{"english", ZYLUIRole::host, "Host Settings"},
               {"english", ZYLUIRole::player, "Player Settings"},
               {"indonesian", ZYLUIRole::host, "Pengaturan Host"},
               {"indonesian", ZYLUIRole::player, "Pengaturan Player"}};
  for (const auto& c : cases) {
    language_.store(platform::Json(c.language));
    EXPECT_EQ(settingsButtonName(c.role), c.name);
  }
}

TEST_F(MobileRootModel, AModelThatGoesCancelsItsTasks) {
  make(PresentationFixture(), ZYLUIRole::host);
  take();
  model_->setRole(ZYLUIRole::player);
  model_.reset();
  queue_.runPending();
  EXPECT_TRUE(calls_.empty());
}

}  // namespace
}  // namespace zyl::ui
