/*
 * Checks the root model through its public interface, with recorded actions in place of real ones.
 * A test builds a model from a presentation fixture, shows it, publishes further presentations and
 * compares the view state and the ordered list of calls. The keyed tasks wait on a test main
 * queue, so state that follows a presentation moves only when that queue is run. The stage scaling
 * is covered separately by a table of sizes.
 */
#include "stream-ui/tv/rules/impl/tv_root_model.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/json.hpp"
#include "platform/main_queue.hpp"
#include "stream-ui/presentation/tests/client_language.hpp"
#include "stream-ui/presentation/tests/support/presentation_fixture.hpp"

namespace zyl::ui {
namespace {

using test::PresentationFixture;
using Calls = std::vector<std::string>;

// Covers an exact fit, uniform scaling both ways, bands on either axis and zero sizes. For 1024 ×
// 768 the width decides: the scaled height is 1080 × 1024 / 1920 = 576, which leaves (768 - 576) /
// 2 = 96 above and below. With width 0 the scale is 0 and the whole height of 720 splits into two
// bands of 360.
TEST(TVStageFit, ScaleIsTheSmallerRatioAndTheStageIsCentredBetweenBands) {
  const struct {
    double width, height;
    ZYLTVStageFit expected;
  } cases[] = {
      {1920, 1080, {1.0, 0, 0}},
      {3840, 2160, {2.0, 0, 0}},
      {1280, 720, {2.0 / 3.0, 0, 0}},
      {2560, 1080, {1.0, 320, 0}},
      {1024, 768, {1024.0 / 1920.0, 0, 96}},
      {0, 0, {0, 0, 0}},
      {0, 720, {0, 0, 360}},
  };
  for (const auto& c : cases) {
    const auto fit = tvStageFit(c.width, c.height);
    EXPECT_NEAR(fit.scale, c.expected.scale, 1e-12) << c.width << "x" << c.height;
    EXPECT_NEAR(fit.bandX, c.expected.bandX, 1e-9) << c.width << "x" << c.height;
    EXPECT_NEAR(fit.bandY, c.expected.bandY, 1e-9) << c.width << "x" << c.height;
  }
}

// Shared setup for the model tests: a model with recording actions, a count of its change
// notifications and a queue the test runs by hand.
class TVRootModel : public ::testing::Test {
 protected:
  // Every closure records its call as "name" or "name:argument".
  ZYLTVRootActions recorded() {
    // The five actions not assigned here stay empty, so a test that reaches one of them needs a
    // recorder for it first.
    ZYLTVRootActions a;
    a.refresh = [this] { calls_.push_back("refresh"); };
    a.launch = [this](const ZYLDevicePresentation& device, ZYLLaunchMode mode,
                      const std::optional<ZYLSteamGamePresentation>& game) {
      calls_.push_back("launch:" + device.id() + ":" + (mode == ZYLLaunchMode::desktop ? "desktop" : "steam") + ":" +
                       (game ? game->id() : "none"));
    };
    a.loadSteamGames = [this](const ZYLDevicePresentation& device) {
      // Also records whether the launch sheet was open during the call, which pins the order and
      // not just the fact of it.
      calls_.push_back("loadSteamGames:" + device.id() + ":" + (launchOpenAtCall() ? "sheet" : "nosheet"));
    };
    a.loadSteamArtwork = [this](const ZYLDevicePresentation& device, const ZYLSteamGamePresentation& game) {
      calls_.push_back("loadSteamArtwork:" + device.id() + ":" + game.id());
    };
    a.stop = [this] { calls_.push_back("stop"); };
    a.pairDevice = [this](const ZYLDevicePresentation& device, const std::string& code) {
      calls_.push_back("pairDevice:" + device.id() + ":" + code);
    };
    a.cancelPairing = [this] { calls_.push_back("cancelPairing"); };
    a.acceptConnectionNotice = [this](const ZYLConnectionNotice& n) { calls_.push_back("accept:" + n.id()); };
    a.rejectConnectionNotice = [this](const ZYLConnectionNotice& n) { calls_.push_back("reject:" + n.id()); };
    return a;
  }
  bool launchOpenAtCall() const { return model_ && model_->launchDevice().has_value(); }

  // The change callback is installed after creation, so the count starts with the first change
  // after construction. Calling this again in a test replaces the model but keeps the recorded
  // calls and the count.
  void make(ZYLDashboardPresentation presentation) {
    display_ = ZYLVideoDisplay::create();
    model_ = ZYLTVRootModel::create(std::move(presentation), display_, recorded());
    model_->setChanged([this] { ++changes_; });
  }
  // Showing the model only starts the tasks; their assignments happen when the queue is run.
  void show() {
    model_->shown();
    queue_.runPending();
  }
  // Runs the queue after apply, so the caller sees the state after the tasks whose keys changed
  // have finished.
  void publish(ZYLDashboardPresentation presentation) {
    model_->apply(std::move(presentation));
    queue_.runPending();
  }
  // Empties the list as it returns it, so each check covers just the calls since the one before.
  Calls take() { return std::exchange(calls_, {}); }

  static ZYLDashboardPresentation withPairingCode(std::optional<std::string> id) {
    auto presentation = PresentationFixture().withDevices().record();
    presentation.pairingCodeDeviceID = std::move(id);
    return presentation;
  }
  static ZYLDashboardPresentation streaming(bool on) {
    auto presentation = PresentationFixture().withDevices().selecting("desk-1").record();
    presentation.streaming = on;
    return presentation;
  }

  test::ClientLanguage language_;
  // Declared before the model, and therefore destroyed after it: the model's tasks go while their
  // queue still exists.
  platform::TestMainQueue queue_;
  std::shared_ptr<ZYLVideoDisplay> display_;
  std::shared_ptr<ZYLTVRootModel> model_;
  Calls calls_;
  int changes_ = 0;
};

// No selection and an id missing from the list both give the fallback name, which is the same word
// in either language.
TEST_F(TVRootModel, TheSelectedNameIsTheMatchingDeviceElseReceiverInBothLanguages) {
  for (const bool indonesian : {false, true}) {
    language_.store(platform::Json(indonesian ? "indonesian" : "english"));
    make(PresentationFixture().withDevices().record());
    EXPECT_EQ(model_->selectedDeviceName(), "receiver") << "no selection, indonesian=" << indonesian;
    make(PresentationFixture().withDevices().selecting("gone-9").record());
    EXPECT_EQ(model_->selectedDeviceName(), "receiver") << "a stale id, indonesian=" << indonesian;
    make(PresentationFixture().withDevices().selecting("mac-2").record());
    EXPECT_EQ(model_->selectedDeviceName(), "Office Mac");
  }
  // Two devices share one id here, so the result shows which of them the lookup takes.
  auto twice = PresentationFixture().withDevices().selecting("mac-2").record();
  twice.devices.push_back(ZYLDevicePresentation("mac-2", "Second Mac", "192.168.1.99", ZYLDevicePlatform::macOS,
                                                ZYLDeviceState::online, false, false));
  make(twice);
  EXPECT_EQ(model_->selectedDeviceName(), "Office Mac") << "the first match";
}

// Runs once with no selection and once with another host selected; in both cases the card of
// desk-1 must ask for pairing.
TEST_F(TVRootModel, AnUnselectedCardPairsWithAnEmptyCodeAndOpensNothing) {
  const auto devices = PresentationFixture::sampleDevices();
  for (const auto& selected : {std::optional<std::string>{}, std::optional<std::string>{"mac-2"}}) {
    auto presentation = PresentationFixture().withDevices().record();
    presentation.selectedDeviceID = selected;
    make(presentation);
    show();
    // Showing the model ran the tasks and may have notified, so the count restarts just before the
    // press.
    changes_ = 0;
    model_->selectDevice(devices[0]);
    EXPECT_EQ(take(), (Calls{"pairDevice:desk-1:"}));
    EXPECT_FALSE(model_->launchDevice());
    EXPECT_FALSE(model_->pairingDevice());
    EXPECT_EQ(changes_, 0);
  }
}

TEST_F(TVRootModel, TheSelectedCardLoadsGamesBeforeTheLaunchSheetOpensWhateverSteamSays) {
  const auto devices = PresentationFixture::sampleDevices();
  for (const auto& device : {devices[0], devices[1]}) {  // with Steam, and without
    make(PresentationFixture().withDevices().selecting(device.id()).record());
    show();
    model_->selectDevice(device);
    // The suffix proves the order: the games were requested while the sheet was still closed.
    EXPECT_EQ(take(), (Calls{"loadSteamGames:" + device.id() + ":nosheet"}));
    ASSERT_TRUE(model_->launchDevice());
    EXPECT_EQ(model_->launchDevice()->id(), device.id());
  }
  // The launch sheet's callbacks reach the launch and artwork actions for that host.
  const auto sheet = model_->wiring().launchSheet(*model_->launchDevice());
  // The model left over from the loop is the one for the second device, hence mac-2 in the
  // expected calls.
  sheet.launch(ZYLLaunchMode::desktop, std::nullopt);
  sheet.loadArtwork(ZYLSteamGamePresentation("570", "Dota 2", "", true, std::nullopt));
  EXPECT_EQ(take(), (Calls{"launch:mac-2:desktop:none", "loadSteamArtwork:mac-2:570"}));
  model_->launchDismissed();
  EXPECT_FALSE(model_->launchDevice());
  EXPECT_TRUE(take().empty());
}

// Walks the pairing id through none, linux-3, none, mac-2 and desk-1. Each change of id opens or
// closes the sheet, while closing it by hand leaves the id in the presentation as it was.
TEST_F(TVRootModel, ThePairingSheetFollowsTheCodeIDAndEscapeOnlyClearsItsOwnState) {
  make(withPairingCode(std::nullopt));
  show();
  EXPECT_FALSE(model_->pairingDevice());
  publish(withPairingCode("linux-3"));
  ASSERT_TRUE(model_->pairingDevice());
  EXPECT_EQ(model_->pairingDevice()->name(), "Lab Box");
  publish(withPairingCode(std::nullopt));
  EXPECT_FALSE(model_->pairingDevice()) << "the coordinator cleared the id";

  publish(withPairingCode("mac-2"));
  ASSERT_TRUE(model_->pairingDevice());
  model_->pairingDismissed();
  EXPECT_FALSE(model_->pairingDevice());
  EXPECT_TRUE(take().empty()) << "Escape calls no cancelPairing";
  // The error text changes but the id does not, so the pairing task has no new key and the
  // dismissed sheet stays closed.
  auto same = withPairingCode("mac-2");
  same.pairingErrorMessage = "Wrong code";
  publish(same);
  EXPECT_FALSE(model_->pairingDevice()) << "no reopen under the same id";
  publish(withPairingCode("desk-1"));
  ASSERT_TRUE(model_->pairingDevice()) << "a new id opens it again";
  EXPECT_EQ(model_->pairingDevice()->id(), "desk-1");
}

// Tries an id missing from a filled list, then a known id with an empty list; both lookups find no
// device.
TEST_F(TVRootModel, APairingIDThatNamesNoDeviceOpensNothing) {
  make(withPairingCode("gone-9"));
  show();
  EXPECT_FALSE(model_->pairingDevice());
  auto empty = withPairingCode("desk-1");
  empty.devices.clear();
  publish(empty);
  EXPECT_FALSE(model_->pairingDevice());
}

// A code sends the pairing request and keeps the sheet open for a possible retry. No code closes
// the sheet first and cancels afterwards.
TEST_F(TVRootModel, ThePairingCompletionPairsWithACodeOrClearsThenCancels) {
  make(withPairingCode("desk-1"));
  show();
  ASSERT_TRUE(model_->pairingDevice());
  model_->pairingCompletion()(std::string("K7QX"));
  EXPECT_EQ(take(), (Calls{"pairDevice:desk-1:K7QX"}));
  EXPECT_TRUE(model_->pairingDevice()) << "the coordinator closes it by clearing the id";

  // Replaces the counting callback with one that records into the same list as the actions, so the
  // notification and the cancel call can be compared in order.
  model_->setChanged([this] { calls_.push_back(model_->pairingDevice() ? "changed:open" : "changed:closed"); });
  model_->pairingCompletion()(std::nullopt);
  EXPECT_EQ(take(), (Calls{"changed:closed", "cancelPairing"}));
}

// Separates the view state from the stream: dismissing the session hides it but does not call
// stop, and the streaming flag in the presentation stays true.
TEST_F(TVRootModel, TheSessionFollowsStreamingAndEscapeDoesNotStopOrReopenIt) {
  make(streaming(true));
  EXPECT_FALSE(model_->sessionPresented()) << "the tasks run when first shown";
  show();
  EXPECT_TRUE(model_->sessionPresented()) << "already streaming at first show";
  publish(streaming(false));
  EXPECT_FALSE(model_->sessionPresented());
  publish(streaming(true));
  EXPECT_TRUE(model_->sessionPresented());
  model_->sessionDismissed();
  EXPECT_FALSE(model_->sessionPresented());
  // New statistics with streaming still true keep the key at true, so the session task does not
  // run again.
  auto again = streaming(true);
  again.streamStatistics = PresentationFixture::sampleStatistics();
  publish(again);
  EXPECT_FALSE(model_->sessionPresented()) << "opens again only after streaming changes";
  EXPECT_TRUE(take().empty()) << "no stop";
  // Going through false changes the key twice, which is what lets a dismissed session open again.
  publish(streaming(false));
  publish(streaming(true));
  EXPECT_TRUE(model_->sessionPresented());
}

// Follows three notices: n-1 is present from construction, retitled and withdrawn; n-2 is answered
// and published again; n-3 shows that a new id still gets through.
TEST_F(TVRootModel, TheNoticeIsShownAtOnceWithdrawnQuietlyAndNotAgainAfterAnAnswer) {
  auto first = PresentationFixture().withNotice(ZYLConnectionNoticeKind::connecting, "n-1").record();
  make(first);
  ASSERT_TRUE(model_->connectionNotice()) << "the construction's notice";
  EXPECT_EQ(model_->connectionNotice()->id(), "n-1");
  show();

  // Kind and text change under the same id, so the copy already on screen must survive.
  auto retitled = first;
  retitled.connectionNotice = ZYLConnectionNotice("n-1", ZYLConnectionNoticeKind::failed, "Other", "Changed");
  publish(retitled);
  EXPECT_EQ(model_->connectionNotice()->title(), "Connecting") << "same id: the screen's copy stays";

  publish(PresentationFixture().record());
  EXPECT_FALSE(model_->connectionNotice()) << "withdrawn";
  EXPECT_TRUE(take().empty());

  publish(PresentationFixture().withNotice(ZYLConnectionNoticeKind::pairingApproval, "n-2"));
  ASSERT_TRUE(model_->connectionNotice());
  const auto notice = *model_->connectionNotice();
  const auto buttons = noticeButtons(notice.kind());
  ASSERT_EQ(buttons.size(), 2u);
  // The same order as in the alert: it closes first, then the button's action runs with the copy
  // taken above, since the model's own notice is gone by then.
  model_->noticeClosed();
  model_->wiring().noticeAction(buttons[1], notice)();
  EXPECT_EQ(take(), (Calls{"accept:n-2"}));
  EXPECT_FALSE(model_->connectionNotice());
  // The key is still n-2 from the earlier publish, so the task stays idle and the answered notice
  // does not come back.
  publish(PresentationFixture().withNotice(ZYLConnectionNoticeKind::pairingApproval, "n-2"));
  EXPECT_FALSE(model_->connectionNotice()) << "the same id is not shown again";
  publish(PresentationFixture().withNotice(ZYLConnectionNoticeKind::connecting, "n-3"));
  ASSERT_TRUE(model_->connectionNotice());
  EXPECT_EQ(model_->connectionNotice()->id(), "n-3");
}

// Settings have no keyed task behind them: the flag moves at once in both directions, without
// running the queue, and no action is recorded.
TEST_F(TVRootModel, TheSettingsSheetOpensFromTheCanvasAndItsClosingCallsNothing) {
  make(PresentationFixture().record());
  show();
  model_->openSettings();
  EXPECT_TRUE(model_->settingsPresented());
  model_->settingsDismissed();
  EXPECT_FALSE(model_->settingsPresented());
  EXPECT_TRUE(take().empty());
}

// Sets presentation values that differ from the television's fixed choices, picture in picture and
// host settings among them, to show that these are not passed through.
TEST_F(TVRootModel, TheSessionInputsComeFromThePresentationAndTheTelevisionsFixedChoices) {
  ZYLStreamingSettingsDraft settings;
  settings.stretchVideo = true;
  settings.performanceOverlay = true;
  settings.hideWarnings = false;
  settings.pictureInPicture = true;  // the television never shows one
  auto presentation = PresentationFixture().withDevices().selecting("desk-1").withSettings(settings).record();
  presentation.videoFormat = ZYLVideoFormat{1920, 1080, 0x34323076, false};
  presentation.streamStatistics = PresentationFixture::sampleStatistics();
  presentation.windowsSignInSession = core::UUID{{1, 2, 3}};
  presentation.hostSettings = ZYLHostSettingsPresentation("1080p", "Device audio", "Balanced");
  make(presentation);

  const auto inputs = model_->sessionInputs();
  EXPECT_EQ(inputs.deviceName, "Studio PC");
  EXPECT_EQ(inputs.format, presentation.videoFormat);
  EXPECT_EQ(inputs.videoDisplay, display_);
  EXPECT_TRUE(inputs.stretchVideo);
  EXPECT_EQ(inputs.statistics, presentation.streamStatistics);
  EXPECT_TRUE(inputs.performanceStatistics);
  EXPECT_FALSE(inputs.hideConnectionWarnings);
  EXPECT_FALSE(inputs.pictureInPicture);
  EXPECT_FALSE(inputs.hostSettings);
  EXPECT_EQ(inputs.windowsSignInSession, presentation.windowsSignInSession);
  ASSERT_TRUE(inputs.sendTouch && inputs.stop);
  // The touch closure must exist and be callable, yet it leaves no recorded call.
  inputs.sendTouch(core::ZYLRemoteTouchPhase::began, 0.5, 0.5);
  EXPECT_TRUE(take().empty()) << "touch does nothing";
  inputs.stop();
  EXPECT_EQ(take(), (Calls{"stop"}));

  settings.stretchVideo = false;
  settings.performanceOverlay = false;
  settings.hideWarnings = true;
  // No queue run is needed, as the inputs are read from the stored presentation and not from task
  // results. This fixture has no selection, format or sign-in session, so the earlier values must
  // not linger.
  model_->apply(PresentationFixture().withSettings(settings));
  const auto next = model_->sessionInputs();
  EXPECT_EQ(next.deviceName, "receiver");
  EXPECT_FALSE(next.stretchVideo);
  EXPECT_FALSE(next.performanceStatistics);
  EXPECT_TRUE(next.hideConnectionWarnings);
  EXPECT_FALSE(next.format);
  EXPECT_FALSE(next.windowsSignInSession);
}

}  // namespace
}  // namespace zyl::ui
