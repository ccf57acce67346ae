#include "app/engine_worker_mode.hpp"

#include <cstdlib>
#include <memory>

#include "platform/hid/virtual_hid_device.hpp"
#include "stream-host/engine/engine_worker.hpp"
#include "stream-host/profile/protocol_error.hpp"

namespace zyl::app {
namespace {

using host::WorkerEngineServer;

// The media engine's server is not part of this build yet. Until it is,
// the worker runs over this one, which refuses to start: the worker then
// reports "ready" false with this text and ends with status 2, as for any
// server that cannot start, and the application sees an engine that is
// not available rather than one that pretends to stream.
class UnavailableEngineServer final : public WorkerEngineServer {
 public:
  static constexpr const char* kUnavailable = "Engine server belum tersedia pada build ini";

  void setCallbacks(Callbacks) override {}
  void start() override { throw host::ZYLProtocolError::socket(kUnavailable); }
  void stop() override {}
  std::string discoveryState() override { return "offline"; }
  void configure(std::uint64_t, const host::StreamProfile&) override {}
  void armForReceiver(std::uint64_t, const host::StreamProfile&) override {}
  void disarmReceiverIfIdle() override {}
  bool hasArmedReceiver() override { return false; }
  bool hasActiveClient() override { return false; }
  bool hasConfiguredSession() override { return false; }
  bool configureDesktop(const host::DesktopEngineAuthorization&, const host::StreamProfile&) override {
    return false;
  }
  bool stopDesktop(const std::string&, const std::string&) override { return false; }
  std::optional<DesktopOwnership> desktopOwnership() override { return std::nullopt; }
  void stopActiveSession() override {}
  void endConfiguredSession() override {}
  void updateAudio(float, bool) override {}
  void updateVideo(const host::StreamProfile&, std::function<void(std::exception_ptr)> completion) override {
    completion(std::make_exception_ptr(host::ZYLProtocolError::socket(kUnavailable)));
  }
  void runRecoveryProbe(std::uint32_t, double, double, std::function<void(host::RecoveryProbeReport)> completion) override {
    completion({.recoveryRequested = false, .recovered = false, .recoveryMilliseconds = 0,
                .message = "Sesi media belum aktif"});
  }
  host::TelemetryAccumulator& telemetry() override { return telemetry_; }
  host::MacVirtualGamepadManager& gamepads() override {
    if (!gamepads_) {
      gamepads_ = std::make_unique<host::MacVirtualGamepadManager>(host::MacGamepadProfileSelection::automatic,
                                                                   platform::systemVirtualHidBackend());
    }
    return *gamepads_;
  }
  void resetGamepads() override {}

 private:
  host::TelemetryAccumulator telemetry_;
  std::unique_ptr<host::MacVirtualGamepadManager> gamepads_;  // made on first use
};

}  // namespace

void runEngineWorker() {
  host::EngineWorker::create(std::make_unique<UnavailableEngineServer>())->run();
  std::_Exit(0);  // run() ends the process itself
}

}  // namespace zyl::app
