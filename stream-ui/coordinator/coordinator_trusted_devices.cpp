// Trusted devices: revoking one, the auto-join switch of a trusted Android
// host, and the state shown for one card of the device list.
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "stream-ui/coordinator/mobile_coordinator.hpp"
#include "stream-ui/presentation/copy.hpp"

namespace zyl::ui {
namespace {

namespace task = platform::task;

// A store change's failure, and the list read after it (none when that
// read failed: the list then stays as it was).
struct TrustChange {
  std::exception_ptr error;
  std::optional<core::ZYLTrustStore::DevicesAndLocalHosts> list;
};

// The list is read after a failed change only when `readAfterFailure`.
template <class Change>
TrustChange changed(core::ZYLTrustStore& store, const Change& change, bool readAfterFailure) {
  TrustChange outcome;
  try {
    change();
  } catch (...) {
    outcome.error = std::current_exception();
    if (!readAfterFailure) return outcome;
  }
  try {
    outcome.list = store.trustedDevicesAndLocalHosts();
  } catch (const std::exception&) {
  }
  return outcome;
}

std::string revokeFailedTitle() { return ZYLCopy::text("Revoke failed", "Pencabutan gagal"); }
std::string revokeFailedMessage() {
  return ZYLCopy::text("The trusted device could not be removed.", "Perangkat tepercaya tidak dapat dihapus.");
}

core::ZYLLocalRole localRoleOf(ZYLUIRole role) {
  return role == ZYLUIRole::host ? core::ZYLLocalRole::host : core::ZYLLocalRole::player;
}

}  // namespace

void ZYLMobileCoordinator::revokeTrustedDevice(const ZYLTrustedDevicePresentation& device) {
  // A pair made in the other role is not this role's to revoke: a stale
  // authorization, refused before the store is touched.
  if (device.localPeer() && device.localPeer()->localRole != localRoleOf(role_)) {
    showFailure(revokeFailedTitle(), revokeFailedMessage());
    return;
  }
  revokeTask(weak_from_this(), trustStore_, device);
}

ZYLMobileCoordinator::Task<> ZYLMobileCoordinator::revokeTask(Weak weak, std::shared_ptr<core::ZYLTrustStore> store,
                                                              ZYLTrustedDevicePresentation device) {
  auto revoke = [store, device] {
    return changed(
        *store,
        [&] {
          if (device.localPeer())
            store->revokeLocal(*device.localPeer());
          else
            store->revoke(device.id());
        },
        false);
  };
  TrustChange outcome = co_await task::offMain(revoke);
  const auto self = weak.lock();
  if (!self) co_return;
  if (outcome.error) {
    self->showFailure(revokeFailedTitle(), revokeFailedMessage());
    co_return;
  }
  // A code-paired device clears any selection; a local pair only its own.
  if (!device.localPeer() || self->current()->selectedDeviceID == device.localPeer()->id)
    self->setPresentation(&ZYLDashboardPresentation::selectedDeviceID, std::nullopt);
  if (outcome.list) self->showTrustedDevices(std::move(*outcome.list));
}

void ZYLMobileCoordinator::setTrustedHostAutoJoin(const ZYLTrustedDevicePresentation& device, bool autoJoin) {
  if (role_ != ZYLUIRole::player) return;
  const auto host = device.localHost();
  if (!host) return;
  autoJoinTask(weak_from_this(), trustStore_, *host, autoJoin);
}

ZYLMobileCoordinator::Task<> ZYLMobileCoordinator::autoJoinTask(Weak weak, std::shared_ptr<core::ZYLTrustStore> store,
                                                                core::ZYLLocalTrustRecord expected, bool autoJoin) {
  // Failed or not, the list is read again so the switch shows what is stored.
  auto write = [store, expected = std::move(expected), autoJoin] {
    return changed(*store, [&] { store->setLocalHostAutoJoin(autoJoin, expected); }, true);
  };
  TrustChange outcome = co_await task::offMain(write);
  const auto self = weak.lock();
  if (!self) co_return;
  if (outcome.error) {
    self->showFailure(ZYLCopy::indonesian() ? "Perangkat tepercaya" : "Trusted devices",
                      controlMessage(outcome.error));
  }
  if (outcome.list) self->showTrustedDevices(std::move(*outcome.list));
}

void ZYLMobileCoordinator::showTrustedDevices(core::ZYLTrustStore::DevicesAndLocalHosts answer) {
  ++trustedDevicesRequest_;
  setPresentation(&ZYLDashboardPresentation::trustedDevices, trustedDeviceRows(std::move(answer)));
}

// Every card with the id changes; the list is published even when none does.
void ZYLMobileCoordinator::setDeviceState(std::string_view deviceID, ZYLDeviceState state) {
  const auto now = current();
  std::vector<ZYLDevicePresentation> devices;
  devices.reserve(now->devices.size());
  for (const auto& card : now->devices) {
    devices.emplace_back(card.id(), card.name(), card.detail(), card.platform(),
                         card.id() == deviceID ? state : card.state(), card.supportsSteam(), card.supportsGamepad());
  }
  setPresentation(&ZYLDashboardPresentation::devices, std::move(devices));
}

}  // namespace zyl::ui
