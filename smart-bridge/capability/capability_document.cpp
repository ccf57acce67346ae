#include "smart-bridge/capability/capability_document.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "smart-bridge/capability/capability_stamp.hpp"
#include "smart-bridge/contract/internet_error.hpp"
#include "smart-bridge/evidence/media_profiles.hpp"
#include "smart-bridge/records/display_source.hpp"
#include "smart-bridge/records/validators.hpp"

namespace zyl::internet::capability {

namespace {

using platform::Json;

constexpr std::string_view kProduct = "ZYL Stream Host";
constexpr std::string_view kCommand = "connectionCapabilities";
constexpr std::int32_t kProtocolVersion = 3;
constexpr std::int32_t kDesktopVersion = 3;
constexpr std::int32_t kCapabilityVersion = 5;

constexpr std::array<std::string_view, 7> kStatusWords{"codec_pending", "codec_unverified", "desktop_not_ready",
                                                       "desktop_locked", "windows_sign_in_available", "busy",
                                                       "snapshot_changed"};
constexpr std::array<std::string_view, 7> kErrorKeys{"product",           "protocolVersion", "desktopVersion", "command",
                                                     "capabilityVersion", "hostId",          "status"};
constexpr std::array<std::string_view, 12> kDocumentKeys{
    "product", "protocolVersion", "desktopVersion", "command",    "capabilityVersion", "hostId",
    "status",  "desktop",         "media",          "codecEvidence", "extensions",     "snapshot"};

void require(bool condition) {
  if (!condition) throw Error(false);
}

bool status_word(std::string_view word) {
  return std::find(kStatusWords.begin(), kStatusWords.end(), word) != kStatusWords.end();
}

// Equality with a text; a missing member is the lookup error, another type a mismatch.
bool text_is(const Json& object, std::string_view key, std::string_view expected) {
  const Json& value = object.at(key);
  return value.is_string() && value.get_ref<const std::string&>() == expected;
}

bool boolean_is(const Json& object, std::string_view key, bool expected) {
  const Json& value = object.at(key);
  return value.is_boolean() && value.get<bool>() == expected;
}

Json header_fields(std::string_view host) {
  return Json{{"product", kProduct},
              {"protocolVersion", kProtocolVersion},
              {"desktopVersion", kDesktopVersion},
              {"command", kCommand},
              {"capabilityVersion", kCapabilityVersion},
              {"hostId", host}};
}

void part_header(const Json& part, std::string_view host) {
  require(part.is_object());
  require(text_is(part, "product", kProduct) && text_is(part, "hostId", host) && text_is(part, "status", "ok"));
  pilot::integer(part, "protocolVersion", kProtocolVersion, kProtocolVersion);
  pilot::integer(part, "desktopVersion", kDesktopVersion, kDesktopVersion);
}

void check_media(const Json& media) {
  require(media.is_object());
  const Json& engine = media.at("streamEngine");
  require(engine.is_string());
  const auto word = bounded(media, "streamEngine", 16);
  require(word == "native" || word == "smart");
  const auto mask = pilot::integer(media, "rtpCodecMask", 0, 266);
  require((mask & ~0x10A) == 0);
  require(media.at("adaptiveFps").is_boolean());
}

void check_sources(const Json& desktop, const Json& snapshot) {
  const Json& sources = desktop.at("sources");
  require(sources.is_array() && sources.size() == 1 && source::valid(sources[0]));
  require(sources[0].at("generation") == snapshot.at("sourceGeneration"));
}

void check_evidence(const Json& evidence, std::string_view host, const Json& snapshot, bool sign_in) {
  require(evidence.is_object());
  pilot::integer(evidence, "capabilityVersion", 1, 1);
  require(text_is(evidence, "hostId", host));
  const Json& desktop = evidence.at("desktop");
  require(desktop.is_object() && text_is(desktop, "state", sign_in ? "locked" : "ready"));
  require(desktop.at("binding") == snapshot.at("desktopBinding"));
  const Json& profiles = evidence.at("mediaProfiles");
  require(profiles.is_array() && profiles.size() <= video::kMediaProfileLimit);
}

// A sign-in session streams the locked desktop at a fixed pace: video and input, no audio, no gamepads.
void check_sign_in(const Json& media, const Json& extensions) {
  require(boolean_is(media, "adaptiveFps", false) && boolean_is(media, "uncapped", false));
  pilot::integer(media, "maxFps", 24, 120);
  require(boolean_is(extensions, "gamepadAvailable", false));
  const Json& scopes = extensions.at("availableScopes");
  require(scopes.is_object() && boolean_is(scopes, "video", true) && boolean_is(scopes, "audio", false) &&
          boolean_is(scopes, "input", true));
}

}  // namespace

Json error(std::string_view host, std::string_view word) {
  require(status_word(word));
  Json document = header_fields(host);
  document["status"] = word;
  return document;
}

Json assemble(std::string_view host, const Json& desktop, const Json& media, const Json& evidence,
              const Json& extensions, const Json& before, const Json& after, bool sign_in) {
  if (before != after) return error(host, "snapshot_changed");
  Json document = header_fields(host);
  document["status"] = "ok";
  document["desktop"] = desktop;
  document["media"] = media;
  document["codecEvidence"] = evidence;
  document["extensions"] = extensions;
  document["snapshot"] = before;
  checked(document, host, sign_in);
  return document;
}

void header(const Json& document, std::string_view host) {
  if (!text_is(document, "hostId", host)) throw std::runtime_error("Desktop target changed");
  require(text_is(document, "product", kProduct) && text_is(document, "command", kCommand));
  pilot::integer(document, "protocolVersion", kProtocolVersion, kProtocolVersion);
  pilot::integer(document, "desktopVersion", kDesktopVersion, kDesktopVersion);
  pilot::integer(document, "capabilityVersion", kCapabilityVersion, kCapabilityVersion);
}

std::string status(const Json& document, std::string_view host) {
  header(document, host);
  require(document.at("status").is_string());
  std::string word = bounded(document, "status", 32);
  if (word != "ok") {
    pilot::keys(document, std::span(kErrorKeys));
    require(status_word(word));
  }
  return word;
}

void checked(const Json& document, std::string_view host, bool sign_in) {
  const std::string word = status(document, host);
  if (word != "ok") throw std::runtime_error(word);
  pilot::keys(document, std::span(kDocumentKeys));
  const Json& snapshot = document.at("snapshot");
  check_stamp(snapshot);
  const Json& desktop = document.at("desktop");
  const Json& media = document.at("media");
  const Json& extensions = document.at("extensions");
  check_media(media);
  part_header(desktop, host);
  part_header(media, host);
  part_header(extensions, host);
  check_sources(desktop, snapshot);
  check_evidence(document.at("codecEvidence"), host, snapshot, sign_in);
  if (sign_in) check_sign_in(media, extensions);
  require(platform::writeJsonSorted(document).size() <= kDocumentLimit);
}

}  // namespace zyl::internet::capability
