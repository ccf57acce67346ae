// When a discovery scan runs, which result may still be applied, and what
// the user is told while it runs and when it ends.
#include <algorithm>
#include <chrono>
#include <stop_token>

#include "platform/clock.hpp"
#include "platform/secure_random.hpp"
#include "stream-ui/coordinator/discovery_presentation.hpp"
#include "stream-ui/coordinator/mobile_coordinator.hpp"
#include "stream-ui/presentation/copy.hpp"

namespace zyl::ui {

namespace task = platform::task;
using namespace std::chrono_literals;
using Snapshot = core::ZYLDiscoverySnapshot;

namespace {

constexpr platform::Nanoseconds kMinimumSearchDisplay = 1s;
constexpr platform::Nanoseconds kEmptyResultMessage = 10s;

ZYLMobileCoordinator::Task<Snapshot> productScan() {
  // Stops the scan whenever the task ends early (cancelled, or its frame
  // discarded); after a finished scan the request changes nothing.
  struct StopOnExit {
    std::stop_source source;
    ~StopOnExit() { source.request_stop(); }
  } guard;
  auto scan = [stop = guard.source.get_token()] {
    return core::ZYLDiscoveryClient::scan(ZYLMobileCoordinator::kScanSeconds, stop).get();
  };
  co_return co_await task::offMain(scan);
}

bool holds(const std::vector<ZYLDevicePresentation>& devices, const std::string& id) {
  return std::any_of(devices.begin(), devices.end(), [&](const ZYLDevicePresentation& card) { return card.id() == id; });
}

}  // namespace

ZYLMobileCoordinator::Scanner ZYLMobileCoordinator::productScanner() {
  return [] { return productScan(); };
}

void ZYLMobileCoordinator::refresh() { refresh(true); }

void ZYLMobileCoordinator::refresh(bool manual) {
  if (!manual) {
    if (scanTask_) return;  // the running scan serves
    if (hasDiscoverySnapshot_) {
      apply(snapshot_);
      return;
    }
  } else if (scanTask_) {
    scanTask_->cancel();
  }
  networkRefreshPending_ = false;
  scanGeneration_ = platform::uuidV4Lower();
  setPresentation(&ZYLDashboardPresentation::searching, true);
  setPresentation(&ZYLDashboardPresentation::searchMessage, std::nullopt);
  setPresentation(&ZYLDashboardPresentation::networkLabel, localAddress().value_or(ZYLCopy::networkUnavailable()));
  scanTask_ = scanTask(weak_from_this(), scanner_, scanGeneration_, manual);
}

// Every await is followed by the generation check: cancellation alone does
// not keep an older scan from writing over a newer one.
ZYLMobileCoordinator::Task<> ZYLMobileCoordinator::scanTask(Weak weak, Scanner scanner, std::string generation,
                                                            bool manual) {
  const platform::Nanoseconds begun = platform::bootNow();
  const auto live = [&weak, &generation]() -> std::shared_ptr<ZYLMobileCoordinator> {
    auto self = weak.lock();
    return self && self->scanGeneration_ == generation ? self : nullptr;
  };
  const auto untilMinimum = [begun] { return begun + kMinimumSearchDisplay - platform::bootNow(); };

  std::optional<Snapshot> found;
  bool cancelled = false;
  std::optional<std::string> failure;
  try {
    Task<Snapshot> scanning = scanner();
    found = co_await scanning;
  } catch (const platform::CancellationError&) {
    cancelled = true;
  } catch (const core::CancellationError&) {
    cancelled = true;
  } catch (const std::exception& error) {
    failure = error.what();
  } catch (...) {
    failure = "unknown error";
  }

  if (found) {
    bool dropped = (co_await task::stopRequested()) || !live();
    if (!dropped && manual) {
      try {
        if (const auto remaining = untilMinimum(); remaining > 0ns) co_await task::sleepFor(remaining);
      } catch (const platform::CancellationError&) {
        cancelled = true;
      }
    }
    bool empty = false;
    if (!dropped && !cancelled) {
      const bool stopped = co_await task::stopRequested();
      const auto self = live();
      if (!stopped && self && !self->networkRefreshPending_) {
        self->hasDiscoverySnapshot_ = true;
        self->snapshot_ = *found;
        self->apply(*found);
        empty = manual && self->current()->devices.empty();
        if (empty) {
          self->setPresentation(&ZYLDashboardPresentation::searchMessage,
                                ZYLCopy::text("Search completed. No available devices responded on the local network.",
                                              "Pencarian selesai. Tidak ada perangkat yang merespons di jaringan lokal."));
        }
        self->setPresentation(&ZYLDashboardPresentation::searching, false);
      }
    }
    if (empty) {
      try {
        co_await task::sleepFor(kEmptyResultMessage);
      } catch (const platform::CancellationError&) {
        cancelled = true;
      }
      if (!cancelled) {
        const auto self = live();
        if (self && self->current()->devices.empty()) {
          self->setPresentation(&ZYLDashboardPresentation::searchMessage, std::nullopt);
        }
      }
    }
  }

  if (cancelled) {
    if (const auto self = live()) self->setPresentation(&ZYLDashboardPresentation::searching, false);
  } else if (failure && live()) {
    if (manual) {
      try {
        if (const auto remaining = untilMinimum(); remaining > 0ns) co_await task::sleepFor(remaining);
      } catch (const platform::CancellationError&) {
      }
    }
    const bool stopped = co_await task::stopRequested();
    if (const auto self = live(); self && !stopped && !self->networkRefreshPending_) {
      self->setPresentation(&ZYLDashboardPresentation::searching, false);
      self->setPresentation(&ZYLDashboardPresentation::searchMessage,
                            ZYLCopy::text("Discovery failed", "Discovery gagal") + ": " + *failure);
    }
  }
  endScan(weak, generation);
}

void ZYLMobileCoordinator::endScan(const Weak& weak, const std::string& generation) {
  const auto self = weak.lock();
  if (!self || self->scanGeneration_ != generation) return;  // a newer scan owns the field
  self->scanTask_.reset();
  if (!self->networkRefreshPending_) return;
  self->networkRefreshPending_ = false;
  self->hasDiscoverySnapshot_ = false;
  if (self->localAddress()) {
    self->refresh(false);
  } else {
    self->setPresentation(&ZYLDashboardPresentation::searching, false);
    self->setPresentation(&ZYLDashboardPresentation::networkLabel, ZYLCopy::networkUnavailable());
  }
}

void ZYLMobileCoordinator::apply(const Snapshot& snapshot) {
  setPresentation(&ZYLDashboardPresentation::devices, ZYLDiscoveryPresentation::devices(snapshot, role_));
  const auto now = current();
  if (now->selectedDeviceID && !holds(now->devices, *now->selectedDeviceID)) {
    setPresentation(&ZYLDashboardPresentation::selectedDeviceID, std::nullopt);
  }
  if (now->pairingCodeDeviceID && !holds(now->devices, *now->pairingCodeDeviceID)) {
    setPresentation(&ZYLDashboardPresentation::pairingCodeDeviceID, std::nullopt);
  }
}

}  // namespace zyl::ui
