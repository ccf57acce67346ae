/*
 * Builds a real service in the fixture's constructor and feeds it from plain members that a test
 * changes between calls. A document goes through local() or internet() into handle() with a
 * matching peer, and the start and stop hooks store each lease with its completion. Nothing
 * completes by itself: the test calls the stored completion, and until then a start or stop stays
 * pending. The callbacks capture the fixture and read its members when called, so a changed member
 * takes effect at the next call. The helpers for peers, media and requests share their constants,
 * so that their defaults agree with each other.
 */
#pragma once
// A desktop host service on fake parts: a settable clock, display 1 as the
// source, a trust switch, recording publish
// and fence, start and stop hooks that keep their completions, input
// objects on the same clock whose releases are counted, and a main queue
// the test runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/display/fake_display_service.hpp"
#include "platform/main_queue.hpp"
#include "smart-client/desktop/desktop_commands.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-host/desktop-broker/desktop_host_service.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::host::service_test {

namespace wire = smart::DesktopWire;
using platform::Json;

inline const std::string kPlayer = "player-1";
inline const std::string kFingerprint(64, 'b');
inline const std::string kClient(32, 'c');
inline const std::string kIntent = "intent-1";

// The argument is the mask the pairing allows, a sum of bits: 3 covers pointer and keyboard, 4
// controllers, 7 all of them. The id and key must stay those of localPeer(), which carries this
// record.
inline ZYLLocalRecord localRecord(int inputDevices = 7) {
  ZYLLocalRecord record;
  record.id = kPlayer;
  record.key = kFingerprint;
  record.name = "Laptop";
  record.platform = "linux";
  record.peerRole = "player";
  record.localRole = "host";
  record.pairId = std::string(32, 'e');
  record.revision = "1";
  record.inputDevices = inputDevices;
  record.availableInputs = 7;
  record.epoch = "1";
  return record;
}

// A local peer carries a pairing record and no internet authority; internetPeer() is the reverse.
// Tests that bind input channels repeat this key and address.
inline DesktopHostPeer localPeer(int inputDevices = 7) {
  return DesktopHostPeer{kPlayer, kFingerprint, "10.0.0.7", 1, "10.0.0.2", std::nullopt, localRecord(inputDevices),
                         kIntent};
}

// Serves as the peer's authority, the request's member and the expected reply, so a change here
// moves all three together.
inline Json rtcIdentity() {
  return Json{{"version", 12},
              {"stack", "libwebrtc"},
              {"transport_epoch", 1},
              {"host_dtls_sha256", std::string(64, 'a')},
              {"player_dtls_sha256", std::string(64, 'b')}};
}

inline DesktopHostPeer internetPeer(std::uint16_t extras = wire::kInputScope) {
  return DesktopHostPeer{kPlayer,
                         kFingerprint,
                         "internet:access-1",
                         1,
                         "",
                         DesktopInternetAuthority{"access-1", rtcIdentity().dump(), extras},
                         std::nullopt,
                         kIntent};
}

// The smart engine's media document of a profile.
inline Json smartMedia(int width = 1920, int height = 1080, int fps = 60, int mbps = 20, std::string codec = "hevc") {
  // Only h264 gets the high profile; hevc and av1 both use main.
  const std::string profile = codec == "h264" ? "high" : "main";
  return Json{{"width", width},           {"height", height},     {"fps", fps},
              {"fps_mode", "normal"},     {"bitrate_mbps", mbps}, {"codec", codec},
              {"codec_profile", profile}, {"bit_depth", 8},       {"chroma", "420"},
              {"audio_codec", "opus"},    {"audio_channels", 2},  {"audio_sample_rate", 48000}};
}

// Has the same defaults as smartMedia(). They must agree, because a smart request whose two media
// documents differ in width is refused.
inline Json media(int width = 1920, int height = 1080, int fps = 60, int mbps = 20, std::string codec = "hevc") {
  return smart::DesktopMediaProfile(width, height, fps, mbps, "normal", std::move(codec)).json();
}

// Holds one call of the start hook. The test decides its end: true confirms the start, false fails
// it, and no value abandons it.
struct Started {
  DesktopHostLease lease;
  DesktopHostService::StartCompletion complete;
};

struct Stopped {
  DesktopHostLease lease;
  DesktopHostService::StopCompletion complete;
};

class ServiceFixture : public testing::Test {
 protected:
  // The members have their initial values before this body runs, so the callbacks can use them at
  // once. A derived fixture may replace the service later with create() and install().
  ServiceFixture() {
    service = create(settings());
    service->install(hooks());
  }

  // Display 1 as the only display: 2560 x 1440 on 597 mm (109 dpi), 60 Hz.
  std::shared_ptr<platform::FakeDisplayService> displays() const {
    auto display = platform::FakeDisplayService::active(geometry.display, 0, 0, 2560, 1440, 60);
    // Gives the density stored in geometry: 2560 px * 25.4 / 597 mm is 108.9, rounded to 109.
    display.widthMillimetres = 597;
    display.heightMillimetres = 336;
    return std::make_shared<platform::FakeDisplayService>(std::vector{display});
  }

  // The fixture's clock and engine; publish and fence record (or fail when told).
  DesktopHostService::Settings settings() {
    DesktopHostService::Settings settings;
    // Reads the member at each call, so adding to now moves time for the service already running.
    settings.clock = [this] { return now; };
    settings.selectedEngine = [this] { return engine; };
    settings.leases =
        DesktopLeaseEnvironment{folder.path() / "Desktop", displays(), [] { return std::string(64, 'a'); }};
    settings.publish = [this](const DesktopEngineAuthorization& authorization) {
      // Throws before recording, so a failed publish leaves no trace in the list. The fence below
      // works the same way.
      if (publishFails) throw std::runtime_error("publish failed");
      published.push_back(authorization.generation);
    };
    settings.fence = [this](const DesktopEngineAuthorization& authorization) {
      if (fenceFails) throw std::runtime_error("fence failed");
      fenced.push_back(authorization.generation);
    };
    return settings;
  }

  std::shared_ptr<DesktopHostService> create(DesktopHostService::Settings settings) {
    return DesktopHostService::create(
        "host-1",
        [this] {
          // An empty source plays a host without a display; the service answers the player with
          // the word of this failure.
          if (!source) throw wire::Failure::unsupported();
          return *source;
        },
        [this] { return occupied; }, [this](const DesktopHostPeer&) { return trusted; }, std::move(settings));
  }

  DesktopHostService::Hooks hooks() {
    DesktopHostService::Hooks hooks;
    hooks.start = [this](const DesktopHostLease& lease, DesktopHostService::StartCompletion complete) {
      // Keeps the completion instead of calling it. The request therefore stays live, and other
      // requests get busy, until the test completes it.
      starts.push_back({lease, std::move(complete)});
    };
    hooks.stop = [this](const DesktopHostLease& lease, DesktopHostService::StopCompletion complete) {
      stops.push_back({lease, std::move(complete)});
    };
    hooks.changed = [this] { ++changes; };
    hooks.smartFence = [this](const std::string& generation) { smartFenced.push_back(generation); };
    hooks.availableInputs = [this] { return available; };
    hooks.makeInput = [this](const DesktopHostLease& lease) {
      // Built from the lease's granted mask and display generation, so the input object matches
      // the session it serves.
      auto made = std::make_unique<MacDesktopInput>(
          lease.grantedInputs, lease.geometry.generation(), [](const Json&) { return true; }, [this] { ++releases; },
          [] { return true; }, [] { return std::vector<std::string>{}; },
          [this] { return std::chrono::nanoseconds(now); });
      // Taken before ownership passes to the service; the pointer is valid only as long as the
      // service keeps the object.
      input = made.get();
      return made;
    };
    // Ignores the profile and gives the same codec mask for each one.
    hooks.smartMask = [this](const RuntimeCodecProfile&) { return smartCodecs; };
    return hooks;
  }

  // A local session request as the player sends it.
  Json request(const std::string& clientID = kClient, bool audio = true, bool input = true) const {
    Json document = wire::envelope("requestSession", kPlayer);
    document["receiverName"] = "Laptop";
    document["clientRequestId"] = clientID;
    document["sourceId"] = "default";
    // Uses geometry and not source, so the request names the display the fixture began with even
    // after a test has changed or cleared the source.
    document["sourceGeneration"] = geometry.generation();
    document["scopes"] = Json{{"video", true}, {"audio", audio}, {"input", input}};
    return document;
  }
  Json smartRequest(const Json& smart = smartMedia()) const {
    Json document = request();
    // A smart request carries both documents: the plain media and the engine's own, which must
    // describe the same picture.
    document["media"] = media();
    document["localEngine"] = "smart";
    document["smartMedia"] = smart;
    return document;
  }
  // An internet session request asking for pointer and keyboard.
  Json internetRequest(const std::string& clientID = kClient) const {
    Json document = request(clientID);
    // An internet request names its mask inside the document, while a local one passes it beside
    // the document; internet() therefore hands 0 to handle().
    document["inputDevices"] = 3;
    document["rtc"] = rtcIdentity();
    document["media"] = media();
    document["internetMedia"] = smartMedia();
    return document;
  }
  Json command(const std::string& name, const std::string& key, const std::string& value) const {
    Json document = wire::envelope(name, kPlayer);
    document[key] = value;
    return document;
  }
  // Takes session and generation from a reply, so a test can aim at an unknown session by editing
  // a copy. The action id tells a repeated stop from a new one.
  Json stopCommand(const Json& reply, const std::string& action) const {
    Json document = wire::envelope("stopSession", kPlayer);
    document["sessionId"] = reply["sessionId"];
    document["authorizationGeneration"] = reply["authorizationGeneration"];
    document["actionId"] = action;
    return document;
  }

  // Mask 3 fits the default request(), whose input scope is on; a request without that scope needs
  // 0 here.
  Json local(const Json& document, int inputs = 3) { return service->handle(document, localPeer(), false, inputs); }
  Json internet(const Json& document, bool consent = false) {
    return service->handle(document, internetPeer(), consent, 0);
  }
  Json status(const std::string& requestID, const DesktopHostPeer& peer = localPeer()) {
    return service->handle(command("sessionStatus", "requestId", requestID), peer, false, 0);
  }
  DesktopHostLease lease() {
    const auto leases = service->snapshots(false);
    // A non-fatal check, since this function returns a value. The empty case then yields a default
    // lease instead of reading the back of an empty vector.
    EXPECT_FALSE(leases.empty());
    return leases.empty() ? DesktopHostLease{} : leases.back();
  }
  void tick() {
    service->tick([this] { return source; });
  }

  test::TempFolder folder;
  platform::TestMainQueue mainQueue;
  // Nanoseconds, 5000 s to begin with. It is a plain integer, so a test that lets another thread
  // read the clock needs its own atomic one.
  std::uint64_t now = 5'000'000'000'000;
  DesktopDisplayGeometry geometry{1, 0, 0, 2560, 1440, 109, 0};
  // Begins as a copy of geometry and must be declared after it. Tests clear this one, while
  // geometry stays as the reference.
  std::optional<DesktopDisplayGeometry> source = geometry;
  bool occupied = false;
  bool trusted = true;
  ZYLStreamEngine engine = ZYLStreamEngine::native;
  int available = 7;
  std::uint16_t smartCodecs = 0x000A;
  bool publishFails = false;
  bool fenceFails = false;

  std::vector<std::string> published;
  std::vector<std::string> fenced;
  std::vector<std::string> smartFenced;
  std::vector<Started> starts;
  std::vector<Stopped> stops;
  int changes = 0;
  int releases = 0;
  MacDesktopInput* input = nullptr;  // the last one made; owned by the service

  // Declared last and so destroyed first among these members, while everything its callbacks refer
  // to still exists. Keep new members above it.
  std::shared_ptr<DesktopHostService> service;
};

}  // namespace zyl::host::service_test
