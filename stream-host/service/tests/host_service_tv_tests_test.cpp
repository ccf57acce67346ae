// The host's television tests against the system's own receiver service on
// loopback, with the fake worker's telemetry scripted and the benchmark's
// waits in virtual time.
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/clock.hpp"
#include "platform/keychain.hpp"
#include "stream-host/secure-control/pairing_exchange.hpp"
#include "stream-host/secure-control/secure_control_error.hpp"
#include "stream-host/secure-control/tests/client_test_support.hpp"
#include "stream-host/secure-control/trust_store.hpp"
#include "stream-host/service/host_service_error.hpp"
#include "stream-host/service/tests/host_service_fixture.hpp"
#include "tests/support/television_receiver.hpp"

namespace zyl::host::host_service_test {
namespace {

constexpr const char* kTV = "127.0.0.1";
constexpr const char* kCode = "K7Q2";

// The error as "<kind> <code or word>: <description>".
std::string describe(const std::exception_ptr& error) {
  // A null pointer is what await() returns when the completion never came.
  if (!error) return "no answer";
  try {
    // Rethrowing is the only way to reach the typed error behind an exception_ptr. The specific
    // types are caught first, and each gets its own prefix, so the expected strings also pin down
    // which kind of error arrived.
    std::rethrow_exception(error);
  } catch (const platform::DomainFailure& failure) {
    // Domain ZYLHost with code 404 reads "ZYLHost 404: TV menolak permintaan (HTTP 404)".
    return failure.error().domain + " " + std::to_string(failure.error().code) + ": " + failure.error().description;
  } catch (const HostServiceError& failure) {
    return std::string("host ") + failure.what() + ": " + failure.description();
  } catch (const ZYLSecureControlError& failure) {
    return std::string("secure-control ") + failure.what() + ": " + failure.description();
  } catch (const std::exception& failure) {
    return std::string("other ") + failure.what();
  }
}

// Decodes H.264 up to 4K at 60 Hz and no HEVC at all.
core::ZYLReceiverMediaCapabilities h264Only() {
  // The values are positional, with several booleans in a row, so a swapped pair would still
  // compile. The 6 comes back as maximumChannels in the audio analysis test.
  return core::ZYLReceiverMediaCapabilities(true, false, false, false, false, 3840, 2160, 60, 6, false, false);
}

// A test calls receiver() before anything else that needs the service, because that is where the
// service is created. Tests that wait on long measurements then put the clock member in place.
class HostServiceTVTests : public HostServiceFixture {
 protected:
  HostServiceTVTests() {
    (void)test::loadedHostIdentity();
    platform::Keychain().deletePassword(ZYLTrustStore::service(), ZYLTrustStore::kAccount);
    // Default measurements, which the benchmark tests expect back as 58 frames per second, 0.5
    // percent loss and a queue of 2. A test may script others before it starts the receiver.
    scriptTelemetry(R"({"receiverFPS":58,"lossPercent":0.5,"receiverMaximumDecoderQueue":2})");
  }
  // The order matters: real time returns first, then the service is released while its receiver
  // still exists, and the receiver goes last. It may already be gone, since some tests reset it
  // themselves.
  ~HostServiceTVTests() override {
    clock.reset();
    releaseService();
    tv.reset();
  }

  // The stream is a temporary, so the file is flushed and closed by the end of the statement.
  // Truncating replaces the earlier script instead of adding to it.
  void scriptTelemetry(const std::string& members) { std::ofstream(telemetryPath(), std::ios::trunc) << members; }
  // Called while telemetry_ is being initialized, so it must not depend on any member declared in
  // this class.
  std::filesystem::path telemetryPath() const { return folder.path() / "telemetry.json"; }

  // The receiver is built first because its port is needed in the service's settings. Both are
  // running when this returns, so environment variables meant for the worker have to be set
  // earlier.
  void receiver(test::TelevisionReceiver::Settings settings = {}) {
    tv = std::make_unique<test::TelevisionReceiver>(std::move(settings));
    auto settingsForService = options();
    settingsForService.receiverPort = tv->apiPort();
    service = HostService::create(std::move(settingsForService));
    service->start();
  }

  // Runs the main queue until the completion came.
  template <class Value, class Start>
  std::variant<Value, std::exception_ptr> await(Start start) {
    std::optional<std::variant<Value, std::exception_ptr>> result;
    start([&](std::variant<Value, std::exception_ptr> value) { result = std::move(value); });
    EXPECT_TRUE(pumpUntil([&] { return result.has_value(); }));
    // After a timeout the result is a null exception_ptr, so a test that expects a value fails
    // with "no answer" from describe().
    return result.value_or(std::variant<Value, std::exception_ptr>(std::exception_ptr{}));
  }

  // Runs a whole benchmark and keeps every progress line in the progress member. The optional
  // callback lets a test interfere at a chosen step.
  std::variant<TVBenchmarkReport, std::exception_ptr> benchmark(
      std::function<void(int, int, const std::string&)> onProgress = {}) {
    return await<TVBenchmarkReport>([&](auto done) {
      service->benchmarkTV(kTV, kCode, displayProfile(),
                           [&, onProgress](int step, int total, const std::string& text) {
                             // Recorded before the test's callback runs, so the line is kept even
                             // when that callback takes the receiver away. Step 3 of 4 starts with
                             // "3/4 ".
                             progress.push_back(std::to_string(step) + "/" + std::to_string(total) + " " + text);
                             if (onProgress) onProgress(step, total, text);
                           },
                           done);
    });
  }

  // The receiver's handler calls, without its state changes.
  std::vector<std::string> handlerCalls() const {
    std::vector<std::string> calls;
    // Only the first word is kept: "stream" followed by a host ID becomes "stream". An entry
    // without a space stays whole, because find() then returns npos.
    for (const auto& entry : tv->log())
      if (!entry.starts_with("state ")) calls.push_back(entry.substr(0, entry.find(' ')));
    return calls;
  }
  // The sessions that got as far as the worker. A profile refused beforehand leaves no entry, so
  // indexes here do not match indexes in the report.
  std::vector<EngineIPCCommand> configured() const {
    std::vector<EngineIPCCommand> found;
    for (auto& command : workerCommands())
      if (command.action == "configure") found.push_back(command);
    return found;
  }

  // Both variables are in place before any test body creates the service, and as members they are
  // restored only after the destructor body has released it.
  const test::ScopedEnvironment library_{std::string(ZYLPairingExchange::kLibraryVariable), ZYL_PAIRING_LIBRARY};
  const test::ScopedEnvironment telemetry_{"ZYL_FAKE_WORKER_TELEMETRY", telemetryPath().string()};
  std::unique_ptr<test::TelevisionReceiver> tv;
  // Empty until a test fills it, so tests that never call emplace run in real time.
  std::optional<platform::ScopedTestClock> clock;
  std::vector<std::string> progress;
};

// Looks the profile up in the standard list by position, so the expected rows follow that list:
// index 0 is the 4K60 HEVC profile and index 3 the 1080p60 one.
TVBenchmarkResult result(std::size_t index, double fps, double loss, std::int64_t queue, TVBenchmarkGrade grade,
                         std::string note) {
  return {TVBenchmarkProfile::standard().at(index), fps, loss, queue, grade, std::move(note)};
}

TEST_F(HostServiceTVTests, TheBenchmarkStreamsWhatTheDecoderTakesAndGradesWhatTheWorkerMeasured) {
  // Without HEVC the first standard profile cannot be decoded, while the three H.264 ones fit.
  receiver({.media = h264Only()});
  // Set only once the receiver and the service are up, so their start still runs in real time.
  clock.emplace();
  const auto outcome = benchmark();
  ASSERT_TRUE(std::holds_alternative<TVBenchmarkReport>(outcome)) << describe(std::get<std::exception_ptr>(outcome));
  const auto& report = std::get<TVBenchmarkReport>(outcome);

  EXPECT_EQ(report.capabilities.device, "Living Room TV");
  // The refused profile carries zeros because nothing was measured. The other rows repeat the
  // scripted telemetry.
  EXPECT_EQ(report.results,
            (std::vector<TVBenchmarkResult>{
                result(0, 0, 0, 0, TVBenchmarkGrade::unsupported, "Ditolak capability decoder"),
                result(1, 58, 0.5, 2, TVBenchmarkGrade::recommended, "Stabil"),
                result(2, 58, 0.5, 2, TVBenchmarkGrade::recommended, "Stabil"),
                result(3, 58, 0.5, 2, TVBenchmarkGrade::recommended, "Stabil"),
            }));
  EXPECT_EQ(progress, (std::vector<std::string>{"1/4 Menguji 4K60 · HEVC 45 Mbps…", "2/4 Menguji 4K30 · H.264 40 Mbps…",
                                                "3/4 Menguji 1440p60 · H.264 36 Mbps…",
                                                "4/4 Menguji 1080p60 · H.264 20 Mbps…"}));
  // 4K60 was refused without a cast: the worker was configured from 4K30 on.
  const auto sessions = configured();
  // Fatal on purpose, since the lines below index into the list.
  ASSERT_EQ(sessions.size(), 3u);
  EXPECT_EQ(sessions[0].profile->height, 2160);
  EXPECT_EQ(sessions[0].profile->fps, 30);
  EXPECT_EQ(sessions[0].profile->videoCodec, StreamVideoCodec::h264);
  EXPECT_EQ(sessions[2].profile->height, 1080);
  // Each cast gets a token of its own; a reused one would make two sessions look alike.
  EXPECT_NE(sessions[0].token, sessions[1].token);
  // One stop comes before the first cast and one after the last. The casts in between follow each
  // other without a stop.
  EXPECT_EQ(handlerCalls(), (std::vector<std::string>{"stop", "stream", "stream", "stream", "stop"}));
  EXPECT_EQ(tv->count("stream " + service->hostID()), 3u);
}

TEST_F(HostServiceTVTests, AReceiverLostBeforeACastStillGivesAReportOfEveryProfile) {
  receiver({.media = h264Only()});
  clock.emplace();
  {
    // The worker takes a while to configure: long enough for the receiver
    // to go away once the third profile is announced.
    const test::ScopedEnvironment late("ZYL_FAKE_WORKER_LATE", "configure:1000");
    // The engine is restarted so that its worker starts with the delay in its environment. The
    // variable is restored when the block ends, which does not change a process already running.
    service->engine()->stop();
    service->engine()->start();
  }
  // Destroys the receiver from inside the progress callback, after the third profile is announced
  // and before its cast can finish.
  const auto outcome = benchmark([&](int step, int, const std::string&) {
    if (step == 3) tv.reset();
  });
  ASSERT_TRUE(std::holds_alternative<TVBenchmarkReport>(outcome)) << describe(std::get<std::exception_ptr>(outcome));
  // Results measured before the loss are kept. The profile under way is marked as cut off, and the
  // one after it is listed as not tested, so the report still has four rows.
  EXPECT_EQ(std::get<TVBenchmarkReport>(outcome).results,
            (std::vector<TVBenchmarkResult>{
                result(0, 0, 0, 0, TVBenchmarkGrade::unsupported, "Ditolak capability decoder"),
                result(1, 58, 0.5, 2, TVBenchmarkGrade::recommended, "Stabil"),
                result(2, 0, 0, 0, TVBenchmarkGrade::unsupported, "TV terputus saat tes"),
                result(3, 0, 0, 0, TVBenchmarkGrade::unsupported, "Tidak diuji; TV offline"),
            }));
  // The 4K30 session and the lost 1440p60 one; the last profile never reached the worker.
  EXPECT_EQ(configured().size(), 2u);
  // The lost cast's session ended, then the final stop ends it again.
  const auto actions = sessionActions();
  // Guards the iterator arithmetic below: with fewer than three actions, end() - 3 would point
  // before the beginning.
  ASSERT_GE(actions.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(actions.end() - 3, actions.end()),
            (std::vector<std::string>{"configure", "endConfigured", "endConfigured"}));
}

TEST_F(HostServiceTVTests, AFailedCheckStopsAndReArmsBeforeReportingTheError) {
  receiver({.media = h264Only()});
  // Arms the service first, so there is an armed state for the failed benchmark to restore.
  service->armForReceiver(kCode, displayProfile(), ReceiverConnectionMode::physicalTV);
  // The service keeps the port of a receiver that no longer exists, so its first request fails.
  tv.reset();
  const auto outcome = benchmark();
  ASSERT_TRUE(std::holds_alternative<std::exception_ptr>(outcome));
  EXPECT_NE(describe(std::get<std::exception_ptr>(outcome)), "");
  // No profile was announced, so the failure came from the check and not from a cast.
  EXPECT_TRUE(progress.empty());
  const auto actions = sessionActions();
  ASSERT_GE(actions.size(), 3u);
  // The first "arm" is the test's own call, "endConfigured" is the stop, and the second "arm" is
  // the service restoring what it had.
  EXPECT_EQ(std::vector<std::string>(actions.end() - 3, actions.end()),
            (std::vector<std::string>{"arm", "endConfigured", "arm"}));
}

TEST_F(HostServiceTVTests, AudioAnalysisReadsTheReceiverServicesDocument) {
  receiver({.media = h264Only()});
  const auto outcome = await<AudioAnalysisReport>([&](auto done) { service->analyzeAudio(kTV, kCode, done); });
  ASSERT_TRUE(std::holds_alternative<AudioAnalysisReport>(outcome)) << describe(std::get<std::exception_ptr>(outcome));
  const auto& report = std::get<AudioAnalysisReport>(outcome);
  EXPECT_EQ(report.device, "Living Room TV");
  // The receiver's document leads to no known route, so the label and the advice are the ones for
  // an unknown output.
  EXPECT_EQ(report.route, "unknown");
  EXPECT_EQ(report.routeLabel, "Tidak diketahui");
  // Six channels are what the summary below words as "Surround 5.1".
  EXPECT_EQ(report.maximumChannels, 6);
  EXPECT_TRUE(report.compressedFormats.empty());
  EXPECT_EQ(report.advice, (std::vector<std::string>{"Nyalakan soundbar/receiver lalu jalankan analisis ulang."}));
  // The fake worker reports a stream with stereo audio.
  EXPECT_EQ(report.summary,
            "TV melaporkan PCM hingga Surround 5.1 melalui Tidak diketahui. "
            "Sesi aktif mengirim Stereo 2.0 dengan buffer 0.0 ms dan 0 underrun.");
}

TEST_F(HostServiceTVTests, TheReceiverServiceRefusesTheNetworkAndSpeakerTests) {
  receiver();
  const auto network = await<NetworkTestReport>([&](auto done) { service->testNetwork(kTV, kCode, done); });
  ASSERT_TRUE(std::holds_alternative<std::exception_ptr>(network));
  // The receiver cuts the upload off at its body limit: an error, not a hang.
  EXPECT_NE(describe(std::get<std::exception_ptr>(network)), "");

  // Runs on the same service right after the failed upload, so it also shows that the earlier
  // error did not block the next test.
  const auto speakers = await<std::int64_t>([&](auto done) { service->testSpeakers(kTV, kCode, done); });
  ASSERT_TRUE(std::holds_alternative<std::exception_ptr>(speakers));
  EXPECT_EQ(describe(std::get<std::exception_ptr>(speakers)), "ZYLHost 404: TV menolak permintaan (HTTP 404)");
}

TEST_F(HostServiceTVTests, TheRecoveryProbeHandsOnTheWorkersReport) {
  receiver();
  std::optional<RecoveryProbeReport> report;
  // This completion takes a plain report with no error alternative, so await() does not fit and
  // the queue is pumped here directly.
  service->runRecoveryProbe([&](RecoveryProbeReport value) { report = std::move(value); });
  ASSERT_TRUE(pumpUntil([&] { return report.has_value(); }));
  EXPECT_EQ(*report, (RecoveryProbeReport{true, true, 42.5, "pulih"}));
  for (const auto& command : workerCommands()) {
    // The log also holds commands that have nothing to do with the probe.
    if (command.action != "recovery") continue;
    EXPECT_EQ(command.dropEvery, 4u);
    EXPECT_EQ(command.delaySeconds, 1.0);
    EXPECT_EQ(command.durationSeconds, 3.0);
  }
}

// A 640×360 display stream at 30 frames per second that the receiver takes.
StreamProfile stabilityProfile() {
  // The size streamed and the size of the source are separate: a 1920×1080 display is scaled down
  // to 640×360, which keeps the 16:9 shape.
  StreamProfile profile;
  profile.width = 640;
  profile.height = 360;
  profile.fps = 30;
  profile.bitrateMbps = 4;
  profile.videoCodec = StreamVideoCodec::h264;
  profile.source.displayID = lease_test::kDisplay;
  profile.source.nativeWidth = 1920;
  profile.source.nativeHeight = 1080;
  return profile;
}

TEST_F(HostServiceTVTests, TheStabilityTestCastsMeasuresAtLeastTenSecondsAndStops) {
  // The telemetry stays constant, so the average and the minimum frame rate must both come out as
  // 29.5.
  scriptTelemetry(R"({"receiverFPS":29.5,"lossPercent":0.25,"receiverMaximumDecoderQueue":3,)"
                  R"("receiverThermalStatus":1,"receiverAvailableMemoryMB":512})");
  receiver({.media = h264Only()});
  clock.emplace();
  // A request for 5 seconds is raised to 10, while 12 stays 12. Progress arrives at second 1, at
  // multiples of five and at the last second, which gives 1, 5, 10 and then 12 for the longer run.
  for (const auto& [requested, seconds] :
       {std::pair<std::int64_t, std::vector<std::int64_t>>{5, {1, 5, 10}}, {12, {1, 5, 10, 12}}}) {
    SCOPED_TRACE(requested);
    std::vector<std::int64_t> reported;
    const auto outcome = await<StabilityTestReport>([&](auto done) {
      service->testStability(kTV, kCode, stabilityProfile(), requested,
                             [&](std::int64_t second, const EngineTelemetry& telemetry) {
                               reported.push_back(second);
                               EXPECT_EQ(telemetry.receiverFPS, 29.5);
                             },
                             done);
    });
    ASSERT_TRUE(std::holds_alternative<StabilityTestReport>(outcome))
        << describe(std::get<std::exception_ptr>(outcome));
    EXPECT_EQ(reported, seconds);
    // The duration is the time really measured, so the request for 5 seconds reports 10.
    EXPECT_EQ(std::get<StabilityTestReport>(outcome),
              (StabilityTestReport{.durationSeconds = seconds.back(),
                                   .targetFPS = 30,
                                   .averageReceiverFPS = 29.5,
                                   .minimumReceiverFPS = 29.5,
                                   .maximumLossPercent = 0.25,
                                   .maximumDecoderQueue = 3,
                                   .disconnects = 0,
                                   .maximumThermalStatus = 1,
                                   .minimumAvailableMemoryMB = 512}));
    // The receiver stop leaves the activity to its owner's bookkeeping.
    service->finishActivity(std::nullopt);
  }
  // One cast and one stop for each of the two rounds.
  EXPECT_EQ(tv->count("stream"), 2u);
  EXPECT_EQ(tv->count("stop"), 2u);
}

TEST_F(HostServiceTVTests, AReceiverThatNeverOpensItsMediaSessionFailsTheStabilityTest) {
  // Set before receiver(), because the worker has to find it when the service starts.
  const test::ScopedEnvironment idle("ZYL_FAKE_WORKER_IDLE", "1");
  receiver({.media = h264Only()});
  clock.emplace();
  bool progressed = false;
  const auto outcome = await<StabilityTestReport>([&](auto done) {
    service->testStability(kTV, kCode, stabilityProfile(), 5,
                           [&](std::int64_t, const EngineTelemetry&) { progressed = true; }, done);
  });
  ASSERT_TRUE(std::holds_alternative<std::exception_ptr>(outcome));
  EXPECT_EQ(describe(std::get<std::exception_ptr>(outcome)),
            "ZYLStability 1: Receiver tidak membuka sesi media untuk uji stabilitas");
  // Without a media session there is nothing to measure, so not even the first second may be
  // reported.
  EXPECT_FALSE(progressed);
}

TEST_F(HostServiceTVTests, TheCastsRefusalReachesTheStabilityTestUnchanged) {
  receiver({.media = h264Only()});
  service->armForReceiver(kCode, displayProfile(), ReceiverConnectionMode::physicalTV);
  // Gives the armed host to another peer, so the cast that the stability test starts finds it in
  // use.
  HostServiceDesktopTestAccess::bind(*service, {"busy", "10.0.0.9", "", "other"});
  const auto outcome = await<StabilityTestReport>([&](auto done) {
    // The progress callback is left empty, since the refusal comes before any measurement.
    service->testStability(kTV, kCode, stabilityProfile(), 5, {}, done);
  });
  ASSERT_TRUE(std::holds_alternative<std::exception_ptr>(outcome));
  EXPECT_EQ(describe(std::get<std::exception_ptr>(outcome)), "secure-control unavailable: Host sedang digunakan");
  // The refusal is the host's own: no stream request got as far as the receiver.
  EXPECT_EQ(tv->count("stream"), 0u);
}

}  // namespace
}  // namespace zyl::host::host_service_test
