// zyl-test-receiver-peer: the system's own receiver service and, for each
// cast a phone or tablet host asks for, its stream receiver, in a process of
// their own: the receiver a phone host's tests stream to. Its keychain and
// data folders are temporary and removed at exit.
//
//   zyl-test-receiver-peer [--codecs proven]
//
// The service answers on 127.0.0.1 at a free control port (its HTTP API one
// above), device id "receiver-peer", access code "ABCD", player settings of
// 640 × 360 at 30 fps, 3 Mbit/s, H.264. With `--codecs proven` this device's
// codec inventory is stored by probes that prove every row before "ready",
// so its decode evidence backs a choice.
//
// Commands, one a line on standard input:
//   trust FINGERPRINT DEVICEID   trusts a host's key for its device id
//   exit                         the user ends the stream
//   quit                         (or end of input) stops everything
// Events, one JSON object a line on standard output: "ready" ("controlPort",
// "fingerprint", "deviceId", "accessCode"), "stream" (a cast: "token",
// "width", "height"), "streaming", "frames" (each decoded frame: "count",
// "width", "height", "timestampMicros", and "decodedAt", the monotonic clock in
// ns), "roundTrip" ("milliseconds", once),
// "sound" (once audio is buffered), "ended" ("reason"), "error", "quit".
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/clock.hpp"
#include "platform/json.hpp"
#include "platform/keychain.hpp"
#include "platform/secure_random.hpp"
#include "platform/unique_fd.hpp"
#include "stream-core/device-services/receiver_service.hpp"
#include "stream-core/protocol/device_codec_capabilities.hpp"
#include "stream-core/receiver/stream_receiver.hpp"
#include "stream-core/security/tests/support/tls_test_peers.hpp"
#include "tests/support/peer_io.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace {

using namespace std::chrono_literals;
using zyl::platform::Json;
using zyl::test::emitEvent;
namespace core = zyl::core;

constexpr const char* kDeviceID = "receiver-peer";
constexpr const char* kAccessCode = "ABCD";

// A control port whose HTTP port above it is free on loopback now.
std::uint16_t freeControlPort() {
  for (;;) {
    zyl::platform::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) continue;
    socklen_t length = sizeof address;
    ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length);
    const auto port = ntohs(address.sin_port);
    if (port > 1) return static_cast<std::uint16_t>(port - 1);
  }
}

// Every probe of the plan proves its row.
void proveCodecs() {
  core::ZYLDeviceCodecCapabilities::installProbes(
      {.decode =
           [](std::uint32_t codec, const core::ZYLDeviceCodecProfile& profile, bool rtpH264High) {
             return core::ZYLDeviceCodecResult{codec,   "Decode", "Supported", "proven", profile, {},
                                               rtpH264High ? std::optional<bool>(true) : std::nullopt};
           },
       .encode =
           [](std::uint32_t codec, const core::ZYLDeviceCodecProfile& profile) {
             return core::ZYLDeviceCodecResult{codec, "Encode", "Supported", "proven", profile, {}, std::nullopt};
           }});
  core::ZYLDeviceCodecCapabilities::prepareStartup(true);
  core::ZYLDeviceCodecCapabilities::wait(core::ZYLReceiverMediaCapabilities::probeProfile());
}

core::UUID randomGeneration() {
  core::UUID generation;
  zyl::platform::fillRandom(generation.bytes);
  return generation;
}

class Peer {
 public:
  Peer(std::shared_ptr<const core::ZYLDeviceIdentity> identity, std::shared_ptr<core::ZYLTrustStore> store,
       core::ZYLReceiverMediaCapabilities media)
      : store_(store) {
    core::ZYLStreamReceiver::Configuration configuration;
    configuration.identity = identity;
    configuration.trustStore = store;
    configuration.mediaCapabilities = media;
    configuration.permission = [] { return true; };
    configuration.frameHandler = [this](const core::ZYLVideoFrame::Ptr& frame) {
      // The monotonic clock is the machine's: the host compares it with its own.
      const auto decodedAt = zyl::platform::monotonicNow().count();
      emitEvent({{"event", "frames"},
                 {"count", ++frames_},
                 {"width", frame->width()},
                 {"height", frame->height()},
                 {"timestampMicros", frame->timestampMicros},
                 {"decodedAt", decodedAt}});
    };
    configuration.statisticsHandler = [this](const core::ZYLStreamStatistics& statistics) {
      if (statistics.networkRoundTripMilliseconds > 0 && !roundTrip_.exchange(true))
        emitEvent({{"event", "roundTrip"}, {"milliseconds", statistics.networkRoundTripMilliseconds}});
      if (statistics.audioBufferedFrames > 0 && !sound_.exchange(true)) emitEvent({{"event", "sound"}});
    };
    configuration.stateHandler = [](core::ZYLReceiverRuntimeState, const std::string& text) {
      emitEvent({{"event", "state"}, {"text", text}});
    };
    receiver_ = core::ZYLStreamReceiver::create(std::move(configuration));
  }
  ~Peer() {
    receiver_->stop();
    starter_ = {};
  }

  // The receiver service's stream handler: phone hosts only.
  core::ZYLIncomingStreamDecision cast(const core::ZYLIncomingStreamRequest& request) {
    if (request.hostPlatform != "ios") return core::ZYLIncomingStreamDecision::rejected("phone hosts only");
    emitEvent({{"event", "stream"},
               {"token", std::to_string(request.transportToken)},
               {"width", request.width},
               {"height", request.height}});
    starter_ = std::jthread([this, request](std::stop_token stop) {
      try {
        receiver_->start(request, {false, core::FramePacing::lowestLatency, 60, false, false}, randomGeneration(),
                         10.0, false, std::nullopt, nullptr, stop);
        emitEvent({{"event", "streaming"}});
      } catch (const std::exception& error) {
        emitEvent({{"event", "ended"}, {"reason", error.what()}});
      }
    });
    return core::ZYLIncomingStreamDecision::accepted();
  }
  bool stop(std::optional<std::uint64_t> token) {
    const bool stopped = receiver_->stop(token);
    if (stopped) emitEvent({{"event", "ended"}, {"reason", "stop"}});
    return stopped;
  }

  // False once told to quit.
  bool command(const std::string& line) {
    const auto parts = zyl::test::commandWords(line);
    if (parts.empty()) return true;
    if (parts[0] == "quit") return false;
    if (parts[0] == "trust" && parts.size() == 3) {
      zyl::test::trustDevice(*store_, parts[1], parts[2]);
      emitEvent({{"event", "trusted"}, {"deviceId", parts[2]}});
    } else if (parts[0] == "exit" && parts.size() == 1) {
      receiver_->stopByUser();
      emitEvent({{"event", "ended"}, {"reason", "exit"}});
    } else {
      emitEvent({{"event", "error"}, {"command", line}, {"error", "unknown command"}});
    }
    return true;
  }

 private:
  std::shared_ptr<core::ZYLTrustStore> store_;
  std::shared_ptr<core::ZYLStreamReceiver> receiver_;
  std::atomic<int> frames_ = 0;
  std::atomic<bool> roundTrip_ = false;
  std::atomic<bool> sound_ = false;
  std::jthread starter_;
};

int run(bool provenCodecs) {
  const zyl::test::TempFolder folder;
  const zyl::test::ScopedEnvironment config("XDG_CONFIG_HOME", (folder.path() / "config").string());
  const zyl::test::ScopedEnvironment data("XDG_DATA_HOME", (folder.path() / "data").string());
  const zyl::test::ScopedEnvironment cache("XDG_CACHE_HOME", (folder.path() / "cache").string());
  const zyl::test::ScopedEnvironment keys("ZYL_KEYCHAIN_DIR", (folder.path() / "keys").string());
  if (provenCodecs) proveCodecs();

  auto identity = std::make_shared<const core::ZYLDeviceIdentity>(
      "test.receiver-peer", zyl::platform::Keychain(folder.path() / "identity"));
  auto store = core::ZYLTrustStore::create("test.receiver-peer");
  const auto media = core::ZYLReceiverMediaCapabilities::detected(1920, 1080, 60, false, 2, false);
  core::ZYLReceiverStreamingSettings settings;
  settings.width = 640;
  settings.height = 360;
  settings.framesPerSecond = 30;
  settings.bitrateMbps = 3;
  settings.codec = "h264";
  settings.audioChannels = 2;
  auto peer = std::make_shared<Peer>(identity, store, media);
  const std::uint16_t controlPort = freeControlPort();
  auto service = core::ZYLReceiverService::create(
      identity, store, kDeviceID, "Peer TV", "1.0", kAccessCode, true, settings, media, controlPort, 0,
      [peer](const core::ZYLIncomingStreamRequest& request) { return peer->cast(request); },
      [peer](std::optional<std::uint64_t> token) { return peer->stop(token); }, {}, {},
      [](const core::ZYLLocalPairingReview&) {}, [](const std::string&) {}, {},
      [](core::ZYLReceiverRuntimeState, const std::string&) {}, "127.0.0.1");
  service->start();
  emitEvent({{"event", "ready"},
             {"controlPort", controlPort},
             {"fingerprint", identity->fingerprint()},
             {"deviceId", kDeviceID},
             {"accessCode", kAccessCode}});

  zyl::test::LineReader input;
  for (bool running = true; running;) {
    const auto lines = input.poll(50ms);
    if (!lines) break;
    for (const auto& line : *lines) {
      if (!peer->command(line)) running = false;
    }
  }
  service->stop();
  service.reset();
  peer.reset();
  emitEvent({{"event", "quit"}});
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool provenCodecs = false;
  for (int index = 1; index < argc; ++index) {
    const std::string argument = argv[index];
    if (argument == "--codecs" && index + 1 < argc && std::string(argv[index + 1]) == "proven") {
      provenCodecs = true;
      ++index;
    } else {
      std::cerr << "zyl-test-receiver-peer: unknown argument " << argument << "\n";
      return 64;
    }
  }
  return zyl::test::runPeer([provenCodecs] { return run(provenCodecs); });
}
