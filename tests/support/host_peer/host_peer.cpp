// zyl-test-host-peer: the real host service in a process of its own, as the
// peer the player's tests talk to. Its folders and keychain are temporary
// and removed at exit; the display is display 1 of a fake display service.
//
//   zyl-test-host-peer [--control-port N] [--input-port N] [--engine fake|real]
//                      [--input-log FILE] [--receiver-port N] [--local-consent ask|auto]
//                      [--codecs proven] [--local-engine native|smart]
//                      [--internet-backend PORT --internet-authority FILE]
//                      [--coordinator hand|real] [--discovery loopback]
//                      [--network standard]
//
// With `--discovery loopback` the host answers discovery on its standard
// port and echoes to loopback, so a player's scan aimed there finds it.
// With `--network standard` it serves its network as an installed host
// does: discovery answered on every interface, control and input servers
// listening on all of them (for a player in another network namespace).
// Ports default to 0 (any free port; the "ready" event names them, and the
// source object players must name). The engine worker is the scripted fake
// one, or with `--engine real` the real worker on the synthetic capture
// source, showing the peer's display and reading its leases.
// `--receiver-port` is where a native start calls the player's receiver API
// (default 28001). The service approves a paired player's
// desktop request at once; with `--local-consent ask` it waits for
// `approve` or `deny` as an internet one does. With `--input-log FILE` the input
// of desktop sessions is recorded instead of injected, one JSON object a line
// per event in FILE: {"kind":"key","keyCode","down"}, {"kind":"text","text"},
// {"kind":"mouse","type","x","y","button"}, {"kind":"scrollPixels","vertical"}
// or {"kind":"scrollLines","vertical","horizontal"}. With `--codecs proven`
// the host's codec inspection runs on probes that prove every cell, and is
// stored before "ready", so its codec evidence backs a media choice. With
// `--engine real --local-engine smart` the host's engine for local players
// is the smart one: the WebRTC library this build made is installed in a
// bundle of the peer's own, and smart sessions capture a synthetic screen
// (a moving pattern and a tone) with the real encoder; "ready" then says
// whether the library loaded ("smart").
// With `--internet-backend PORT` the host also has an internet route: this
// installation registers its host and player devices at the backend
// stand-in listening on 127.0.0.1:PORT (its certificate issued by the
// authority in `--internet-authority FILE`), the host device under the
// host's TLS key, and runs the host's broker; "internet" names the host's
// device once it is healthy. The peer then plays the host's coordinator:
// an access its broker reports "started" opens an internet session served
// by the service's route (control streams answered over pinned TLS, the
// "extension" stream taken as input), "active" binds it and "closed" ends
// it; each broker event is reported as "internetEvent". `approve` and
// `deny` decide an internet desktop request too. With `--coordinator real`
// (the default when ZYL_TEST_HOST_PEER_COORDINATOR is "real") the
// application's internet sessions coordinator plays that part instead of
// the peer's own loop, over the host role built on this service, with Qt's
// offscreen event loop as the main queue; "internetEvent" is then not
// reported.
//
// Commands, one a line on standard input:
//   decide accept [INPUTS] | decide decline   the oldest undecided local access
//                                             request; INPUTS defaults to the mask
//                                             selected when it arrived
//   approve | deny                            the oldest pending desktop request
//   stop                                      stops the running desktop session
//   revoke                                    removes every paired device, as the
//                                             host's trusted devices window does
//   stream ADDRESS PORT INPUTS                asks the player there to stream the
//                                             current source, pairing first
//   invite PLAYER-DEVICE-ID [INPUTS]          with `--coordinator real`: the host's
//                                             stream intent to that player device
//                                             for the current source (INPUTS 3)
//   cast ADDRESS PORT CODE [tv|emulator]      casts the display to the television
//                                             receiver there with its access code,
//                                             pairing with it by that code first;
//                                             PORT is the receiver port the peer
//                                             calls (`--receiver-port`); "emulator"
//                                             casts as to an emulator reached over
//                                             loopback (default "tv")
//   quit                                      (or end of input) stops the service
// Events, one JSON object a line on standard output: "ready", "request",
// "decided", "revoked", "desktopRequest", "desktopDecided", "desktopEnded" (a desktop
// request seen live reached a final state, named by "state"), "stopped", "streamRequested", "cast",
// "internet", "internetEvent", "outgoingState" (`--coordinator real`: the
// coordinator's outgoing intent state, on every change), "error", "quit".
#include <netinet/in.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <deque>
#include <exception>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <QApplication>

#include "platform/audio/synthetic_audio_system.hpp"
#include "platform/base64.hpp"
#include "platform/global_queue.hpp"
#include "platform/https/https_client.hpp"
#include "platform/capture/synthetic_screen_source.hpp"
#include "platform/hid/fake_virtual_hid.hpp"
#include "platform/input/recording_input_sink.hpp"
#include "platform/json.hpp"
#include "platform/main_queue.hpp"
#include "smart-bridge/contract/origins.hpp"
#include "smart-client/account/smart_account.hpp"
#include "smart-client/account/smart_http.hpp"
#include "smart-client/bridge/smart_fence.hpp"
#include "smart-client/internet/smart_broker.hpp"
#include "smart-client/internet/tests/account_value.hpp"
#include "smart-client/internet/smart_internet_session.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "smart-client/session/smart_session.hpp"
#include "stream-host/capture/screen_capture.hpp"
#include "stream-host/codecs/runtime_video_capabilities.hpp"
#include "stream-host/codecs/tests/helpers/fake_probe_runner.hpp"
#include "stream-host/desktop-input/mac_desktop_input_server.hpp"
#include "stream-host/desktop/tests/helpers/lease_fixture.hpp"
#include "stream-host/secure-control/device_identity.hpp"
#include "stream-host/secure-control/local_store.hpp"
#include "stream-host/secure-control/pairing_exchange.hpp"
#include "stream-host/service/host_service.hpp"
#include "stream-host/smart/smart_host_route.hpp"
#include "stream-host/smart/smart_video_backend.hpp"
#include "stream-host/window/internet_control_exchange.hpp"
#include "stream-ui/view/qt_main_queue.hpp"
#include "tests/support/backend/device_key.hpp"
#include "tests/support/host_peer/fake_display_host.hpp"
#include "tests/support/local_access_user.hpp"
#include "tests/support/peer_io.hpp"
#include "tests/support/host_peer/real_coordinator.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/synthetic_feed.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::host {

// The service's own test seam: its local access handler is not public.
struct HostServiceDesktopTestAccess {
  static std::shared_ptr<ZYLLocalAccess> localAccess(HostService& service) { return service.localAccess(); }
};

// The broker's: paired players wait for the host user's decision too.
struct DesktopHostServiceTestAccess {
  static void askLocal(DesktopHostService& desktop) {
    std::lock_guard guard(desktop.lock_);
    desktop.askLocal_ = true;
  }
};

}  // namespace zyl::host

namespace {

using namespace std::chrono_literals;
using zyl::platform::Json;
using zyl::smart::test::accountValue;
namespace host = zyl::host;

struct Arguments {
  std::uint16_t controlPort = 0;
  std::uint16_t inputPort = 0;
  bool realEngine = false;
  bool loopbackDiscovery = false;
  bool standardNetwork = false;
  std::optional<std::string> inputLog;
  std::optional<std::uint16_t> receiverPort;
  bool askLocal = false;
  bool provenCodecs = false;
  bool smartLocal = false;
  std::optional<std::uint16_t> internetBackend;
  std::optional<std::string> internetAuthority;
  bool realCoordinator = false;
};

void emit(const Json& event) { zyl::test::emitEvent(event); }

void usage(const std::string& why) {
  std::cerr << "zyl-test-host-peer: " << why << "\n";
  std::exit(64);
}

std::uint16_t port(std::string_view text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value > 65535) usage("bad port " + std::string(text));
  return static_cast<std::uint16_t>(value);
}

Arguments parse(int argc, char** argv) {
  Arguments arguments;
  if (const char* chosen = std::getenv("ZYL_TEST_HOST_PEER_COORDINATOR"))
    arguments.realCoordinator = std::string_view(chosen) == "real";
  for (int index = 1; index < argc; ++index) {
    const std::string_view name = argv[index];
    if (index + 1 >= argc) usage("missing value after " + std::string(name));
    const std::string_view value = argv[++index];
    if (name == "--control-port") arguments.controlPort = port(value);
    else if (name == "--input-port") arguments.inputPort = port(value);
    else if (name == "--input-log") arguments.inputLog = std::string(value);
    else if (name == "--receiver-port") arguments.receiverPort = port(value);
    else if (name == "--local-consent" && (value == "ask" || value == "auto")) arguments.askLocal = value == "ask";
    else if (name == "--engine" && (value == "fake" || value == "real")) arguments.realEngine = value == "real";
    else if (name == "--codecs" && value == "proven") arguments.provenCodecs = true;
    else if (name == "--local-engine" && (value == "native" || value == "smart"))
      arguments.smartLocal = value == "smart";
    else if (name == "--internet-backend") arguments.internetBackend = port(value);
    else if (name == "--internet-authority") arguments.internetAuthority = std::string(value);
    else if (name == "--discovery" && value == "loopback") arguments.loopbackDiscovery = true;
    else if (name == "--network" && value == "standard") arguments.standardNetwork = true;
    else if (name == "--coordinator" && (value == "hand" || value == "real"))
      arguments.realCoordinator = value == "real";
    else usage("unknown argument " + std::string(name) + " " + std::string(value));
  }
  if (arguments.smartLocal && !arguments.realEngine) usage("--local-engine smart needs --engine real");
  if (arguments.internetBackend.has_value() != arguments.internetAuthority.has_value())
    usage("--internet-backend and --internet-authority go together");
  return arguments;
}

host::StreamProfile displayProfile() {
  host::StreamProfile profile;
  profile.width = 1920;
  profile.height = 1080;
  profile.fps = 60;
  profile.bitrateMbps = 20;
  profile.remoteInputEnabled = true;
  profile.source.mode = host::StreamSourceMode::display;
  profile.source.displayID = host::lease_test::kDisplay;
  return profile;
}

Json lineOf(const zyl::platform::RecordedInput& event) {
  using Kind = zyl::platform::RecordedInput::Kind;
  switch (event.kind) {
    case Kind::key: return {{"kind", "key"}, {"keyCode", event.keyCode}, {"down", event.down}};
    case Kind::text: return {{"kind", "text"}, {"text", event.text}};
    case Kind::mouse:
      return {{"kind", "mouse"},
              {"type", static_cast<int>(event.mouse)},
              {"x", event.point.x},
              {"y", event.point.y},
              {"button", event.button}};
    case Kind::scrollPixels: return {{"kind", "scrollPixels"}, {"vertical", event.vertical}};
    case Kind::scrollLines:
      return {{"kind", "scrollLines"}, {"vertical", event.vertical}, {"horizontal", event.horizontal}};
  }
  return Json::object();
}

// Records what the host injects and writes each event to the log as it
// comes, so a test can read it back while the host runs.
class LoggedInputSink final : public zyl::platform::InputSink {
 public:
  explicit LoggedInputSink(const std::string& path) : file_(path, std::ios::trunc) {
    if (!file_) throw std::runtime_error("input log unavailable");
  }

  bool trusted() override { return recorded_.trusted(); }
  bool consoleAvailable() override { return recorded_.consoleAvailable(); }
  std::optional<zyl::platform::InputPoint> cursorPosition() override { return recorded_.cursorPosition(); }
  bool postKey(std::uint16_t keyCode, bool down) override {
    return logged([&] { return recorded_.postKey(keyCode, down); });
  }
  bool postText(std::string_view text) override {
    return logged([&] { return recorded_.postText(text); });
  }
  bool postMouse(zyl::platform::MouseEventType type, zyl::platform::InputPoint point, int button) override {
    return logged([&] { return recorded_.postMouse(type, point, button); });
  }
  bool postScrollPixels(std::int32_t vertical) override {
    return logged([&] { return recorded_.postScrollPixels(vertical); });
  }
  bool postScrollLines(std::int32_t vertical, std::int32_t horizontal) override {
    return logged([&] { return recorded_.postScrollLines(vertical, horizontal); });
  }

 private:
  // One lock over posting and writing keeps the lines in injection order.
  template <typename Post>
  bool logged(Post post) {
    std::lock_guard guard(lock_);
    const bool posted = post();
    for (const auto& event : recorded_.take()) file_ << lineOf(event).dump() << '\n' << std::flush;
    return posted;
  }

  std::mutex lock_;
  zyl::platform::RecordingInputSink recorded_;
  std::ofstream file_;
};

host::HostService::Options options(const Arguments& arguments, const std::filesystem::path& root) {
  // The engine worker: the scripted one, or the real one on the synthetic
  // sources, which reads the leases and pairings where the application
  // keeps them (the default folder), so the service writes its leases there too.
  host::HostService::Options options =
      zyl::test::fakeDisplayHost(root, arguments.realEngine ? ZYL_TEST_DESKTOP_WORKER : ZYL_ENGINE_FAKE_WORKER);
  if (arguments.realEngine) options.desktop.leases->folder = host::ZYLLocalStore::defaultRoot();
  options.controlPort = arguments.controlPort;
  options.inputPort = arguments.inputPort;
  if (arguments.receiverPort) options.receiverPort = *arguments.receiverPort;
  if (arguments.loopbackDiscovery) {
    options.discovery = {"0.0.0.0", host::DiscoveryResponder::kPort,
                         [] { return std::vector<in_addr>{in_addr{htonl(INADDR_LOOPBACK)}}; }};
  }
  if (arguments.standardNetwork) {
    options.controlAddress = "0.0.0.0";
    options.inputAddress = "0.0.0.0";
    options.discovery = host::DiscoveryResponder::standardNetwork();
  }
  if (arguments.inputLog) {
    // One log for every lease; controllers on a fake backend, never the machine's.
    const auto sink = std::make_shared<LoggedInputSink>(*arguments.inputLog);
    const auto displays = options.displays;
    options.system.inputInjector = [sink, displays] {
      return std::make_unique<host::MacInputInjector>(
          std::make_unique<host::MacVirtualGamepadManager>(host::MacGamepadProfileSelection::automatic,
                                                           std::make_shared<zyl::platform::FakeVirtualHidBackend>()),
          sink, displays);
    };
  }
  return options;
}

// The smart engine of `--local-engine smart`: the built WebRTC library in a
// bundle of the peer's own (the process's bundle root while it lives), and
// the synthetic screen its sessions capture, fed from a thread of its own.
class SmartEngine {
 public:
  SmartEngine() : root_("ZYL_BUNDLE_ROOT", folder_.path().string()) {
#ifdef ZYL_REAL_WEBRTC
    install(ZYL_REAL_WEBRTC, "lib/zyl-stream/libzyl_webrtc.so", "sdk-manifest.json");
    install(ZYL_REAL_SIGNALING, "lib/zyl-stream/libzyl-signaling.so", "signaling-manifest.json");
#endif
    zyl::platform::ShareableContent content;
    content.displays = {{host::lease_test::kDisplay, 2560, 1440, {0, 0, 2560, 1440}}};
    content.mainDisplayID = host::lease_test::kDisplay;
    screen_->setContent(content);
    // 40 pictures and 50 blocks of 20 ms tone a second to every running capture.
    pump_ = std::jthread([screen = screen_](std::stop_token stop) {
      zyl::test::feedSyntheticScreen(*screen, 0.1f, [](std::uint64_t tick) { return tick % 5 != 4; }, stop);
    });
  }

  // False when this build made no library or it did not load.
  bool available() const { return zyl::smart::ZYLSmartSession::available(); }

  void serve(host::HostService::Options& options) const {
    options.desktop.selectedEngine = [] { return host::ZYLStreamEngine::smart; };
    options.system.smartAvailable = nullptr;  // the loaded library decides
    auto capture = std::make_shared<host::ScreenCaptureSystem>();
    capture->screen = screen_;
    options.system.smartCapture = std::move(capture);
  }

  // Smart sessions stream H.264 with stereo sound from the passive profile.
  static host::StreamProfile passive(host::StreamProfile profile) {
    profile.videoCodec = host::StreamVideoCodec::h264;
    profile.audioLayout = host::StreamAudioLayout::stereo;
    return profile;
  }

 private:
#ifdef ZYL_REAL_WEBRTC
  void install(const std::filesystem::path& built, const std::string& library, const std::string& manifest) const {
    const auto libraries = folder_.path() / "lib" / "zyl-stream";
    const auto manifests = folder_.path() / "share" / "zyl-stream" / "ZYLSmart";
    std::filesystem::create_directories(libraries);
    std::filesystem::create_directories(manifests);
    std::filesystem::copy_file(built, folder_.path() / library);
    std::filesystem::copy_file(built.string() + ".sig", folder_.path() / (library + ".sig"));
    std::filesystem::copy_file(std::filesystem::path(ZYL_REAL_RECEIPTS) / manifest, manifests / manifest);
  }
#endif

  const zyl::test::TempFolder folder_;
  const zyl::test::ScopedEnvironment root_;
  const std::shared_ptr<zyl::platform::SyntheticScreenSource> screen_ =
      std::make_shared<zyl::platform::SyntheticScreenSource>();
  std::jthread pump_;
};

// Where `--internet-backend` and `--internet-authority` put the backend.
zyl::platform::HttpsClient::TestOptions backendOptions(const Arguments& arguments) {
  const auto origin = zyl::platform::parseHttpsUrl(zyl::internet::origin);
  if (!origin) throw std::runtime_error("the backend origin is not an https URL");
  return {*arguments.internetAuthority,
          zyl::platform::HttpsClient::LoopbackRoute{origin->host, origin->port, *arguments.internetBackend}};
}

// The internet route of `--internet-backend`: both device accounts of this
// installation at the backend stand-in, the host's under the key its TLS
// identity pins, so players reach this service's own identity; and the
// host's broker on them.
class InternetRoute {
 public:
  InternetRoute(const Arguments& arguments, const std::filesystem::path& root,
                std::shared_ptr<host::HostService> service)
      : service_(std::move(service)),
        client_(std::make_shared<zyl::platform::HttpsClient>(backendOptions(arguments))),
        hostKey_(std::make_shared<zyl::test::backend::DeviceKey>(
            host::ZYLDeviceIdentity::loaded().identity().privateKey.get())) {
    const std::string hostID = service_->hostID();
    host_ = account("host", root / "internet" / "host" / "device.json", hostID, hostKey_);
    player_ = account("player", root / "internet" / "player" / "device.json", hostID + "-player", playerKey_);
    zyl::smart::ZYLSmartAccount::link(*host_, *player_);
    std::promise<void> activated;
    zyl::smart::ZYLSmartAccount::activate(host_, player_, "Studio", [&activated](std::exception_ptr failure, Json) {
      if (failure)
        activated.set_exception(failure);
      else
        activated.set_value();
    });
    activated.get_future().get();
    // The first refreshes sign in and switch internet access on.
    const auto limit = std::chrono::steady_clock::now() + 30s;
    while (!(accountValue(*host_, {{"op", "refresh"}}).value("enabled", false) &&
             accountValue(*player_, {{"op", "refresh"}}).value("healthy", false))) {
      if (std::chrono::steady_clock::now() >= limit) throw std::runtime_error("the accounts never became healthy");
      std::this_thread::sleep_for(50ms);
    }
    broker_ = zyl::smart::ZYLSmartBroker::create(host_, 0x10A);
    deviceID_ = accountValue(*host_, {{"op", "snapshot"}}).at("device_id");
  }

  ~InternetRoute() {
    for (const auto& [access, route] : routes_) service_->closeInternet(route);
    routes_.clear();
    for (const auto& [access, session] : sessions_) session->close();
    sessions_.clear();
    broker_.reset();
    // The engine's brokers end on a pool thread that still holds the accounts.
    const std::weak_ptr<zyl::smart::ZYLSmartAccount> host = host_;
    const std::weak_ptr<zyl::smart::ZYLSmartAccount> player = player_;
    host_.reset();
    player_.reset();
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (!(host.expired() && player.expired()) && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(10ms);
  }
  InternetRoute(const InternetRoute&) = delete;
  InternetRoute& operator=(const InternetRoute&) = delete;

  const std::string& deviceID() const { return deviceID_; }

  // Acts on what the broker reported since the last look, as the host's
  // coordinator does; each is reported as "internetEvent".
  void poll() {
    const Json events = broker_->call({{"op", "events"}});
    if (!events.is_array()) return;
    for (const Json& entry : events) {
      const std::string access = entry.value("access", "");
      const Json& event = entry.contains("event") ? entry.at("event") : Json::object();
      const std::string name = event.value("event", "");
      std::string failure;
      try {
        if (name == "started") {
          open(access);
        } else if (name == "active") {
          const auto route = find(access);
          if (!route) throw std::runtime_error("internet_host_identity");
          service_->activateInternet(route, event.at("transcript"));
        } else if (name == "closed") {
          close(access);
        }
      } catch (const std::exception& error) {
        failure = error.what();
        // A failed event ends its access.
        if (name != "closed") endAccess(access);
      }
      report("internetEvent", access, event, failure);
    }
  }

  // Decides the internet desktop request `request` of the access `access`.
  void decide(const std::string& access, const std::string& request, bool approve) {
    const auto route = find(access);
    if (!route) throw std::runtime_error("no internet route for the request");
    service_->decideInternet(route, request, approve);
  }

 private:
  std::shared_ptr<host::ZYLSmartHostRoute> find(const std::string& access) const {
    const auto found = routes_.find(access);
    return found == routes_.end() ? nullptr : found->second;
  }

  static void report(const char* kind, const std::string& access, const Json& event, const std::string& failure) {
    Json reported{{"event", kind}, {"access", access}, {"name", event.value("event", "")}};
    if (event.contains("reason")) reported["reason"] = event.at("reason");
    if (!failure.empty()) reported["error"] = failure;
    emit(reported);
  }

  void endAccess(const std::string& access) {
    try {
      broker_->call({{"op", "end"}, {"access", access}});
    } catch (const std::exception&) {
      // The access ends with its deadline all the same.
    }
  }

  // The host's internet session of a started access. It becomes a route of
  // the service on its first "ready"; its events and streams reach this on
  // the main queue.
  void open(const std::string& access) {
    if (sessions_.contains(access)) throw std::runtime_error("internet_peer");
    const std::weak_ptr<bool> alive = alive_;
    sessions_[access] = zyl::smart::ZYLSmartInternetSession::create(
        broker_->attempt(access), zyl::smart::ZYLSmartOutputs{}, host::ZYLSmartVideoBackend::factory(),
        [this, alive, access](const Json& event) {
          zyl::platform::MainQueue::async([this, alive, access, event] {
            if (alive.lock()) sessionEvent(access, event);
          });
        },
        [this, alive, access](const std::string& kind, const std::string&,
                              std::shared_ptr<zyl::smart::ZYLSmartByteStream> stream) {
          zyl::platform::MainQueue::async([this, alive, access, kind, stream] {
            if (alive.lock()) handOver(access, kind, stream, std::chrono::steady_clock::now() + 1s, alive);
          });
        });
  }

  void sessionEvent(const std::string& access, const Json& event) {
    const std::string name = event.value("event", "");
    const auto session = sessions_.find(access);
    if (name == "ready" && !find(access) && session != sessions_.end()) {
      try {
        routes_[access] = service_->registerInternet(session->second, broker_, "internet");
      } catch (const std::exception& error) {
        session->second->close();
        endAccess(access);
        return report("sessionEvent", access, event, error.what());
      }
    }
    if (const auto route = find(access)) service_->internetEvent(route, event);
    if (name == "closed") close(access);
    report("sessionEvent", access, event, "");
  }

  void close(const std::string& access) {
    if (const auto route = find(access)) service_->closeInternet(route);
    routes_.erase(access);
    if (const auto session = sessions_.find(access); session != sessions_.end()) {
      session->second->close();
      sessions_.erase(session);
    }
    endAccess(access);
  }

  // A stream waits up to 1 s for its session to become a route.
  void handOver(const std::string& access, const std::string& kind,
                std::shared_ptr<zyl::smart::ZYLSmartByteStream> stream, std::chrono::steady_clock::time_point deadline,
                const std::weak_ptr<bool>& alive) {
    if (const auto route = find(access)) return serve(service_, route, kind, std::move(stream));
    if (std::chrono::steady_clock::now() >= deadline) return stream->close();
    zyl::platform::MainQueue::after(std::chrono::milliseconds(10), [this, alive, access, kind, stream, deadline] {
      if (alive.lock())
        handOver(access, kind, stream, deadline, alive);
      else
        stream->close();
    });
  }

  // A stream the player opened: its one control request, or its input.
  static void serve(const std::shared_ptr<host::HostService>& service,
                    const std::shared_ptr<host::ZYLSmartHostRoute>& route, const std::string& kind,
                    std::shared_ptr<zyl::smart::ZYLSmartByteStream> stream) {
    if (!stream) return;
    if (!service || !route) return stream->close();
    if (kind == "extension") {
      try {
        const auto peer = route->peer();
        if (!route->matches(peer)) return stream->close();
        return service->acceptInputStream(std::move(stream), peer.fingerprint, peer.address);
      } catch (const std::exception&) {
        return stream->close();
      }
    }
    if (kind != "control") return stream->close();
    host::InternetControlExchange exchange;
    exchange.stream = std::move(stream);
    exchange.route.access = route->access();
    exchange.route.peerKey = route->peerKey();
    exchange.route.presentOnce = [route](const std::string& request) { return route->presentOnce(request); };
    exchange.route.callBroker = [route](const Json& command) { return route->broker()->call(command); };
    exchange.identity = []() -> const zyl::smart::ZYLSmartTLSIdentity& {
      static const auto identity = host::MacDesktopInputServer::smartIdentity(host::ZYLDeviceIdentity::loaded());
      return identity;
    };
    exchange.control = [weak = std::weak_ptr(service), route](const Json& request) {
      const auto running = weak.lock();
      if (!running) throw std::runtime_error("the service is gone");
      return running->internetControl(route, request);
    };
    // The player's handshake and line may keep it waiting: never on the loop.
    zyl::platform::GlobalQueue::async(zyl::platform::GlobalQueue::Priority::userInitiated,
                                      [exchange = std::move(exchange)] { host::serveInternetControl(exchange); });
  }

  std::shared_ptr<zyl::smart::ZYLSmartAccount> account(
      const std::string& role, const std::filesystem::path& store, const std::string& nativeID,
      const std::shared_ptr<const zyl::test::backend::DeviceKey>& key) const {
    return zyl::smart::ZYLSmartAccount::create(
        role, store, {{"native_id", nativeID}, {"fingerprint", key->fingerprint()}, {"public_key", key->public_key()}},
        [key](std::span<const std::uint8_t> message) { return *zyl::platform::base64Decode(key->sign(message)); },
        [client = client_](const Json& description) { return zyl::smart::ZYLSmartHTTP::request(description, *client); });
  }

  const std::shared_ptr<host::HostService> service_;
  const std::shared_ptr<const zyl::platform::HttpsClient> client_;
  const std::shared_ptr<const zyl::test::backend::DeviceKey> hostKey_;
  const std::shared_ptr<const zyl::test::backend::DeviceKey> playerKey_ =
      std::make_shared<zyl::test::backend::DeviceKey>();
  std::shared_ptr<zyl::smart::ZYLSmartAccount> host_;
  std::shared_ptr<zyl::smart::ZYLSmartAccount> player_;
  std::shared_ptr<zyl::smart::ZYLSmartBroker> broker_;
  std::string deviceID_;
  std::map<std::string, std::shared_ptr<zyl::smart::ZYLSmartInternetSession>> sessions_;
  std::map<std::string, std::shared_ptr<host::ZYLSmartHostRoute>> routes_;
  // Tasks posted to the main queue act only while this lives.
  const std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The peer's main queue: a test queue the loop drains, or with the real
// coordinator Qt's event loop on the offscreen platform, as the
// application's.
class MainLoop {
 public:
  explicit MainLoop(bool qt) {
    if (!qt) {
      test_.emplace();
      return;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_QPA_OFFSCREEN_NO_GLX", "1", 1);
    application_ = std::make_unique<QApplication>(argc_, argv_);
    qt_.emplace();
  }
  void drain() {
    if (test_)
      test_->runPending();
    else
      QCoreApplication::processEvents(QEventLoop::AllEvents);
  }

 private:
  static inline int argc_ = 1;
  static inline char name_[] = "zyl-test-host-peer";
  static inline char* argv_[] = {name_, nullptr};
  std::optional<zyl::platform::TestMainQueue> test_;
  std::unique_ptr<QApplication> application_;
  // After the application: it goes first.
  std::optional<zyl::ui::QtMainQueue> qt_;
};

class Peer {
 public:
  // Decides an internet desktop request (access, request, approve).
  using DecideInternet = std::function<void(const std::string&, const std::string&, bool)>;
  Peer(std::shared_ptr<host::HostService> service, DecideInternet decideInternet)
      : service_(std::move(service)), decideInternet_(std::move(decideInternet)) {}

  // Reports requests that arrived since the last look.
  void watch() {
    if (const auto access = host::HostServiceDesktopTestAccess::localAccess(*service_)) user_.watch(*access);
    for (const auto& lease : service_->desktop()->snapshots(false)) {
      if (host::live(lease.state))
        liveDesktop_.insert(lease.requestID);
      else if (liveDesktop_.erase(lease.requestID))
        emit({{"event", "desktopEnded"}, {"requestId", lease.requestID}, {"state", host::word(lease.state)}});
      if (lease.state != host::DesktopLeaseState::pending || !seenDesktop_.insert(lease.requestID).second) continue;
      undecidedDesktop_.push_back(lease.requestID);
      emit({{"event", "desktopRequest"},
            {"requestId", lease.requestID},
            {"clientRequestId", lease.clientID},
            {"name", lease.name},
            {"inputs", lease.requestedInputs}});
    }
  }

  // False once told to quit.
  bool command(const std::string& line) {
    const auto parts = zyl::test::commandWords(line);
    if (parts.empty()) return true;
    try {
      if (parts[0] == "quit") return false;
      if (parts[0] == "decide" && parts.size() >= 2 && (parts[1] == "accept" || parts[1] == "decline")) {
        decide(parts[1] == "accept", parts.size() > 2 ? std::optional<int>(std::stoi(parts[2])) : std::nullopt);
      } else if ((parts[0] == "approve" || parts[0] == "deny") && parts.size() == 1) {
        decideDesktop(parts[0] == "approve");
      } else if (parts[0] == "stop" && parts.size() == 1) {
        stop();
      } else if (parts[0] == "revoke" && parts.size() == 1) {
        revoke();
      } else if (parts[0] == "stream" && parts.size() == 4) {
        stream(parts[1], static_cast<std::uint16_t>(std::stoi(parts[2])), std::stoi(parts[3]));
      } else if (parts[0] == "cast" &&
                 (parts.size() == 4 || (parts.size() == 5 && (parts[4] == "tv" || parts[4] == "emulator")))) {
        cast(parts[1], std::stoi(parts[2]), parts[3],
             parts.size() == 5 && parts[4] == "emulator" ? host::ReceiverConnectionMode::adbEmulator
                                                         : host::ReceiverConnectionMode::physicalTV);
      } else {
        emit({{"event", "error"}, {"command", line}, {"error", "unknown command"}});
      }
    } catch (const std::exception& error) {
      emit({{"event", "error"}, {"command", line}, {"error", error.what()}});
    }
    return true;
  }

 private:
  void decide(bool accept, std::optional<int> inputs) {
    watch();
    user_.decide(host::HostServiceDesktopTestAccess::localAccess(*service_), accept, inputs);
  }

  void decideDesktop(bool approve) {
    watch();
    if (undecidedDesktop_.empty()) throw std::runtime_error("no desktop request waits");
    const std::string id = undecidedDesktop_.front();
    undecidedDesktop_.pop_front();
    std::optional<std::string> access;
    for (const auto& lease : service_->desktop()->snapshots(false)) {
      if (lease.requestID == id && lease.peer.internet) access = lease.peer.internet->access;
    }
    if (access && decideInternet_)
      decideInternet_(*access, id, approve);
    else
      service_->desktop()->decideLocal(id, approve, std::nullopt);
    emit({{"event", "desktopDecided"}, {"requestId", id}, {"approve", approve}});
  }

  void stop() {
    for (const auto& lease : service_->desktop()->snapshots(false)) {
      if (lease.state != host::DesktopLeaseState::approved || !lease.authorization) continue;
      const std::string id = lease.requestID;
      service_->stopDesktopFromUI(lease.authorization->session, lease.authorization->generation,
                                  [id](bool stopped) { emit({{"event", "stopped"}, {"requestId", id}, {"ok", stopped}}); });
      return;
    }
    throw std::runtime_error("no desktop session runs");
  }

  void revoke() {
    const auto access = host::HostServiceDesktopTestAccess::localAccess(*service_);
    if (!access) throw std::runtime_error("no local access");
    const auto records = access->store()->records();
    if (records.empty()) throw std::runtime_error("no paired device");
    for (const auto& record : records) access->store()->policy(record, record.autoJoin, 0, true);
    emit({{"event", "revoked"}, {"count", records.size()}});
  }

  // Asks the player at `address`:`port` to stream the current source,
  // pairing first; the outcome arrives as "streamRequested".
  void stream(const std::string& address, std::uint16_t port, int inputs) {
    service_->requestLocalStream(address, port, std::nullopt, std::nullopt, std::nullopt, inputs,
                                 std::make_shared<zyl::smart::ZYLSmartFence>(), [](std::exception_ptr error) {
                                   std::string word;
                                   try {
                                     if (error) std::rethrow_exception(error);
                                   } catch (const std::exception& failure) {
                                     word = failure.what();
                                   } catch (...) {
                                     word = "unknown";
                                   }
                                   emit({{"event", "streamRequested"}, {"ok", !error}, {"error", word}});
                                 });
  }

  // The service's television cast of the display; the outcome arrives as
  // "cast" with the error's text when it failed.
  void cast(const std::string& address, int port, const std::string& code, host::ReceiverConnectionMode mode) {
    if (port != receiverPort) throw std::runtime_error("this peer calls receivers on port " + std::to_string(receiverPort));
    service_->cast(address, code, displayProfile(), mode, false, "desktop",
                   std::nullopt, [](std::exception_ptr error) {
                     std::string word;
                     try {
                       if (error) std::rethrow_exception(error);
                     } catch (const std::exception& failure) {
                       word = failure.what();
                     } catch (...) {
                       word = "unknown";
                     }
                     emit({{"event", "cast"}, {"ok", !error}, {"error", word}});
                   });
  }

 public:
  std::uint16_t receiverPort = 28001;

 private:
  std::shared_ptr<host::HostService> service_;
  DecideInternet decideInternet_;
  zyl::test::LocalAccessUser user_;
  std::set<std::string> seenDesktop_;
  std::set<std::string> liveDesktop_;  // seen pending or approved, not yet reported ended
  std::deque<std::string> undecidedDesktop_;
};

int run(const Arguments& arguments) {
  const zyl::test::TempFolder folder;
  const zyl::test::ScopedEnvironment config("XDG_CONFIG_HOME", (folder.path() / "config").string());
  const zyl::test::ScopedEnvironment data("XDG_DATA_HOME", (folder.path() / "data").string());
  const zyl::test::ScopedEnvironment cache("XDG_CACHE_HOME", (folder.path() / "cache").string());
  const zyl::test::ScopedEnvironment keys("ZYL_KEYCHAIN_DIR", (folder.path() / "keys").string());
  // An installed host finds its pairing library beside it; this build's
  // copy stands in, so the peer pairs with receivers as that host does.
  const zyl::test::ScopedEnvironment pairing(std::string(host::ZYLPairingExchange::kLibraryVariable),
                                             ZYL_PAIRING_LIBRARY);
  MainLoop mainQueue(arguments.realCoordinator && arguments.internetBackend);

  if (arguments.provenCodecs) {
    host::RuntimeVideoCapabilities::installRunner(std::make_shared<host::test::FakeProbeRunner>());
    host::RuntimeVideoCapabilities::prepareStartup(true, std::nullopt);
    if (!host::RuntimeVideoCapabilities::shared().inventory().wait(host::RuntimeVideoCapabilities::context(), 120)) {
      emit({{"event", "error"}, {"error", "codec inspection stored no report"}});
    }
  }
  // Made before the service, gone after it: its sessions capture from it.
  std::unique_ptr<SmartEngine> smart;
  if (arguments.smartLocal) smart = std::make_unique<SmartEngine>();
  auto settings = options(arguments, folder.path());
  if (smart) smart->serve(settings);
  auto service = host::HostService::create(std::move(settings));
  if (arguments.askLocal) host::DesktopHostServiceTestAccess::askLocal(*service->desktop());
  service->armForReceiver("ABCD", smart ? SmartEngine::passive(displayProfile()) : displayProfile(),
                          host::ReceiverConnectionMode::physicalTV);
  service->start();
  emit({{"event", "ready"},
        {"hostId", service->hostID()},
        {"hostKey", host::ZYLDeviceIdentity::loaded().publicKeyHash()},
        {"controlPort", service->controlPort().value_or(0)},
        {"source", service->currentDesktopSource().snapshot()},
        {"store", host::ZYLLocalStore::defaultRoot().string()},
        {"smart", smart && smart->available()}});
  std::unique_ptr<InternetRoute> internet;
  std::unique_ptr<zyl::test::host_peer::RealCoordinator> coordinator;
  Peer::DecideInternet decideInternet;
  if (arguments.internetBackend && arguments.realCoordinator) {
    coordinator = std::make_unique<zyl::test::host_peer::RealCoordinator>(service, backendOptions(arguments),
                                                                          folder.path(), [&] { mainQueue.drain(); });
    emit({{"event", "internet"}, {"deviceId", coordinator->deviceID()}});
    decideInternet = [&coordinator](const std::string& access, const std::string& request, bool approve) {
      coordinator->decide(access, request, approve);
    };
  } else if (arguments.internetBackend) {
    internet = std::make_unique<InternetRoute>(arguments, folder.path(), service);
    emit({{"event", "internet"}, {"deviceId", internet->deviceID()}});
    decideInternet = [&internet](const std::string& access, const std::string& request, bool approve) {
      internet->decide(access, request, approve);
    };
  }
  Peer peer(service, decideInternet);
  if (arguments.receiverPort) peer.receiverPort = *arguments.receiverPort;
  zyl::test::LineReader input;
  for (bool running = true; running;) {
    mainQueue.drain();
    if (internet) internet->poll();
    peer.watch();
    if (coordinator) coordinator->watch();
    const auto lines = input.poll(20ms);
    if (!lines) break;
    for (const auto& line : *lines) {
      if (coordinator && coordinator->command(line)) continue;
      if (!peer.command(line)) running = false;
    }
  }
  std::promise<void> done;
  service->shutdownForQuit([&done] { done.set_value(); });
  auto finished = done.get_future();
  const auto limit = std::chrono::steady_clock::now() + 10s;
  while (finished.wait_for(10ms) != std::future_status::ready && std::chrono::steady_clock::now() < limit)
    mainQueue.drain();
  coordinator.reset();
  internet.reset();
  service.reset();
  mainQueue.drain();
  emit({{"event", "quit"}});
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const Arguments arguments = parse(argc, argv);
  return zyl::test::runPeer([&arguments] { return run(arguments); });
}
