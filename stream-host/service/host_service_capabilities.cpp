// The capability document a player asks for before a desktop session.
#include <algorithm>
#include <cmath>

#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/bridge/smart_json.hpp"
#include "smart-client/desktop/desktop_commands.hpp"
#include "smart-client/desktop/desktop_media_profile.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "platform/user_defaults.hpp"
#include "stream-host/codecs/runtime_video_capabilities.hpp"
#include "stream-host/codecs/smart_codec_evidence.hpp"
#include "stream-host/desktop-broker/stream_engine.hpp"
#include "stream-host/service/host_service.hpp"

namespace zyl::host {
namespace {

namespace wire = smart::DesktopWire;
using platform::Json;

constexpr std::string_view kProduct = "ZYL Stream Host";
constexpr int kControlRevision = 3;
constexpr std::int64_t kCapabilityPort = 48302;

Json checked(Json request) { return smart::ZYLSmartJSON::checked(request); }

// The five members every host object of the document opens with.
Json header(const std::string& host) {
  return Json{{"product", kProduct},
              {"status", "ok"},
              {"hostId", host},
              {"protocolVersion", kControlRevision},
              {"desktopVersion", kControlRevision}};
}

std::uint16_t allowedCodecs(StreamVideoCodec codec) {
  switch (codec) {
    case StreamVideoCodec::h264: return 2;
    case StreamVideoCodec::hevc: return 8;
    case StreamVideoCodec::automatic: break;
  }
  return 2 | 8;
}

// Some profile of the report has an encoder that passed its probe.
bool provesAnEncoder(const Json& evidence) {
  const auto profiles = evidence.find("mediaProfiles");
  if (profiles == evidence.end() || !profiles->is_array()) return false;
  return std::any_of(profiles->begin(), profiles->end(), [](const Json& row) {
    const auto encoders = row.is_object() ? row.find("encoders") : row.end();
    if (!row.is_object() || encoders == row.end() || !encoders->is_array()) return false;
    return std::any_of(encoders->begin(), encoders->end(), [](const Json& encoder) {
      const auto support = encoder.is_object() ? encoder.find("support") : encoder.end();
      return encoder.is_object() && support != encoder.end() && *support == "Supported";
    });
  });
}

struct Stamped {
  StreamProfile profile;
  DesktopDisplayGeometry geometry;
  Json stamp;
};

}  // namespace

Json HostService::connectionCapabilities(const std::string& receiver, const Json& request,
                                         const std::optional<ZYLLocalRecord>& local) {
  const auto failure = [this](const char* word) {
    return checked(Json{{"op", "connection_error"}, {"host", hostID_}, {"status", word}});
  };
  const auto state = [this]() -> Stamped {
    Stamped stamped;
    {
      std::lock_guard lock(passiveLock_);
      if (!passiveArm_) throw smart::ZYLSmartError("desktop_not_ready", false, 0);
      stamped.profile = passiveArm_->profile;
    }
    if (stamped.profile.source.mode != StreamSourceMode::display) {
      throw smart::ZYLSmartError("desktop_not_ready", false, 0);
    }
    stamped.geometry = geometry(stamped.profile.source.displayID);
    const auto [context, generation] = RuntimeVideoCapabilities::inventoryIdentity();
    const Json settings = stamped.profile;  // objects keep their keys sorted
    stamped.stamp = checked(Json{{"op", "connection_stamp"},
                                 {"source", stamped.geometry.generation()},
                                 {"desktop", std::to_string(stamped.geometry.display)},
                                 {"context", context},
                                 {"generation", generation},
                                 {"settings", settings.dump()}});
    return stamped;
  };

  checked(Json{{"op", "connection_profile"}, {"request", request}, {"receiver", receiver}, {"host", hostID_}});
  const bool internet = !local;
  ZYLStreamEngine engine = ZYLStreamEngine::smart;
  if (!internet) {
    engine = options_.desktop.selectedEngine ? options_.desktop.selectedEngine()
                                             : selectedStreamEngine(platform::UserDefaults::standard());
  }
  const bool smartEngine = engine == ZYLStreamEngine::smart;
  const Stamped before = state();

  Json encoder = request;
  encoder.erase("desktopVersion");
  encoder["command"] = "encoderCapabilities";
  encoder["capabilityVersion"] = 1;

  const smart::DesktopMediaProfile session{wire::integer(encoder, "sessionWidth", 2, 3840),
                                           wire::integer(encoder, "sessionHeight", 2, 2160),
                                           wire::integer(encoder, "sessionFps", 24, 1000),
                                           wire::integer(encoder, "bitrateMbps", 3, 100),
                                           "normal",
                                           "auto"};
  std::int64_t ceiling = 120;
  if (!smartEngine) {
    if (before.profile.videoCodec == StreamVideoCodec::h264) {
      ceiling = 60;
    } else {
      const auto displays = options_.displays ? options_.displays : platform::systemDisplayService();
      ceiling = DesktopDisplayGeometry::nativeFPSLimit(
          DesktopDisplayGeometry::refreshRate(before.geometry.display, *displays));
    }
  }
  const auto fitted = session.fitted(before.geometry.width, before.geometry.height, ceiling, 100,
                                     [](const smart::DesktopMediaProfile&) { return true; });
  if (!fitted) throw wire::Failure::unsupported();
  const RuntimeCodecProfile trial{fitted->width, fitted->height, fitted->fps,  8,         fitted->bitrateMbps * 1'000'000,
                                  true,          false,          false,        smartEngine};
  const std::uint16_t allowed = allowedCodecs(before.profile.videoCodec);

  const std::string desktopID = std::to_string(before.geometry.display);
  const Json evidence =
      options_.system.evidence
          ? options_.system.evidence(encoder, hostID_, desktopID, smartEngine, before.profile.encoderMode, trial, allowed)
          : ZYLSmartCodecEvidence::report(encoder, hostID_, desktopID, smartEngine, before.profile.encoderMode, trial,
                                          allowed);
  const auto status = evidence.is_object() ? evidence.find("status") : evidence.end();
  if (!evidence.is_object() || status == evidence.end() || !status->is_string() || *status != "ok") {
    return failure("codec_unverified");
  }
  // A first inspection has proven nothing yet: the player waits for it
  // rather than hearing that this host cannot encode.
  const bool inspecting = options_.system.codecsInspecting ? options_.system.codecsInspecting()
                                                           : RuntimeVideoCapabilities::inspectionChecking();
  if (inspecting && !provesAnEncoder(evidence)) return failure("codec_pending");

  const Json requested = checked(Json{{"op", "evidence_profile"}, {"request", encoder}});
  if (!requested.is_object()) throw wire::Failure::invalid();
  const RuntimeCodecProfile profile{wire::integer(requested, "width", 2, 3840),
                                    wire::integer(requested, "height", 2, 2160),
                                    wire::integer(requested, "fps", 24, 1000),
                                    wire::integer(requested, "bitDepth", 8, 10),
                                    wire::integer(requested, "bitrate", 1, 100'000'000),
                                    wire::boolean(requested, "lowLatency"),
                                    wire::boolean(requested, "hdr"),
                                    wire::boolean(requested, "chroma444"),
                                    smartEngine};

  bool busy = desktop_->busy();
  if (!busy) {
    std::lock_guard lock(attemptLock_);
    busy = activityBinding_.has_value();
  }
  Json desktop = header(hostID_);
  desktop["desktopConsentRequired"] = false;
  desktop["busy"] = busy;
  desktop["sources"] = Json::array({before.geometry.snapshot()});

  Json media = header(hostID_);
  media["maxWidth"] = 3840;
  media["maxHeight"] = 2160;
  media["maxFps"] = ceiling;
  media["maxBitrateMbps"] = 100;
  media["mediaPolicyVersion"] = 1;
  media["uncapped"] = false;
  media["fpsSanityLimit"] = 1000;
  media["rtpCodecMask"] = desktop_->smartMask(profile);
  media["adaptiveFps"] = false;
  media["streamEngine"] = rawValue(engine);

  const int inputs = desktopInputsAvailable();
  Json extensions = header(hostID_);
  extensions["capabilityVersion"] = 2;
  extensions["capabilityPort"] = inputs != 0 ? kCapabilityPort : 0;
  extensions["availableScopes"] = wire::requestedScopes(true, inputs != 0 ? wire::kInputScope : 0);
  extensions["gamepadAvailable"] = inputs > 3;
  extensions["limits"] = Json{{"frameBytes", 65536}, {"normalDesktopOnly", true}};

  const Stamped after = state();
  return checked(Json{{"op", "connection_snapshot"},
                      {"host", hostID_},
                      {"desktop", std::move(desktop)},
                      {"media", std::move(media)},
                      {"evidence", evidence},
                      {"extensions", std::move(extensions)},
                      {"before", before.stamp},
                      {"after", after.stamp},
                      {"internet", internet},
                      {"requested", requested}});
}

}  // namespace zyl::host
