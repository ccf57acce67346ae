#pragma once
// The options of a host service on display 1 of a fake display service, as
// the host peer and the tests that run a host of their own start it: its
// servers on loopback, its desktop leases under `root`, the store in the
// default folder (under the test's data folder), `worker` as its engine
// worker, a console, trusted input, the native engine and neither Steam nor
// the smart engine. Ports stay at the options' defaults.
#include <netinet/in.h>

#include <filesystem>
#include <string>
#include <vector>

#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-host/desktop/tests/helpers/lease_fixture.hpp"
#include "stream-host/secure-control/device_identity.hpp"
#include "stream-host/secure-control/local_store.hpp"
#include "stream-host/service/host_service.hpp"

namespace zyl::test {

inline host::HostService::Options fakeDisplayHost(const std::filesystem::path& root, std::string worker) {
  host::HostService::Options options;
  options.controlAddress = "127.0.0.1";
  options.inputAddress = "127.0.0.1";
  options.discovery = {"127.0.0.1", 0, [] { return std::vector<in_addr>{}; }};
  // The service's calls to a player's receiver API check its records there.
  options.localStoreRoot = host::ZYLLocalStore::defaultRoot();
  options.displays = host::lease_test::displays();
  options.desktop.leases = host::lease_test::environment(root / "Desktop", options.displays,
                                                         host::ZYLDeviceIdentity::loaded().publicKeyHash());
  options.workerExecutable = std::move(worker);
  options.desktop.selectedEngine = [] { return host::ZYLStreamEngine::native; };
  options.system.consoleAvailable = [] { return true; };
  options.system.accessibilityTrusted = [] { return true; };
  options.system.displayRevision = [] { return std::optional<std::uint64_t>(1); };
  options.system.geometry = [](std::uint32_t display) {
    if (display != host::lease_test::kDisplay) throw smart::DesktopWire::Failure::unsupported();
    return host::lease_test::record().geometry;
  };
  options.system.steamAvailable = [] { return false; };
  options.system.smartAvailable = [] { return false; };
  return options;
}

}  // namespace zyl::test
