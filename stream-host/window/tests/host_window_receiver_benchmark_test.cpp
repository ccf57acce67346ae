// The receiver benchmark and the stability gate against the scripted
// service: the refusals in their order, the streaming look while a test
// runs, the phase and status texts, the report and its retry, and the
// completions that end a test (early, late or failed).
#include <QCheckBox>
#include <QGridLayout>
#include <QPushButton>

#include "smart-client/bridge/smart_error.hpp"
#include "stream-host/engine/error_description.hpp"
#include "stream-host/service/host_service_error.hpp"
#include "stream-host/window/rules/receiver_benchmark_texts.hpp"
#include "stream-host/window/tests/receiver_test_fixture.hpp"

namespace zyl::host {
namespace {

using test::eventually;
using test::settle;

// Builds one row of a report. The profile is an index into the standard list, and at() throws for
// an index outside it. Fields not set here keep their defaults.
TVBenchmarkResult graded(std::size_t profile, TVBenchmarkGrade grade, double fps, double loss, std::int64_t queue,
                         std::string note) {
  TVBenchmarkResult result;
  result.profile = TVBenchmarkProfile::standard().at(profile);
  result.measuredFPS = fps;
  result.lossPercent = loss;
  result.maximumDecoderQueue = queue;
  result.grade = grade;
  result.note = std::move(note);
  return result;
}

// A report with one row for each look the table has to show: lost connection, limited, recommended
// and failed. Index 2 is the only recommended row, which is why the tests expect 1440p60 as the
// recommendation.
TVBenchmarkReport fourResults() {
  TVBenchmarkReport report;
  auto& capabilities = report.capabilities;
  capabilities.device = "Living room TV";
  capabilities.apiLevel = 31;
  capabilities.h264.supported = true;
  capabilities.h264.decoder = "c2.amlogic.avc.decoder";
  capabilities.h264.maxWidth = 4096;
  capabilities.h264.maxHeight = 2304;
  capabilities.hevc.supported = true;
  capabilities.hevc.decoder = "c2.amlogic.hevc.decoder";
  capabilities.display = TVDisplayCapability{3840, 2160, 59.94};
  report.results = {graded(0, TVBenchmarkGrade::unsupported, 0, 0, 0, "TV terputus saat tes"),
                    graded(1, TVBenchmarkGrade::limited, 24.6, 1.82, 3, "FPS di bawah target"),
                    graded(2, TVBenchmarkGrade::recommended, 59.8, 0.04, 1, "Stabil"),
                    graded(3, TVBenchmarkGrade::unsupported, 31.2, 4.5, 6, "Packet loss tinggi")};
  return report;
}

class HostWindowBenchmarkTest : public test::ReceiverTestFixture {
 protected:
  std::string phase() const { return controller->phaseLabel->text().toStdString(); }
  // The tone is a dynamic property on the label. If it was never set, the result is an empty
  // string and not an error.
  std::string phaseTone() const { return controller->phaseLabel->property("zylTone").toString().toStdString(); }
};

TEST_F(HostWindowBenchmarkTest, RefusalsComeInOrderWithTheirStatusAndBeep) {
  struct Case {
    const char* what;
    bool streaming;
    bool emulator;
    const char* code;
    int source;
    std::string key;  // empty: nothing at all
  };
  // Each row clears the obstacle that stopped the row before it but keeps the later ones. The
  // emulator row also lacks a code and a source, so its message proves that the emulator is
  // checked first.
  const Case cases[] = {
      {"streaming", true, true, "", -1, ""},
      {"emulator before credentials", false, true, "", -1, "mac_status_benchmark_emulator"},
      {"credentials before source", false, false, "ab", -1, "mac_status_enter_address_code"},
      {"no source", false, false, "abcd", -1, "mac_status_select_source"},
  };
  for (const auto& c : cases) {
    beeps = 0;
    controller->setStreamingUI(c.streaming);
    controller->emulatorToggle->setChecked(c.emulator);
    controller->codeField->setStringValue(c.code);
    controller->sourcePopup->setCurrentIndex(c.source);
    // The marker shows that the streaming refusal writes nothing, and it keeps a message from the
    // previous row from passing as this one's.
    controller->showMessage("before");
    controller->benchmarkTV();
    if (c.key.empty()) {
      EXPECT_EQ(status(), "before") << c.what;
      EXPECT_EQ(beeps, 0) << c.what;
    } else {
      EXPECT_EQ(statusKey(), c.key) << c.what;
      EXPECT_EQ(beeps, 1) << c.what;
    }
    // A refusal must come before the test state is entered, or the window would stay in it with no
    // completion to end it.
    EXPECT_FALSE(controller->benchmarkingTV) << c.what;
  }
  settle();
  EXPECT_EQ(service->count("benchmarkTV"), 0);
}

TEST_F(HostWindowBenchmarkTest, ABenchmarkRunsInTheStreamingLookAndEndsWithItsReport) {
  // Holding the answers freezes the benchmark right after its start, so the look of a running test
  // can be checked at leisure.
  service->holdAnswers = true;
  service->benchmarkReport = fourResults();
  service->benchmarkSteps = {{1, 4, "Menguji 4K60 · HEVC 45 Mbps…"}, {2, 4, "Menguji 4K30 · H.264 40 Mbps…"}};
  controller->benchmarkTV();

  EXPECT_TRUE(controller->benchmarkingTV);
  EXPECT_TRUE(controller->streaming);
  // The window looks as if it were streaming, but the stop button stays disabled during a
  // benchmark.
  EXPECT_FALSE(controller->stopButton->isEnabled());
  EXPECT_FALSE(controller->benchmarkButton->isEnabled());
  EXPECT_EQ(phase(), "●  TESTING");
  EXPECT_EQ(phaseTone(), "yellow");
  EXPECT_EQ(statusKey(), "mac_status_preparing_benchmark");
  ASSERT_TRUE(service->lastTVRequest);
  EXPECT_EQ(service->lastTVRequest->address, "192.168.1.20");
  EXPECT_EQ(service->lastTVRequest->accessCode, "ABCD");
  EXPECT_EQ(service->lastTVRequest->profile, controller->selectedProfile());

  // The service's session notifications belong to the test while it runs.
  service->onSessionEnded();
  service->onSessionStarted();
  settle();
  EXPECT_TRUE(controller->streaming);
  EXPECT_TRUE(controller->benchmarkingTV);

  // Each profile's text as it comes, with the phase it belongs to.
  std::vector<std::pair<std::string, std::string>> shown;
  // The phase is read at the moment the status is shown. The pairs therefore also check the order:
  // the phase has to be updated before its status text.
  QObject::connect(controller.get(), &HostWindowController::statusShown, [&](const QString& text) {
    shown.emplace_back(phase(), text.toStdString());
  });
  // The steps and the report are delivered inside this call, so the checks below need no wait.
  service->releaseAnswers();
  // A step of {1, 4} becomes "TEST 1/4". At the last entry the phase is already back to ready, so
  // the test state is left before the completion text appears.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"●  TEST 1/4", "Menguji 4K60 · HEVC 45 Mbps…"},
      {"●  TEST 2/4", "Menguji 4K30 · H.264 40 Mbps…"},
      {Tr("mac_phase_ready"), "TV test complete · recommendation 1440p60"}};
  EXPECT_EQ(shown, expected);
  EXPECT_FALSE(controller->benchmarkingTV);
  EXPECT_FALSE(controller->streaming);
  EXPECT_TRUE(controller->benchmarkButton->isEnabled());
  EXPECT_EQ(statusKey(), "mac_status_tv_test_complete");

  QMessageBox* alert = controller->benchmarkAlert;
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->text(), "TV benchmark results · Living room TV");
  EXPECT_EQ(alert->informativeText().toStdString(), benchmarkBody(fourResults()));
  EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
  // "Test again" is the default button and the last one closes the report.
  ASSERT_EQ(alert->buttons().size(), 2);
  EXPECT_EQ(alert->defaultButton()->text().toStdString(), "Test again");
  auto* accessory = alert->findChild<QWidget*>("benchmarkAccessory");
  ASSERT_NE(accessory, nullptr);
  EXPECT_EQ(accessory->width(), 672);
  // The height may grow with the fonts in use, so the test sets a lower bound here, while the
  // width is exact.
  EXPECT_GE(accessory->height(), 194);
  EXPECT_EQ(accessory->minimumHeight(), 194);
  auto* grid = alert->findChild<QWidget*>("benchmarkGrid");
  ASSERT_NE(grid, nullptr);
  auto* layout = qobject_cast<QGridLayout*>(grid->layout());
  // One header row and the four results. It is asserted before any cell is read, because the
  // helper below dereferences what it finds at a position.
  ASSERT_EQ(layout->rowCount(), 5);
  const auto at = [&](int row, int column) {
    return qobject_cast<QLabel*>(layout->itemAtPosition(row, column)->widget());
  };
  const std::vector<std::string> header = {"Profile", "Codec", "Bitrate", "FPS", "Loss", "Queue", "Status"};
  // Rows 1 and 4 share the unsupported grade but look different. The row lost with 0 FPS has a
  // dash for its rate and says "Not completed" in the secondary tone; the row measured at 31.2 FPS
  // is red.
  const std::vector<std::string> lost = {"4K60", "HEVC", "45 Mbps", "—/60", "0.00%", "0", "⚪️ Not completed"};
  const std::vector<std::string> limited = {"4K30", "H.264", "40 Mbps", "24.6/30", "1.82%", "3", "🟡 Limited"};
  for (int column = 0; column < 7; ++column) {
    EXPECT_EQ(at(0, column)->text().toStdString(), header[column]);
    EXPECT_EQ(at(1, column)->text().toStdString(), lost[column]);
    EXPECT_EQ(at(2, column)->text().toStdString(), limited[column]);
    EXPECT_EQ(at(1, column)->width(), kBenchmarkColumnWidths[column]);
    // Profile, codec and status are words and start at the left. The number columns between them
    // are aligned to the right.
    const bool leading = column == 0 || column == 1 || column == 6;
    EXPECT_EQ(at(1, column)->alignment() & Qt::AlignHorizontal_Mask, leading ? Qt::AlignLeft : Qt::AlignRight);
  }
  // The status cell's tooltip carries the note of the result. The FPS cell checked below repeats
  // its own text there.
  EXPECT_EQ(at(1, 6)->toolTip(), "TV terputus saat tes");
  EXPECT_EQ(at(1, 6)->property("zylTone").toString(), "secondary");
  EXPECT_EQ(at(3, 6)->property("zylTone").toString(), "green");
  EXPECT_EQ(at(4, 6)->property("zylTone").toString(), "red");
  EXPECT_EQ(at(2, 3)->toolTip(), "24.6/30");
  auto* recommendation = alert->findChild<QLabel*>("benchmarkRecommendation");
  ASSERT_NE(recommendation, nullptr);
  EXPECT_EQ(recommendation->text(), "Recommendation: 1440p60 · H.264 · 36 Mbps");
  settle();
  test::saveScreenshot(alert->grab().toImage(), "receiver-benchmark-report-en");

  alert->buttons().back()->click();  // done
  settle();
  EXPECT_EQ(controller->benchmarkAlert, nullptr);
  // Closing with the last button must not start another benchmark, so the count stays at the first
  // run.
  EXPECT_EQ(service->count("benchmarkTV"), 1);
}

TEST_F(HostWindowBenchmarkTest, TheReportInIndonesianWithoutAVerifiedProfile) {
  HostLocalization::select(HostLanguagePreference::indonesian);
  auto report = fourResults();
  // The recommended row is lowered here and the limited one below, which leaves all four rows
  // unsupported and nothing to recommend.
  report.results[2].grade = TVBenchmarkGrade::unsupported;
  report.results[2].note = "Tidak diuji; TV offline";
  report.results[1].grade = TVBenchmarkGrade::unsupported;
  report.results[1].note = "Tidak diuji; TV offline";
  service->benchmarkReport = report;
  controller->benchmarkTV();
  ASSERT_TRUE(eventually([&] { return controller->benchmarkAlert != nullptr; }));
  EXPECT_EQ(statusKey(), "mac_status_tv_test_no_verified");
  QMessageBox* alert = controller->benchmarkAlert;
  EXPECT_EQ(alert->text(), "Hasil benchmark TV · Living room TV");
  EXPECT_EQ(alert->findChild<QLabel*>("benchmarkRecommendation")->text().toStdString(),
            Tr("mac_benchmark_no_verified_profile"));
  settle();
  test::saveScreenshot(alert->grab().toImage(), "receiver-benchmark-report-id");
  closeSheets();
}

TEST_F(HostWindowBenchmarkTest, RetryRepeatsTheChecksOnALaterTurn) {
  // The report is opened directly, without a benchmark before it, so any benchmark counted later
  // comes from a retry.
  controller->showBenchmarkReport(fourResults());
  QMessageBox* alert = controller->benchmarkAlert;
  ASSERT_NE(alert, nullptr);
  // With the emulator switched on, the retry runs into a refusal, and the message of that refusal
  // shows when the checks were made.
  controller->emulatorToggle->setChecked(true);
  controller->showMessage("before");
  alert->defaultButton()->click();
  EXPECT_EQ(controller->benchmarkAlert, nullptr);
  EXPECT_EQ(status(), "before");  // not inside the alert's answer
  ASSERT_TRUE(eventually([&] { return statusKey() == "mac_status_benchmark_emulator"; }));
  EXPECT_EQ(beeps, 1);

  // Without the emulator the retry starts a fresh benchmark.
  controller->emulatorToggle->setChecked(false);
  controller->showBenchmarkReport(fourResults());
  controller->benchmarkAlert->defaultButton()->click();
  // The count is 1 because the first retry was refused before it reached the service.
  ASSERT_TRUE(eventually([&] { return service->count("benchmarkTV") == 1; }));
  // The benchmark is awaited to its end, so it is not still running when the test is torn down.
  ASSERT_TRUE(eventually([&] { return !controller->benchmarkingTV; }));
}

TEST_F(HostWindowBenchmarkTest, AFailedBenchmarkLeavesTheTestState) {
  service->tvFailure = std::make_exception_ptr(HostServiceError::receiver("TV tidak dapat dihubungi"));
  controller->benchmarkTV();
  // The failure must arrive after the call has returned, so the test state can be seen once before
  // it ends.
  EXPECT_TRUE(controller->benchmarkingTV);
  ASSERT_TRUE(eventually([&] { return !controller->benchmarkingTV; }));
  EXPECT_EQ(status(), errorDescription(service->tvFailure));
  EXPECT_EQ(beeps, 1);
  EXPECT_FALSE(controller->streaming);
  EXPECT_TRUE(controller->benchmarkButton->isEnabled());
  EXPECT_EQ(controller->benchmarkAlert, nullptr);
}

TEST_F(HostWindowBenchmarkTest, AnswersAfterTheControllerIsGoneDoNothing) {
  service->holdAnswers = true;
  service->benchmarkReport = fourResults();
  // A step and the final report are both waiting, so both kinds of late callback run after the
  // controller has gone.
  service->benchmarkSteps = {{1, 4, "Menguji 4K60…"}};
  controller->benchmarkTV();
  controller.reset();
  service->releaseAnswers();
  settle();
  EXPECT_EQ(beeps, 0);
}

// Figures that pass the gate: an average of 59.2 FPS against a target of 60, with a minimum of
// 52.5 and at most 0.21% loss.
StabilityTestReport stable() {
  StabilityTestReport report;
  report.durationSeconds = 180;
  report.targetFPS = 60;
  report.averageReceiverFPS = 59.2;
  report.minimumReceiverFPS = 52.5;
  report.maximumLossPercent = 0.21;
  report.maximumDecoderQueue = 2;
  report.maximumThermalStatus = 1;
  report.minimumAvailableMemoryMB = 812;
  return report;
}

TEST_F(HostWindowBenchmarkTest, StabilityRefusesSilently) {
  struct Case {
    const char* what;
    bool streaming;
    bool benchmarking;
    bool emulator;
    int source;
  };
  // Each row sets exactly one obstacle. Unlike benchmarkTV, this action says nothing about the
  // emulator or a missing source: no status and no beep.
  const Case cases[] = {{"streaming", true, false, false, 0},
                        {"benchmarking", false, true, false, 0},
                        {"emulator", false, false, true, 0},
                        {"no source", false, false, false, -1}};
  for (const auto& c : cases) {
    controller->setStreamingUI(c.streaming);
    controller->benchmarkingTV = c.benchmarking;
    controller->emulatorToggle->setChecked(c.emulator);
    controller->sourcePopup->setCurrentIndex(c.source);
    controller->showMessage("before");
    controller->benchmarkStability();
    EXPECT_EQ(status(), "before") << c.what;
  }
  EXPECT_EQ(beeps, 0);
  // Every obstacle from the loop is removed, so the empty code is the one reason left. That
  // refusal does show a message and beep.
  controller->benchmarkingTV = false;
  controller->setStreamingUI(false);
  controller->emulatorToggle->setChecked(false);
  controller->sourcePopup->setCurrentIndex(0);
  controller->codeField->setStringValue("");
  controller->benchmarkStability();
  EXPECT_EQ(statusKey(), "mac_status_enter_address_code");
  EXPECT_EQ(beeps, 1);
  settle();
  EXPECT_EQ(service->count("testStability"), 0);
}

TEST_F(HostWindowBenchmarkTest, StabilityShowsEachSecondThenTheVerdict) {
  service->holdAnswers = true;
  EngineTelemetry second;
  second.receiverFPS = 59.94;
  second.lossPercent = 0.2;
  second.decoderQueue = 1;
  second.receiverMaximumDecoderQueue = 2;
  second.receiverThermalStatus = 1;
  // Larger than a signed 32-bit number can hold, which ends at 2,147,483,647. The status must show
  // 3000000000 in full, so the value may not pass through such a type.
  second.receiverAvailableMemoryMB = 3'000'000'000u;
  // The seconds jump from 1 to 37. The phase has to follow the number that the service sends,
  // since a counter of the controller's own would show 2.
  service->stabilitySeconds = {{1, second}, {37, second}};
  service->stabilityReport = stable();
  // Set beforehand, so that the check for an empty profile after the test proves that it was
  // cleared.
  controller->activeProfile = controller->selectedProfile();
  controller->benchmarkStability();

  EXPECT_TRUE(controller->benchmarkingTV);
  EXPECT_TRUE(controller->streaming);
  EXPECT_FALSE(controller->stopButton->isEnabled());
  EXPECT_EQ(phase(), "●  STABILITY 0/180");
  EXPECT_EQ(phaseTone(), "yellow");
  EXPECT_EQ(statusKey(), "mac_status_starting_stability");
  ASSERT_TRUE(service->lastTVRequest);
  EXPECT_EQ(service->lastTVRequest->durationSeconds, 180);
  EXPECT_EQ(service->lastTVRequest->profile, controller->selectedProfile());

  std::vector<std::pair<std::string, std::string>> shown;
  QObject::connect(controller.get(), &HostWindowController::statusShown, [&](const QString& text) {
    shown.emplace_back(phase(), text.toStdString());
  });
  service->releaseAnswers();
  ASSERT_EQ(shown.size(), 3u);
  // Rounding for the status: 59.94 FPS becomes 59.9, and a loss of 0.2 is written with two
  // decimals as 0.20%.
  EXPECT_EQ(shown[0], (std::pair<std::string, std::string>{
                          "●  STABILITY 1/180",
                          "Stabilitas 1/180 dtk · 59.9 FPS · loss 0.20% · queue 2 · thermal 1 · RAM TV 3000000000 MiB"}));
  EXPECT_EQ(shown[1].first, "●  STABILITY 37/180");
  EXPECT_EQ(shown[2].second, "Stability gate complete · PASSED");
  EXPECT_FALSE(controller->benchmarkingTV);
  EXPECT_FALSE(controller->streaming);
  EXPECT_FALSE(controller->activeProfile);
  settle();
  auto* shownSheet = sheet();
  ASSERT_NE(shownSheet, nullptr);
  EXPECT_EQ(shownSheet->text(), "ZYL Stream Stability Gate");
  EXPECT_EQ(shownSheet->informativeText().toStdString(), stabilityReportText(stable()));
  test::saveScreenshot(shownSheet->grab().toImage(), "stability-report");
  closeSheets();
}

TEST_F(HostWindowBenchmarkTest, StabilityErrorsEndTheTestEvenBeforeTheCallReturns) {
  // atOnce makes the service report the refusal while testStability is still being called. A null
  // failure stands for the busy host, which comes without an exception.
  struct Case {
    const char* what;
    bool atOnce;
    std::exception_ptr failure;
  };
  const Case cases[] = {
      {"busy host, at once", true, nullptr},
      {"desktop busy, at once", true, std::make_exception_ptr(smart::ZYLSmartError("busy", false, 0))},
      {"receiver lost later", false, std::make_exception_ptr(HostServiceError::receiver("TV offline"))},
  };
  for (const auto& c : cases) {
    beeps = 0;
    service->stabilityRefusesAtOnce = c.atOnce;
    service->tvFailure = c.failure;
    // There is no check for a running test here: in the first two rows it may already be over when
    // the call returns. The controller must not enter the test state again after such an early
    // end.
    controller->benchmarkStability();
    ASSERT_TRUE(eventually([&] { return !controller->benchmarkingTV; })) << c.what;
    EXPECT_FALSE(controller->streaming) << c.what;
    EXPECT_EQ(beeps, 1) << c.what;
    // Error texts are shown as they are and carry no catalog key. Without an exception the
    // expected text is the busy message spelled out below.
    EXPECT_FALSE(controller->localizedStatus) << c.what;
    const auto expected = c.failure ? errorDescription(c.failure) : std::string("Host sedang digunakan");
    EXPECT_EQ(status(), expected) << c.what;
    EXPECT_EQ(sheet(), nullptr) << c.what;
  }
}

}  // namespace
}  // namespace zyl::host
