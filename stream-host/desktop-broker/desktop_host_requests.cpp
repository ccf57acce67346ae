// The request documents of desktop players: checks in a fixed order, then
// one branch per command.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "smart-client/desktop/desktop_commands.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-host/desktop-broker/desktop_host_service.hpp"
#include "stream-host/desktop-broker/impl/desktop_host_entry.hpp"
#include "stream-host/desktop/desktop_masks.hpp"

namespace zyl::host {

namespace wire = smart::DesktopWire;
using Json = platform::Json;
using smart::DesktopMediaProfile;

namespace {

void require(bool condition, wire::Failure failure = wire::Failure::invalid()) {
  if (!condition) throw failure;
}

// An internet request in the local form: the route's input mask taken out,
// its media handed to the smart engine.
Json localForm(const Json& document, int& inputs) {
  inputs = static_cast<int>(wire::integer(document, "inputDevices", 0, 7));
  Json local = document;
  local.erase("inputDevices");
  local.erase("streamIntentId");
  local["localEngine"] = "smart";
  local["smartMedia"] = local["internetMedia"];
  local.erase("internetMedia");
  local.erase("rtc");
  return local;
}

// The smart media repeats the profile and names the one codec profile and
// frame-rate mode the host encodes.
void requireSmartMedia(const Json& smartMedia, bool audio, const std::optional<DesktopMediaProfile>& media) {
  constexpr std::int64_t kAny = std::numeric_limits<std::int64_t>::max();
  require(audio && media.has_value());
  require(wire::integer(smartMedia, "width", -kAny, kAny) == media->width);
  require(wire::integer(smartMedia, "height", -kAny, kAny) == media->height);
  require(wire::integer(smartMedia, "fps", -kAny, kAny) == media->fps);
  require(wire::integer(smartMedia, "bitrate_mbps", -kAny, kAny) == media->bitrateMbps);
  const auto codec = smartMedia.find("codec");
  require(codec != smartMedia.end() && codec->is_string());
  const auto profile = smartMedia.find("codec_profile");
  const auto mode = smartMedia.find("fps_mode");
  require(profile != smartMedia.end() && *profile == (*codec == "h264" ? "high" : "main"),
          wire::Failure::unsupported());
  require(mode != smartMedia.end() && *mode == "normal", wire::Failure::unsupported());
}

// Repeats compare smart media with an absent one counting as {}.
Json comparable(const std::optional<Json>& smartMedia) { return smartMedia ? *smartMedia : Json::object(); }

}  // namespace

Json DesktopHostService::dispatch(const Json& document, const DesktopHostPeer& peer, bool hostConsent,
                                  int localInputs) {
  int inputs = localInputs;
  Json local;
  const Json* checked = &document;
  std::uint16_t extras = localInputs != 0 ? wire::kInputScope : 0;
  if (peer.internet) {
    wire::internetCommand(document, peer.internet->rtc(), peer.internet->extras);
    if (document.at("command") == "requestSession") {
      local = localForm(document, inputs);
      checked = &local;
    }
    extras = peer.internet->extras;
  }
  wire::command(*checked, extras, false);
  require(!closing_);
  require(peer.internet || peer.local);
  require(trusted_(peer));
  require(wire::text(*checked, "receiverId", 128) == peer.id);
  reconcile();

  const std::string command = wire::text(*checked, "command", 128);
  if (command == "localRtcExchange") return localRtcExchange(*checked, peer);
  if (command == "requestSession") return requestSession(*checked, peer, hostConsent, inputs);
  if (command == "sessionStatus") return requestStatus(*checked, peer, false);
  if (command == "cancelSession") return requestStatus(*checked, peer, true);
  return stopSession(*checked, peer);
}

Json DesktopHostService::localRtcExchange(const Json& document, const DesktopHostPeer& peer) {
  const Json& exchange = wire::dictionary(document, "exchange");
  const std::string session = wire::id(exchange, "native_session_id");
  const std::string generation = wire::id(exchange, "native_authorization_generation");
  const EntryPointer entry = authorized(session, generation, &peer);
  require(entry != nullptr, wire::Failure::unsupported());
  // dispatch() has just reconciled under this lock; the next tick meets
  // whatever changed since.
  require(entry->engine == ZYLStreamEngine::smart && reconciledStartable(snapshot(*entry)) != nullptr &&
              hooks_.smartExchange,
          wire::Failure::unsupported());
  Json result = hooks_.smartExchange(exchange, snapshot(*entry), peer.fingerprint);
  Json reply = error("ok");
  reply["hostId"] = hostID_;
  reply["exchange"] = std::move(result);
  return reply;
}

Json DesktopHostService::requestSession(const Json& document, const DesktopHostPeer& peer, bool hostConsent,
                                        int inputs) {
  const std::string clientID = wire::id(document, "clientRequestId");
  const std::string name = wire::text(document, "receiverName", 120);
  const DesktopDisplayGeometry geometry = source_();
  const Json& scopes = wire::dictionary(document, "scopes");
  const bool audio = wire::boolean(scopes, "audio");
  require(inputs >= 0 && inputs <= DesktopInputMask::kAll, wire::Failure::unsupported());
  require(wire::boolean(scopes, "input") == (inputs != 0), wire::Failure::unsupported());
  require(!peer.local || (inputs & ~peer.local->inputDevices) == 0, wire::Failure::unsupported());

  std::optional<DesktopMediaProfile> media;
  if (document.contains("media")) media = DesktopMediaProfile(wire::dictionary(document, "media"));
  const ZYLStreamEngine engine = peer.internet ? ZYLStreamEngine::smart : selectedEngine_();
  std::optional<Json> smartMedia;
  if (const auto found = document.find("smartMedia"); found != document.end() && found->is_object()) {
    smartMedia = *found;
  }
  if (smartMedia) {
    if (engine != ZYLStreamEngine::smart) return error("stream_engine_unavailable");
    requireSmartMedia(*smartMedia, audio, media);
    const RuntimeCodecProfile profile{media->width, media->height, media->fps, 8,   media->bitrateMbps * 1'000'000,
                                      true,         false,         false,      true};
    const auto mask = hooks_.smartMask ? hooks_.smartMask(profile) : defaultSmartMask(profile);
    if ((DesktopCodecMask::bit(smartMedia->at("codec").get<std::string>()) & mask) == 0) {
      return error("stream_engine_media_unavailable");
    }
  } else if (engine != ZYLStreamEngine::native) {
    return error("stream_engine_unavailable");
  }
  require(!media || admitted(*media, geometry, engine), wire::Failure::unsupported());
  require(wire::id(document, "sourceGeneration") == geometry.generation(), wire::Failure::unsupported());

  const auto repeat = std::find_if(entries_.begin(), entries_.end(), [&](const EntryPointer& entry) {
    return entry->peer.id == peer.id && entry->peer.fingerprint == peer.fingerprint && entry->clientID == clientID;
  });
  if (repeat != entries_.end()) {
    const Entry& earlier = **repeat;
    const bool same = earlier.peer == peer && earlier.name == name && earlier.geometry == geometry &&
                      earlier.audio == audio && earlier.media == media && earlier.engine == engine &&
                      earlier.requestedInputs == inputs && comparable(earlier.smartMedia) == comparable(smartMedia);
    return same ? message(earlier) : error("id_conflict");
  }

  if (busy() || occupied_()) return error("busy");
  if (entries_.size() >= kEntryLimit) {
    const auto ended =
        std::find_if(entries_.begin(), entries_.end(), [](const EntryPointer& entry) { return !live(entry->state); });
    if (ended == entries_.end()) return error("busy");
    entries_.erase(ended);
  }

  auto entry = std::make_shared<Entry>();
  entry->peer = peer;
  entry->requestID = wire::nonce();
  entry->clientID = clientID;
  entry->name = name;
  entry->geometry = geometry;
  entry->audio = audio;
  entry->media = media;
  entry->engine = engine;
  entry->smartMedia = smartMedia;
  entry->deadline = clock_() + kDecisionTime;
  entry->requestedInputs = inputs;
  entries_.push_back(entry);

  if ((!peer.internet && !askLocal_) || hostConsent) approveEntry(entry, std::nullopt);
  notify();
  return message(*entry);
}

bool DesktopHostService::admitted(const DesktopMediaProfile& media, const DesktopDisplayGeometry& geometry,
                                  ZYLStreamEngine engine) const {
  if (engine == ZYLStreamEngine::smart) {
    return media.valid() && geometry.width >= media.width && geometry.height >= media.height;
  }
  const double refresh = DesktopDisplayGeometry::refreshRate(geometry.display, *leases_.displays);
  return media.admitted(geometry.width, geometry.height, DesktopDisplayGeometry::nativeFPSLimit(refresh)) &&
         verifiedNativeRate(media);
}

Json DesktopHostService::requestStatus(const Json& document, const DesktopHostPeer& peer, bool cancel) {
  const EntryPointer entry = find(wire::id(document, "requestId"));
  if (!entry || !(entry->peer == peer)) return error("not_found");
  if (cancel && entry->state == DesktopLeaseState::approved) return error("invalid_state");
  if (cancel && entry->state == DesktopLeaseState::pending) {
    entry->state = DesktopLeaseState::cancelled;
    notify();
  }
  return message(*entry);
}

Json DesktopHostService::stopSession(const Json& document, const DesktopHostPeer& peer) {
  const std::string session = wire::id(document, "sessionId");
  const std::string generation = wire::id(document, "authorizationGeneration");
  const std::string action = wire::id(document, "actionId");
  const EntryPointer entry = authorized(session, generation, &peer);
  if (!entry) return error("not_found");
  if (entry->action && *entry->action != action) return error("id_conflict");
  if (entry->state == DesktopLeaseState::approved) {
    entry->action = action;
    beginStop(entry, DesktopLeaseState::stopped);
  } else if (entry->stopResult == true) {
    entry->action = action;
    entry->state = DesktopLeaseState::stopped;
    notify();
  }
  return message(*entry);
}

}  // namespace zyl::host
