// The self-tests of the diagnostics window against the scripted service:
// preconditions, the button and progress while a test runs, the reports and
// the failures, and the virtual controllers' test and reset.
#include <QPushButton>

#include <chrono>
#include <optional>

#include "platform/clock.hpp"
#include "stream-host/engine/error_description.hpp"
#include "stream-host/service/host_service_error.hpp"
#include "stream-host/window/rules/diagnostic_reports.hpp"
#include "stream-host/window/tests/receiver_test_fixture.hpp"

namespace zyl::host {
namespace {

using test::eventually;
using test::settle;

// The encoder probe is reached through the controller's System, not through the scripted service,
// so this fixture supplies that one function itself. It records each profile it is asked about and
// answers from a member.
class HostWindowDiagnosticsTest : public test::ReceiverTestFixture {
 protected:
  // The rest of the base System is kept. The lambda captures this and reads encoderResults when it
  // is called, so a test can fill in the results after the function has been installed.
  HostWindowController::System system() override {
    auto made = ReceiverTestFixture::system();
    made.encoderDiagnostics = [this](const std::optional<StreamProfile>& profile) {
      probedProfiles.push_back(profile);
      return encoderResults;
    };
    return made;
  }

  // One entry per probe, in call order. An entry holding an empty optional means a probe without a
  // profile, which is not the same as no entry at all.
  std::vector<std::optional<StreamProfile>> probedProfiles;
  std::vector<EncoderProbeResult> encoderResults;
};

TEST_F(HostWindowDiagnosticsTest, RecoveryWhileIdleOnlySaysToCastFirst) {
  // The test calls testRecovery directly, so the enabled button matters just for the last check: a
  // refusal must not leave it disabled.
  controller->recoveryTestButton->setEnabled(true);
  controller->testRecovery();
  // Queued work gets time to run before the count is read, so zero means that nothing was sent,
  // not that it is still on its way.
  settle();
  EXPECT_EQ(statusKey(), "mac_status_cast_before_recovery");
  EXPECT_EQ(service->count("runRecoveryProbe"), 0);
  EXPECT_TRUE(controller->recoveryTestButton->isEnabled());
  EXPECT_EQ(beeps, 0);
}

TEST_F(HostWindowDiagnosticsTest, RecoveryShowsTheEngineMessageAndBeepsWithoutRecovery) {
  struct Case {
    bool recovered;
    double milliseconds;
    const char* shown;
    int beeps;
  };
  // A recovery appends its time to the engine's message, here 12.5 ms. Without a recovery the
  // message stands alone and one beep marks the failure.
  const Case cases[] = {{true, 12.5, "IDR recovered. · 12.5 ms", 0}, {false, 0, "IDR recovered.", 1}};
  // While idle testRecovery stops at the cast-first message, so the streaming state is needed to
  // get as far as the probe.
  controller->setStreamingUI(true);
  for (const auto& c : cases) {
    beeps = 0;
    service->recoveryReport = {true, c.recovered, c.milliseconds, "IDR recovered."};
    controller->testRecovery();
    // This check and the next run before the event loop turns, so they see what testRecovery sets
    // by itself before an answer arrives.
    EXPECT_FALSE(controller->recoveryTestButton->isEnabled());
    EXPECT_EQ(statusKey(), "mac_status_recovery_running");
    ASSERT_TRUE(eventually([&] { return status() == c.shown; })) << status();
    // The engine's text is shown as it came. The key of the running status must be gone, or the
    // status would still count as a catalog text.
    EXPECT_FALSE(controller->localizedStatus);
    EXPECT_TRUE(controller->recoveryTestButton->isEnabled());
    EXPECT_EQ(beeps, c.beeps) << c.shown;
  }
}

TEST_F(HostWindowDiagnosticsTest, EncodersWhileStreamingDoNothingAtAll) {
  controller->setStreamingUI(true);
  // A marker text: if it is still there afterwards, probeEncoders returned without writing any
  // status.
  controller->showMessage("before");
  controller->probeEncoders();
  settle();
  EXPECT_EQ(status(), "before");
  EXPECT_TRUE(probedProfiles.empty());
}

TEST_F(HostWindowDiagnosticsTest, EncoderReportCountsTheAvailableResults) {
  // Three of the five entries are available: the software encoder, the H.264 decoder and
  // display-mode matching. That gives 3/5, so the display-mode entry counts like an encoder or
  // decoder.
  encoderResults = {{"H.264 software encoder", true, "libx264 (software)"},
                    {"HEVC encoder", false, "No session"},
                    {"Decode H.264", true, "h264"},
                    {"Decode HEVC", false, "No decoder"},
                    {kDisplayModeMatching, true, "Keep the current mode"}};
  controller->probeEncoders();
  EXPECT_FALSE(controller->encoderProbeButton->isEnabled());
  EXPECT_EQ(statusKey(), "mac_status_encoder_diagnostics");
  ASSERT_TRUE(eventually([&] { return statusKey() == "mac_status_encoder_complete"; }));
  EXPECT_EQ(status(), "Encoder diagnostics complete · 3/5 passed");
  EXPECT_TRUE(controller->encoderProbeButton->isEnabled());
  auto* shown = sheet();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->text().toStdString(), Tr("mac_encoder_diagnostics_title"));
  // The expected text comes from the same rule function, so this checks that the results reach the
  // sheet unchanged, not how the report is worded.
  EXPECT_EQ(shown->informativeText().toStdString(), encoderReport(encoderResults));
  // Size and optional are asserted before the comparison, because indexing an empty vector or
  // dereferencing an empty optional is undefined behaviour.
  ASSERT_EQ(probedProfiles.size(), 1u);
  ASSERT_TRUE(probedProfiles[0]);
  EXPECT_EQ(*probedProfiles[0], controller->selectedProfile());
  // With this sheet closed, the wait for a sheet at the end can be met by the second report alone.
  closeSheets();

  // Without a source in the list the display-mode entry judges no profile.
  controller->sourcePopup->setCurrentIndex(-1);
  controller->probeEncoders();
  ASSERT_TRUE(eventually([&] { return probedProfiles.size() == 2; }));
  EXPECT_FALSE(probedProfiles[1]);
  ASSERT_TRUE(eventually([&] { return sheet() != nullptr; }));
  closeSheets();
}

TEST_F(HostWindowDiagnosticsTest, NetworkAudioAndSpeakerReports) {
  // The status line shows whole numbers: 94.2 Mbps becomes 94 and 3.4 ms becomes 3. The sheet is
  // compared with networkReport, which gets the unrounded values.
  service->networkResult = NetworkTestReport{94.2, 3.4, 65, "ethernet", 1000.0};
  controller->testNetwork();
  EXPECT_FALSE(controller->networkTestButton->isEnabled());
  EXPECT_EQ(statusKey(), "mac_status_measuring_network");
  ASSERT_TRUE(eventually([&] { return statusKey() == "mac_status_network_complete"; }));
  EXPECT_EQ(status(), "Network test complete · 94 Mbps · RTT 3 ms");
  EXPECT_EQ(service->lastTVRequest->address, "192.168.1.20");
  EXPECT_EQ(service->lastTVRequest->accessCode, "ABCD");
  ASSERT_NE(sheet(), nullptr);
  EXPECT_EQ(sheet()->text().toStdString(), Tr("mac_network_test_title"));
  EXPECT_EQ(sheet()->informativeText().toStdString(), networkReport(*service->networkResult));
  EXPECT_TRUE(controller->networkTestButton->isEnabled());
  // Each report's sheet is closed before the next test starts, so later sheet() checks cannot find
  // an old one. The null check after the speaker test depends on this too.
  closeSheets();

  AudioAnalysisReport audio;
  audio.device = "Living room TV";
  audio.routeLabel = "HDMI ARC";
  audio.maximumChannels = 6;
  audio.summary = "The TV reports 5.1.";
  service->audioResult = audio;
  // The machine's own list (read off the main thread) first, then the test's.
  ASSERT_TRUE(QTest::qWaitFor([&] { return controller->audioPopup->count() > 0; }));
  // The output list and the popup are replaced together, so that popup index 0 stands for
  // audioOutputs[0]. The rate of 44'099.5 must appear as 44100 Hz, which shows rounding; cutting
  // off the fraction would give 44099.
  controller->audioOutputs = {{7, "hdmi", "HDMI speakers", true, 2, 44'099.5, "HDMI"}};
  controller->audioPopup->clear();
  controller->audioPopup->addItem("HDMI speakers");
  controller->audioPopup->setCurrentIndex(0);
  controller->analyzeAudio();
  EXPECT_FALSE(controller->audioAnalysisButton->isEnabled());
  ASSERT_TRUE(eventually([&] { return statusKey() == "mac_status_audio_complete"; }));
  EXPECT_EQ(status(), "Audio analysis complete · HDMI ARC");
  ASSERT_NE(sheet(), nullptr);
  EXPECT_EQ(sheet()->informativeText().toStdString(), audioReport(audio, controller->audioOutputs[0]));
  EXPECT_TRUE(sheet()->informativeText().contains("44100 Hz"));
  EXPECT_TRUE(controller->audioAnalysisButton->isEnabled());
  closeSheets();

  // Six channels reported by the service turn into "Surround 5.1" in the status. This test reports
  // there alone: no sheet and no beep.
  service->speakerChannels = 6;
  controller->testSpeakers();
  EXPECT_EQ(statusKey(), "mac_status_starting_speaker");
  ASSERT_TRUE(eventually([&] { return statusKey() == "mac_status_speaker_started"; }));
  EXPECT_EQ(status(), "Surround 5.1 test started on the receiver");
  EXPECT_TRUE(controller->speakerTestButton->isEnabled());
  EXPECT_EQ(sheet(), nullptr);
  EXPECT_EQ(beeps, 0);
}

TEST_F(HostWindowDiagnosticsTest, ReceiverTestsNeedTheAddressAndCodeAndSpeakersAnIdleHost) {
  // A two-character code is refused, while the four characters used further down get past this
  // check.
  controller->codeField->setStringValue("ab");
  // The three actions have the same signature, so pointers to member functions let one loop body
  // check the same refusal for each.
  for (auto action : {&HostWindowController::testNetwork, &HostWindowController::analyzeAudio,
                      &HostWindowController::testSpeakers}) {
    // Reset in each round, so that every action has to beep once itself.
    beeps = 0;
    ((*controller).*action)();
    EXPECT_EQ(statusKey(), "mac_status_enter_address_code");
    EXPECT_EQ(beeps, 1);
  }
  settle();
  EXPECT_EQ(service->count("testNetwork") + service->count("analyzeAudio") + service->count("testSpeakers"), 0);

  // With a valid code in place, the refusal that follows can come from the streaming state alone.
  controller->codeField->setStringValue("abcd");
  controller->setStreamingUI(true);
  controller->testSpeakers();
  EXPECT_EQ(statusKey(), "mac_status_stop_before_speaker");
  settle();
  EXPECT_EQ(service->count("testSpeakers"), 0);
}

TEST_F(HostWindowDiagnosticsTest, EveryFailureShowsItsDescriptionBeepsAndFreesItsButton) {
  service->tvFailure = std::make_exception_ptr(HostServiceError::receiver("Receiver menolak"));
  // The text is derived from the same exception the service will raise, so the loop compares with
  // the controller's own path from error to status.
  const auto description = errorDescription(service->tvFailure);
  // Pairs each action with the button it must disable while it runs and enable again after the
  // failure.
  struct Case {
    void (HostWindowController::*action)();
    QPushButton* button;
  };
  const Case cases[] = {{&HostWindowController::testNetwork, controller->networkTestButton},
                        {&HostWindowController::analyzeAudio, controller->audioAnalysisButton},
                        {&HostWindowController::testSpeakers, controller->speakerTestButton}};
  for (const auto& c : cases) {
    beeps = 0;
    // All three failures have the same description. The marker keeps the text of the round before
    // from being taken for this round's.
    controller->showMessage("before");
    ((*controller).*c.action)();
    EXPECT_FALSE(c.button->isEnabled());
    ASSERT_TRUE(eventually([&] { return status() == description; })) << status();
    EXPECT_FALSE(controller->localizedStatus);
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(c.button->isEnabled());
  }
  EXPECT_EQ(sheet(), nullptr);
}

TEST_F(HostWindowDiagnosticsTest, AnswersAfterTheControllerIsGoneDoNothing) {
  // Held answers stay in the service until releaseAnswers, which makes it possible to destroy the
  // controller while questions are open.
  service->holdAnswers = true;
  service->networkResult = NetworkTestReport{};
  // A report without recovery would beep if the controller handled it, which gives the beep count
  // at the end its meaning.
  service->recoveryReport = {true, false, 3, "late"};
  controller->setStreamingUI(true);
  controller->testRecovery();
  // The recovery probe had to be asked while streaming; the other two questions are asked from the
  // idle state.
  controller->setStreamingUI(false);
  controller->testNetwork();
  controller->analyzeAudio();
  // The order matters: the controller goes first and the answers come after, so the callbacks run
  // with no controller left to update.
  controller.reset();
  service->releaseAnswers();
  settle();
  EXPECT_EQ(beeps, 0);
}

TEST_F(HostWindowDiagnosticsTest, ControllerTestAndReset) {
  const auto ready = Tr("mac_gamepad_message_ready");
  // fenced, answers and started set up the service; shown and requests are the expected status
  // text and the number of testGamepads calls.
  struct Case {
    const char* what;
    bool fenced;
    bool answers;
    bool started;
    MacGamepadBackendStatus backend;
    std::string shown;
    int requests;
  };
  // A started test shows its own text. When it is refused, fenced or unanswered, the backend's
  // message is shown instead, and the fenced row must not reach the engine at all.
  const Case cases[] = {
      {"started", false, true, true, MacGamepadBackendStatus::ready(), Tr("mac_status_gamepad_test"), 1},
      {"refused", false, true, false, MacGamepadBackendStatus::ready(), ready, 1},
      {"refused with an error", false, true, false, MacGamepadBackendStatus::error("uhid gagal"), "uhid gagal", 1},
      {"fenced for quit", true, true, true, MacGamepadBackendStatus::ready(), ready, 0},
      {"no answer", false, false, true, MacGamepadBackendStatus::unavailable("Engine belum aktif"),
       "Engine belum aktif", 1},
  };
  for (const auto& c : cases) {
    // The service's counters run on across the rounds, so each round compares differences with
    // these starting values.
    const int before = service->count("testGamepads");
    const int refreshes = service->count("gamepadStatus");
    service->fenced = c.fenced;
    service->engineAnswers = c.answers;
    service->engineRequestsSucceed = c.started;
    // Controller and service get the same backend state, so a refresh during the round cannot
    // replace the message that the row expects.
    controller->gamepadBackend = c.backend;
    service->gamepads = c.backend;  // what the indicators' refresh hears
    controller->showMessage("before");
    {
      // The test clock is confined to this block and is gone before the settle that closes the
      // round.
      platform::ScopedTestClock clock;
      controller->testGamepad();
      // Without an answer the marker must still be there after settling. Moving the test clock on
      // by two seconds then ends the wait, with no real delay of that length.
      if (!c.answers) {
        settle();
        EXPECT_EQ(status(), "before") << c.what;
        clock.advance(std::chrono::seconds(2));
      }
      ASSERT_TRUE(eventually([&] { return status() != "before"; })) << c.what;
    }
    EXPECT_EQ(status(), c.shown) << c.what;
    EXPECT_EQ(service->count("testGamepads") - before, c.requests) << c.what;
    // refreshPermissions asks the engine for the controllers again (unless
    // an earlier question is still open).
    if (c.answers) {
      EXPECT_GT(service->count("gamepadStatus"), refreshes) << c.what;
    }
    // Late answers land here, before the next round reads its starting counts.
    settle();
  }
  // The last row switched the answers off, so they are turned on again before the reset is tried.
  service->engineAnswers = true;
  controller->resetGamepad();
  EXPECT_EQ(service->count("resetGamepads"), 1);
  EXPECT_EQ(statusKey(), "mac_status_gamepad_reset");
}

}  // namespace
}  // namespace zyl::host
