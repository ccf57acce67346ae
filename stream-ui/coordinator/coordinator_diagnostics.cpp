// Diagnostics: four findings at once from what the coordinator knows, then
// every discovered host probed in parallel and the answering ones
// speed-tested one after another, each host one line.
#include <charconv>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "stream-core/control/network_measurement.hpp"
#include "stream-ui/coordinator/mobile_coordinator.hpp"
#include "stream-ui/presentation/copy.hpp"

namespace zyl::ui {

namespace task = platform::task;

namespace {

constexpr std::chrono::milliseconds kProbeTimeout{1500};
constexpr std::string_view kDot = " \u00B7 ";

// Fixed-point digits as the C locale writes them, whatever the process's.
std::string fixed(double value, int precision) {
  // The largest double has 309 digits before the point; with a sign, the point and the one or two
  // decimals used here it still fits.
  char digits[384];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, precision);
  if (error != std::errc()) return "nan";
  return {digits, end};
}

// Zero and positive values get a plus, so 12.34 at one decimal reads "+12.3". The sign is taken
// from the finished text, so -0.04 reads "-0.0" and not "+-0.0".
std::string signedFixed(double value, int precision) {
  std::string text = fixed(value, precision);
  return text.starts_with('-') ? text : "+" + text;
}

// Takes the most detailed source there is: the statistics, else the decoded picture's size, else
// the mere fact that a stream is on. The order matters, since later cases can hold together with
// earlier ones.
std::string streamingMetricsText(const ZYLDashboardPresentation& now) {
  if (const auto& s = now.streamStatistics) {
    // The same words in both languages.
    return fixed(s->measuredFramesPerSecond, 1) + "/" + std::to_string(s->targetFramesPerSecond) + " FPS" +
           std::string(kDot) + fixed(s->networkRoundTripMilliseconds, 1) + " ms RTT" + std::string(kDot) +
           fixed(s->packetLossPercent, 2) + "% loss" + std::string(kDot) + "queue " +
           std::to_string(s->decoderQueue) + "/" + std::to_string(s->maximumDecoderQueue) + std::string(kDot) +
           "A/V " + signedFixed(s->audioVideoDriftMilliseconds, 1) + " ms" + std::string(kDot) +
           std::to_string(s->droppedVideoFrames) + " dropped" + std::string(kDot) +
           std::to_string(s->recoveredVideoFrames) + " recovered" + std::string(kDot) +
           std::to_string(s->audioUnderruns) + " audio underruns";
  }
  if (const auto& format = now.videoFormat) {
    return ZYLCopy::text("Active session", "Sesi aktif") + std::string(kDot) + std::to_string(format->width) +
           "\u00D7" + std::to_string(format->height) + " " + ZYLCopy::text("frame decoded", "frame didekode");
  }
  if (now.streaming) return ZYLCopy::text("Active session \u00B7 waiting for video", "Sesi aktif \u00B7 menunggu video");
  return ZYLCopy::text("No active stream", "Tidak ada stream aktif");
}

// The run's Host text over the other four as they are now.
ZYLDiagnosticPresentation withHostText(const ZYLDiagnosticPresentation& now, std::string hosts) {
  return {now.localNetwork(), std::move(hosts), now.streamingMetrics(), now.decoder(), now.controllers()};
}

// One probe off the main queue: the connect time, or nothing when it failed.
ZYLMobileCoordinator::Task<std::optional<double>> probe(core::ZYLDiscoveredHost host) {
  // A failed connect becomes an empty value here, so one dead host does not throw out of the loop
  // in diagnosticsRun that collects the answers.
  auto reach = [host = std::move(host)]() -> std::optional<double> {
    try {
      return core::ZYLControlClient::reachability(host, kProbeTimeout);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  };
  co_return co_await task::offMain(reach);
}

// Cancels the probes still running when the run ends early.
struct ProbeSet {
  // The set lives in the run's coroutine frame, so the destructor covers every way out of the run,
  // early returns included.
  std::vector<ZYLMobileCoordinator::Task<std::optional<double>>> tasks;
  ~ProbeSet() {
    for (const auto& probe : tasks) probe.cancel();
  }
};

}  // namespace

void ZYLMobileCoordinator::runDiagnostics() {
  // Stops the earlier run before the new text is shown. That run looks for a stop request before
  // it publishes, so it does not write its old result over the new one.
  if (diagnosticsTask_) diagnosticsTask_->cancel();
  const auto now = current();
  const std::string localNetwork = now->searching ? ZYLCopy::text("Discovery in progress", "Discovery berlangsung")
                                                  : ZYLCopy::text("Discovery completed", "Discovery selesai");
  const std::string controllers =
      now->controllers.empty()
          ? ZYLCopy::text("No controllers reported", "Tidak ada controller yang dilaporkan")
          : std::to_string(now->controllers.size()) + ZYLCopy::text(" connected", " terhubung");
  const std::size_t count = snapshot_.hosts.size();
  const std::string hosts =
      count == 0 ? ZYLCopy::text("No Host is available for the network test", "Tidak ada Host untuk pengujian jaringan")
                 : ZYLCopy::text("Testing ", "Menguji ") + std::to_string(count) +
                       ZYLCopy::text(" Host(s) on the local network\u2026", " Host di jaringan lokal\u2026");
  // Published before the run starts, so the user has findings at once; the run later replaces just
  // the Host text.
  setPresentation(&ZYLDashboardPresentation::diagnostics,
                  ZYLDiagnosticPresentation(localNetwork, hosts, streamingMetricsText(*now), decoderDiagnostic_,
                                            controllers));
  if (count == 0) return;
  // The run gets its own copy of the host list and a weak reference, so later discovery does not
  // shift its indices and a slow network does not keep the coordinator alive.
  diagnosticsTask_ = diagnosticsRun(weak_from_this(), identityResult(), snapshot_.hosts, localDeviceID_, trustStore_);
}

ZYLMobileCoordinator::Task<> ZYLMobileCoordinator::diagnosticsRun(Weak weak, Task<Identity> identityTask,
                                                                  std::vector<core::ZYLDiscoveredHost> hosts,
                                                                  std::string localDeviceID,
                                                                  std::shared_ptr<core::ZYLTrustStore> trustStore) {
  // Every probe starts now; the answers are taken in list order.
  ProbeSet probes;
  for (const auto& host : hosts) probes.tasks.push_back(probe(host));
  std::vector<std::optional<double>> connectTimes;
  Identity identity;
  try {
    // The probes are already running, so waiting for them in turn takes about as long as the
    // slowest, not the sum. One entry is added per host, which keeps connectTimes in step with
    // hosts.
    for (const auto& running : probes.tasks) connectTimes.push_back(co_await running);
    if (co_await task::stopRequested() || weak.expired()) co_return;
    try {
      identity = co_await identityTask;
    } catch (const platform::CancellationError&) {
      throw;
    } catch (...) {
      identity = nullptr;
    }
  } catch (const platform::CancellationError&) {
    co_return;
  }
  // The speed tests need the identity, so without it the connect times are dropped and one message
  // stands for the whole Host text.
  if (!identity) {
    const auto self = weak.lock();
    if (!self) co_return;
    const auto now = self->current();
    self->setPresentation(&ZYLDashboardPresentation::diagnostics,
                          withHostText(now->diagnostics, ZYLCopy::text("Secure identity unavailable",
                                                                       "Identitas aman tidak tersedia")));
    co_return;
  }

  std::string lines;
  for (std::size_t index = 0; index < hosts.size(); ++index) {
    if (co_await task::stopRequested()) co_return;
    // The reference stays valid across the waits below because hosts is a by-value parameter kept
    // in the coroutine's frame.
    const auto& host = hosts[index];
    std::string line = host.name + std::string(kDot);
    if (!connectTimes[index]) {
      line += ZYLCopy::text("unreachable", "tidak terjangkau");
    } else {
      line += fixed(*connectTimes[index], 0) + " ms" + std::string(kDot);
      // Captured by value, so the work off the main queue owns its copies and keeps the identity
      // and the trust store alive while it runs.
      auto measure = [host, localDeviceID, identity, trustStore] {
        return core::ZYLControlClient::networkTest(host, localDeviceID, core::ZYLControlClient::kLargestNetworkTest,
                                                   *identity, trustStore);
      };
      try {
        const core::ZYLNetworkSpeedResult speed = co_await task::offMain(measure);
        line += fixed(speed.megabitsPerSecond, 1) + " Mbps";
      } catch (const platform::CancellationError&) {
        co_return;
      } catch (...) {
        line += ZYLCopy::text("speed failed", "uji kecepatan gagal") + ": " + controlMessage(std::current_exception());
      }
    }
    // The break goes before each line but the first, so the text does not end in an empty line.
    if (!lines.empty()) lines += '\n';
    lines += line;
  }
  // The last speed test may have finished just as a newer run replaced this one; without this
  // check the old lines would overwrite the new run's text.
  if (co_await task::stopRequested()) co_return;
  const auto self = weak.lock();
  if (!self) co_return;
  // Read again here because the other four findings may have changed during the run, and copies
  // from its start would bring back old ones.
  const auto now = self->current();
  self->setPresentation(&ZYLDashboardPresentation::diagnostics, withHostText(now->diagnostics, std::move(lines)));
}

}  // namespace zyl::ui
