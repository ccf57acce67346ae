// The host's tests of a television receiver: the benchmark over the fixed
// profiles, the network, audio and speaker tests and the worker's recovery
// probe. Each waits on a global queue and reports on the main queue.
#include <array>
#include <chrono>
#include <cstring>
#include <utility>

#include "platform/clock.hpp"
#include "platform/global_queue.hpp"
#include "platform/main_queue.hpp"
#include "platform/secure_random.hpp"
#include "stream-host/secure-control/local_ipv4_address.hpp"
#include "stream-host/secure-control/secure_control_error.hpp"
#include "stream-host/service/cast_rules.hpp"
#include "stream-host/service/host_service.hpp"
#include "stream-host/service/tv_benchmark_steps.hpp"

namespace zyl::host {
namespace {

using namespace std::chrono_literals;
using platform::Json;

constexpr std::chrono::duration<double> kReceiverTimeout = 6s;
constexpr std::chrono::duration<double> kUploadTimeout = 20s;
constexpr auto kSettleTime = 1500ms;
constexpr auto kMeasureWindow = 5s;
constexpr auto kSampleInterval = 250ms;

platform::DomainFailure hostError(int code, const char* description) {
  return platform::DomainFailure({kHostErrorDomain, code, description});
}

// 8 bytes of the secure random source; the worker takes neither 0 nor 1.
std::uint64_t sessionToken() {
  std::array<std::uint8_t, 8> bytes{};
  if (platform::fillRandom(bytes) != 0) throw ZYLSecureControlError::unavailable("Gagal membuat token sesi");
  std::uint64_t token = 0;
  std::memcpy(&token, bytes.data(), bytes.size());
  return castToken(token);
}

// Runs `work` on a global user-initiated queue and hands its value or its
// error to `completion` on the main queue.
template <class Value, class Work>
void runOffMain(std::shared_ptr<HostService> self, Work work, HostServiceApi::TVTestCompletion<Value> completion) {
  platform::GlobalQueue::async(platform::GlobalQueue::Priority::userInitiated,
                               [self = std::move(self), work = std::move(work), completion = std::move(completion)] {
                                 std::variant<Value, std::exception_ptr> result = std::exception_ptr{};
                                 try {
                                   result = work(*self);
                                 } catch (...) {
                                   result = std::current_exception();
                                 }
                                 platform::MainQueue::async([completion, result = std::move(result)] {
                                   if (completion) completion(result);
                                 });
                               });
}

std::string text(const platform::Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

}  // namespace

void HostService::benchmarkTV(std::string tvAddress, std::string accessCode, StreamProfile baseProfile,
                              BenchmarkProgress progress, TVTestCompletion<TVBenchmarkReport> completion) {
  {
    // Silences the media watchdog of an earlier cast.
    std::lock_guard lock(attemptLock_);
    ++castAttempt_;
  }
  runOffMain<TVBenchmarkReport>(
      shared_from_this(),
      [tvAddress = std::move(tvAddress), accessCode = std::move(accessCode), baseProfile = std::move(baseProfile),
       progress = std::move(progress)](HostService& self) {
        return self.runBenchmark(tvAddress, accessCode, baseProfile, progress);
      },
      std::move(completion));
}

TVCapabilitySnapshot HostService::benchmarkCapabilities(const std::string& tvAddress, const std::string& accessCode) {
  const auto body = request(tvAddress, "GET", "/v1/capabilities", accessCode, std::nullopt, std::nullopt,
                            kReceiverTimeout);
  try {
    return platform::parseJson(text(body)).get<TVCapabilitySnapshot>();
  } catch (const std::exception&) {
    throw hostError(10, "Receiver TV perlu diperbarui untuk menjalankan benchmark");
  }
}

TVBenchmarkReport HostService::runBenchmark(const std::string& tvAddress, const std::string& accessCode,
                                            const StreamProfile& baseProfile, const BenchmarkProgress& progress) {
  TVBenchmarkReport report;
  try {
    const auto info = tvInfo(tvAddress);
    if (info.product != "ZYL Stream TV" || info.protocolVersion != 2)
      throw hostError(3, "TV tidak kompatibel dengan benchmark ZYL Protocol v2");
    const auto hostAddress = localIPv4Address(tvAddress);
    if (!hostAddress) throw hostError(1, "Alamat TV harus berada pada jaringan lokal yang sama");
    report.capabilities = benchmarkCapabilities(tvAddress, accessCode);
    stopBenchmarkSession(tvAddress, accessCode);
    platform::sleepFor(kSettleTime);

    const auto& profiles = TVBenchmarkProfile::standard();
    const int total = static_cast<int>(profiles.size());
    for (int step = 1; step <= total; ++step) {
      const auto& profile = profiles[static_cast<std::size_t>(step - 1)];
      platform::MainQueue::async([progress, step, total, message = benchmarkProgressText(profile)] {
        if (progress) progress(step, total, message);
      });
      const auto& decoder =
          profile.videoCodec == StreamVideoCodec::hevc ? report.capabilities.hevc : report.capabilities.h264;
      if (decoder.supports(profile.width, profile.height, profile.fps) == false) {
        report.results.push_back({profile, 0, 0, 0, TVBenchmarkGrade::unsupported, "Ditolak capability decoder"});
        continue;
      }
      auto result = benchmarkProfile(tvAddress, accessCode, *hostAddress, benchmarkStreamProfile(baseProfile, profile),
                                     profile);
      if (!result) {
        // The receiver went away: the rest cannot be measured.
        report.results.push_back({profile, 0, 0, 0, TVBenchmarkGrade::unsupported, "TV terputus saat tes"});
        for (auto later = profiles.begin() + step; later != profiles.end(); ++later)
          report.results.push_back({*later, 0, 0, 0, TVBenchmarkGrade::unsupported, "Tidak diuji; TV offline"});
        break;
      }
      report.results.push_back(std::move(*result));
      platform::sleepFor(kSettleTime);
    }
  } catch (...) {
    stopBenchmarkSession(tvAddress, accessCode);
    restorePassiveArm();
    throw;
  }
  stopBenchmarkSession(tvAddress, accessCode);
  restorePassiveArm();
  return report;
}

std::optional<TVBenchmarkResult> HostService::benchmarkProfile(const std::string& tvAddress,
                                                               const std::string& accessCode,
                                                               const std::string& hostAddress,
                                                               const StreamProfile& stream,
                                                               const TVBenchmarkProfile& profile) {
  const std::uint64_t token = sessionToken();
  engine_->configure(token, stream);
  try {
    (void)request(tvAddress, "POST", "/v1/zyl-cast", accessCode,
                  benchmarkCastBody(stream, {hostAddress, hostID_, receiverHostName(), token}), std::nullopt,
                  kReceiverTimeout);
  } catch (...) {
    engine_->endConfiguredSession();
    return std::nullopt;
  }

  std::optional<EngineTelemetry> sample;
  const auto started = platform::monotonicNow();
  while (platform::monotonicNow() - started < kMeasureWindow) {
    platform::sleepFor(kSampleInterval);
    auto snapshot = engine_->telemetrySnapshot();
    if (snapshot.receiverFPS > 0) sample = std::move(snapshot);
  }
  const bool producedFrames = sample.has_value() && engine_->hasActiveClient();
  const EngineTelemetry numbers = sample ? *sample : engine_->telemetrySnapshot();
  engine_->endConfiguredSession();

  auto grading = gradeBenchmark(profile.fps, producedFrames, numbers.receiverFPS, numbers.lossPercent,
                                numbers.receiverMaximumDecoderQueue);
  return TVBenchmarkResult{profile,        numbers.receiverFPS, numbers.lossPercent, numbers.receiverMaximumDecoderQueue,
                           grading.grade, std::move(grading.note)};
}

void HostService::stopBenchmarkSession(const std::string& tvAddress, const std::string& accessCode) {
  try {
    (void)request(tvAddress, "POST", "/v1/stop", accessCode, Json{{"clientId", hostID_}}, std::nullopt,
                  kReceiverTimeout);
  } catch (...) {
    // Nothing may be running there; the worker's side ends regardless.
  }
  engine_->endConfiguredSession();
}

NetworkTestReport HostService::runNetworkTest(const std::string& tvAddress, const std::string& accessCode) {
  const auto network = networkMember(request(tvAddress, "GET", "/v1/capabilities", accessCode, std::nullopt,
                                             std::nullopt, kReceiverTimeout));
  auto started = platform::monotonicNow();
  (void)request(tvAddress, "GET", "/v1/status", accessCode, std::nullopt, std::nullopt, kReceiverTimeout);
  const auto roundTrip = platform::monotonicNow() - started;
  started = platform::monotonicNow();
  const auto answer =
      request(tvAddress, "POST", "/v1/network-test", accessCode, std::nullopt, networkTestPayload(), kUploadTimeout);
  const auto upload = platform::monotonicNow() - started;
  checkNetworkAnswer(answer);
  return networkReport(network, roundTrip, upload);
}

void HostService::testNetwork(std::string tvAddress, std::string accessCode,
                              TVTestCompletion<NetworkTestReport> completion) {
  runOffMain<NetworkTestReport>(
      shared_from_this(),
      [tvAddress = std::move(tvAddress), accessCode = std::move(accessCode)](HostService& self) {
        return self.runNetworkTest(tvAddress, accessCode);
      },
      std::move(completion));
}

void HostService::analyzeAudio(std::string tvAddress, std::string accessCode,
                               TVTestCompletion<AudioAnalysisReport> completion) {
  runOffMain<AudioAnalysisReport>(
      shared_from_this(),
      [tvAddress = std::move(tvAddress), accessCode = std::move(accessCode)](HostService& self) {
        const auto capabilities = self.request(tvAddress, "GET", "/v1/capabilities", accessCode, std::nullopt,
                                               std::nullopt, kReceiverTimeout);
        return analyzeAudioAnswer(capabilities, self.engine_->telemetrySnapshot());
      },
      std::move(completion));
}

void HostService::testSpeakers(std::string tvAddress, std::string accessCode,
                               TVTestCompletion<std::int64_t> completion) {
  runOffMain<std::int64_t>(
      shared_from_this(),
      [tvAddress = std::move(tvAddress), accessCode = std::move(accessCode)](HostService& self) {
        const auto channels = speakerTestChannels(self.request(tvAddress, "GET", "/v1/capabilities", accessCode,
                                                               std::nullopt, std::nullopt, kReceiverTimeout));
        return speakerChannelsPlayed(self.request(tvAddress, "POST", "/v1/audio-test", accessCode,
                                                  Json{{"channels", channels}}, std::nullopt, kReceiverTimeout));
      },
      std::move(completion));
}

void HostService::runRecoveryProbe(std::function<void(RecoveryProbeReport)> completion) {
  platform::GlobalQueue::async(
      platform::GlobalQueue::Priority::userInitiated,
      [engine = engine_, completion = std::move(completion)]() mutable {
        // The proxy answers its own fallback report when the worker is silent.
        engine->runRecoveryProbe(4, 1.0, 3.0, [completion = std::move(completion)](RecoveryProbeReport report) {
          platform::MainQueue::async([completion, report = std::move(report)] {
            if (completion) completion(report);
          });
        });
      });
}

}  // namespace zyl::host
