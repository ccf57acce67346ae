// The stability test: one cast watched second by second.
#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/clock.hpp"
#include "platform/domain_error.hpp"
#include "platform/global_queue.hpp"
#include "platform/main_queue.hpp"
#include "stream-host/service/host_service.hpp"
#include "stream-host/service/stability_tally.hpp"

namespace zyl::host {
namespace {

using namespace std::chrono_literals;

constexpr auto kConnectWindow = 12s;
constexpr auto kConnectPoll = 200ms;

}  // namespace

StabilityTestReport HostService::measureStability(std::int64_t targetFPS, std::int64_t durationSeconds,
                                                  const StabilityProgress& progress) {
  const auto started = platform::monotonicNow();
  while (!engine_->hasActiveClient() && platform::monotonicNow() - started < kConnectWindow)
    platform::sleepFor(kConnectPoll);
  if (!engine_->hasActiveClient())
    throw platform::DomainFailure({"ZYLStability", 1, "Receiver tidak membuka sesi media untuk uji stabilitas"});

  const auto total = stabilitySeconds(durationSeconds);
  StabilityTally tally(total, targetFPS);
  for (std::int64_t second = 1; second <= total; ++second) {
    platform::sleepFor(1s);
    auto snapshot = engine_->telemetrySnapshot();
    tally.add(snapshot, engine_->hasActiveClient());
    if (stabilityProgressSecond(second, total)) {
      platform::MainQueue::async([progress, second, snapshot = std::move(snapshot)] {
        if (progress) progress(second, snapshot);
      });
    }
  }
  return tally.report();
}

void HostService::testStability(std::string tvAddress, std::string accessCode, StreamProfile profile,
                                std::int64_t durationSeconds, StabilityProgress progress,
                                TVTestCompletion<StabilityTestReport> completion) {
  const auto targetFPS = profile.fps;
  auto measure = [weak = weak_from_this(), tvAddress, accessCode, targetFPS, durationSeconds,
                  progress = std::move(progress), completion](std::exception_ptr error) mutable {
    const auto self = weak.lock();
    if (error || !self) {
      // The cast's refusal reaches the caller as it stands.
      platform::MainQueue::async([completion, error] {
        if (completion) completion(error ? error : std::make_exception_ptr(std::runtime_error("host service gone")));
      });
      return;
    }
    platform::GlobalQueue::async(
        platform::GlobalQueue::Priority::userInitiated,
        [self, tvAddress = std::move(tvAddress), accessCode = std::move(accessCode), targetFPS, durationSeconds,
         progress = std::move(progress), completion = std::move(completion)]() mutable {
          StabilityTestReport report;
          try {
            report = self->measureStability(targetFPS, durationSeconds, progress);
          } catch (...) {
            // The cast stays for its own watchdog and the host's stop.
            platform::MainQueue::async([completion, error = std::current_exception()] {
              if (completion) completion(error);
            });
            return;
          }
          self->stop(tvAddress, accessCode, [completion, report](std::exception_ptr) {
            if (completion) completion(report);
          });
        });
  };
  cast(std::move(tvAddress), std::move(accessCode), std::move(profile), ReceiverConnectionMode::physicalTV, false,
       "desktop", std::nullopt, std::move(measure));
}

}  // namespace zyl::host
