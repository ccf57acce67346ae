#pragma once
// A host service on the scripted fake worker, a host identity of its own,
// temporary folders, display 1 of a fake display service as the desktop
// source, and switches for the console, the input trust and the display
// reconfiguration counter. Servers listen on loopback at free ports unless
// a test names the fixed ones (the test binary runs in a network of its own).
#include <gtest/gtest.h>

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/main_queue.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-host/desktop/tests/helpers/lease_fixture.hpp"
#include "stream-host/engine/engine_ipc_command.hpp"
#include "stream-host/secure-control/tests/tls_test_support.hpp"
#include "smart-client/session/smart_owned_session.hpp"
#include "stream-host/service/host_service.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::host {

// What the tests arrange inside the service.
struct HostServiceDesktopTestAccess {
  // Runs `task` on the lifecycle queue and waits for it.
  static void onLifecycle(HostService& service, const std::function<void()>& task) {
    service.lifecycleQueue_.sync(task);
  }
  static void block(HostService& service, std::shared_future<void> gate) {
    service.lifecycleQueue_.async([gate] { gate.wait(); });
  }
  // Holds the engine request queue, where the input offer is refreshed,
  // until `gate`; true once the queue waits there (within 20 s).
  static bool blockEngineRequests(HostService& service, std::shared_future<void> gate) {
    const auto entered = std::make_shared<std::promise<void>>();
    auto waiting = entered->get_future();
    service.engineRequests_.async([gate, entered] {
      entered->set_value();
      gate.wait();
    });
    return waiting.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  }
  // The check that follows a lost worker, on the lifecycle queue.
  static void workerLost(HostService& service) {
    service.lifecycleQueue_.sync([&service] { service.workerLost(); });
  }
  static void bind(HostService& service, HostSessionBinding binding) {
    std::lock_guard lock(service.attemptLock_);
    service.activityBinding_ = std::move(binding);
  }
  static std::optional<std::string> desktopGeneration(HostService& service) {
    std::lock_guard lock(service.attemptLock_);
    if (!service.desktopActivity_) return std::nullopt;
    return service.desktopActivity_->generation;
  }
  static void dropPassiveArm(HostService& service) {
    std::lock_guard lock(service.passiveLock_);
    service.passiveArm_.reset();
  }
  static std::optional<bool> start(HostService& service, const DesktopHostLease& lease) {
    std::promise<std::optional<bool>> result;
    service.startDesktop(lease, [&](std::optional<bool> value) { result.set_value(value); });
    return result.get_future().get();
  }
  static bool stop(HostService& service, const DesktopHostLease& lease) {
    std::promise<bool> result;
    service.stopDesktop(lease, [&](bool value) { result.set_value(value); });
    return result.get_future().get();
  }
  static void setDesktop(HostService& service, const std::string& binding, const std::string& session,
                         const std::string& generation) {
    std::lock_guard lock(service.attemptLock_);
    service.desktopActivity_ = HostService::DesktopActivity{binding, session, generation};
  }
  static std::shared_ptr<ZYLLocalAccess> localAccess(HostService& service) { return service.localAccess(); }
  static std::unique_ptr<MacDesktopInput> makeInput(HostService& service, const DesktopHostLease& lease) {
    return service.makeInput(lease);
  }
  // The WebRTC session the host owns under that generation.
  static std::shared_ptr<smart::ZYLSmartSession> smartRuntime(HostService& service, const std::string& generation) {
    const auto host = service.smartHost(generation);
    return host ? host->session->mediaRuntime() : nullptr;
  }
  static void endDesktop(HostService& service) {
    std::lock_guard lock(service.attemptLock_);
    service.desktopActivity_.reset();
  }
  static bool quitFenced(HostService& service) { return service.quitFenced(); }
  static std::optional<std::string> ending(HostService& service) {
    std::lock_guard lock(service.attemptLock_);
    return service.endingBinding_;
  }

  // The receiver client, blocking, as the casting and stop paths call it.
  static platform::Bytes request(HostService& service, const std::string& address, const std::string& method,
                                 const std::string& path, const std::optional<std::string>& code,
                                 const std::optional<platform::Json>& body = std::nullopt,
                                 const std::optional<platform::Bytes>& rawBody = std::nullopt) {
    return service.request(address, method, path, code, body, rawBody, std::chrono::seconds(6));
  }
  static HostService::TVInfo tvInfo(HostService& service, const std::string& address) {
    return service.tvInfo(address);
  }
  static std::string resolveAccessCode(HostService& service, const std::string& address, const std::string& code) {
    return service.resolveAccessCode(address, code);
  }
  static std::optional<std::string> remembered(HostService& service, const std::string& address) {
    std::lock_guard lock(service.receiverAccessLock_);
    const auto found = service.receiverAccessCodes_.find(address);
    if (found == service.receiverAccessCodes_.end()) return std::nullopt;
    return found->second;
  }
};

}  // namespace zyl::host

namespace zyl::host::host_service_test {

using namespace std::chrono_literals;

class HostServiceFixture : public testing::Test {
 protected:
  HostServiceFixture()
      : config_("XDG_CONFIG_HOME", (folder.path() / "config").string()),
        data_("XDG_DATA_HOME", (folder.path() / "data").string()),
        log_("ZYL_FAKE_WORKER_LOG", logPath().string()) {}

  ~HostServiceFixture() override {
    releaseService();
    mainQueue.runPending();
  }

  // A start the test set going may still be calling the player: it must end
  // while this test's folders and environment are in place, and not on a
  // queue thread that outlives the service and the test.
  void releaseService() {
    // A task queued meanwhile (a stop the broker asks for) holds the service
    // too: drain until the test holds the only reference, so the service
    // ends here rather than on its own queue after the test.
    for (int round = 0; service && round < 500; ++round) {
      HostServiceDesktopTestAccess::onLifecycle(*service, [] {});
      if (service.use_count() == 1) break;
      std::this_thread::sleep_for(10ms);
    }
    service.reset();
  }

  std::filesystem::path logPath() const { return folder.path() / "worker.log"; }

  HostService::Options options(std::uint16_t controlPort = 0, std::uint16_t inputPort = 0) {
    HostService::Options options;
    options.controlPort = controlPort;
    options.inputPort = inputPort;
    options.discovery = {"127.0.0.1", 0, [] { return std::vector<in_addr>{}; }};
    options.workerExecutable = ZYL_ENGINE_FAKE_WORKER;
    options.identity = [this]() -> const ZYLDeviceIdentity& { return host.identity(); };
    options.localStoreRoot = storeRoot();
    options.controlAddress = "127.0.0.1";
    options.inputAddress = "127.0.0.1";
    options.displays = lease_test::displays();
    options.desktop.leases = lease_test::environment(folder.path() / "Desktop", lease_test::displays(), host.fingerprint());
    options.desktop.selectedEngine = [] { return ZYLStreamEngine::native; };
    options.desktop.publish = [](const DesktopEngineAuthorization&) {};
    options.desktop.fence = [](const DesktopEngineAuthorization&) {};
    options.system.consoleAvailable = [this] { return console.load(); };
    options.system.accessibilityTrusted = [this] { return trusted.load(); };
    options.system.displayRevision = [this] { return revision; };
    options.system.geometry = [this](std::uint32_t display) {
      ++geometryReads;
      if (geometryFails || display == 0 || display > 2) throw smart::DesktopWire::Failure::unsupported();
      auto geometry = lease_test::record().geometry;
      geometry.display = display;
      return geometry;
    };
    options.system.steamAvailable = [] { return false; };
    return options;
  }

  std::filesystem::path storeRoot() const { return folder.path() / "Local"; }

  // A display-source profile with remote input.
  static StreamProfile displayProfile(std::uint32_t display = lease_test::kDisplay) {
    StreamProfile profile;
    profile.width = 1920;
    profile.height = 1080;
    profile.fps = 60;
    profile.bitrateMbps = 20;
    profile.remoteInputEnabled = true;
    profile.source.mode = StreamSourceMode::display;
    profile.source.displayID = display;
    return profile;
  }

  // The commands the fake worker read, in order.
  std::vector<EngineIPCCommand> workerCommands() const {
    std::vector<EngineIPCCommand> commands;
    std::ifstream file(logPath());
    for (std::string line; std::getline(file, line);) {
      if (auto command = EngineIPCCommand::decodeLine(line)) commands.push_back(std::move(*command));
    }
    return commands;
  }
  std::vector<std::string> workerActions() const {
    std::vector<std::string> actions;
    for (const auto& command : workerCommands()) actions.push_back(command.action);
    return actions;
  }
  // The session commands from the `from`th command on: the service's own
  // queries, such as the input offer's, come in between at any time.
  std::vector<std::string> sessionActions(std::size_t from = 0) const {
    const auto actions = workerActions();
    std::vector<std::string> session;
    for (std::size_t i = from; i < actions.size(); ++i) {
      if (actions[i] == "configure" || actions[i] == "endConfigured" || actions[i] == "arm")
        session.push_back(actions[i]);
    }
    return session;
  }
  bool workerLaunched() const { return std::filesystem::exists(logPath()); }

  // Runs the main queue until `done` or 10 s.
  template <class Condition>
  bool pumpUntil(Condition done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      mainQueue.runPending();
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }

  test::TempFolder folder;
  test::ScopedEnvironment config_;
  test::ScopedEnvironment data_;
  test::ScopedEnvironment log_;
  test::HostIdentity host;
  platform::TestMainQueue mainQueue;
  std::atomic<bool> console = true;
  std::atomic<bool> trusted = true;
  std::optional<std::uint64_t> revision = 1;
  bool geometryFails = false;
  std::atomic<int> geometryReads = 0;
  std::shared_ptr<HostService> service;
};

}  // namespace zyl::host::host_service_test
