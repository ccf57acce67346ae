#include "stream-host/service/cast_rules.hpp"

#include <cmath>
#include <exception>

#include "stream-core/protocol/this_platform.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/encoding/metalfx_spatial_processor.hpp"

namespace zyl::host {
namespace {

using platform::Json;

platform::DomainFailure hostError(int code, std::string text) {
  return platform::DomainFailure({kHostErrorDomain, code, std::move(text)});
}

platform::DomainFailure ruleError(int code, std::string_view key) { return hostError(code, Tr(key)); }

const char* scalingName(StreamScalingMode mode) {
  switch (mode) {
    case StreamScalingMode::fit: return "fit";
    case StreamScalingMode::fill: return "fill";
    case StreamScalingMode::stretch: return "stretch";
    case StreamScalingMode::pixelPerfect: return "pixelPerfect";
  }
  return "fit";
}

const char* touchName(StreamTouchControlMode mode) {
  switch (mode) {
    case StreamTouchControlMode::automatic: return "auto";
    case StreamTouchControlMode::directTouch: return "directTouch";
    case StreamTouchControlMode::gamepad: return "gamepad";
    case StreamTouchControlMode::touchpad: return "touchpad";
    case StreamTouchControlMode::hidden: return "hidden";
  }
  return "auto";
}

std::string textMember(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

namespace CastErrors {

platform::DomainFailure noRoute() { return hostError(1, "Alamat TV harus berupa IPv4 di LAN yang sama"); }
platform::DomainFailure incompatible() { return hostError(3, "TV tidak kompatibel dengan ZYL Protocol v2"); }
platform::DomainFailure capabilitiesUnreadable() {
  return hostError(10, "Receiver TV perlu diperbarui agar capability stream dapat diperiksa");
}
platform::DomainFailure limitation(const std::string& text) { return hostError(11, text); }
smart::ZYLSmartError cancelled() { return {"cancelled", false, 0}; }

}  // namespace CastErrors

bool castCompatible(const TVInfo& info) {
  return info.product == kCastProduct && info.protocolVersion == kCastProtocolVersion;
}

std::optional<platform::DomainFailure> castProfileFailure(const StreamProfile& profile,
                                                          const CastProfileSupport& support) {
  const bool hdr = profile.dynamicRange == StreamDynamicRange::hdr;
  const bool upscaling = profile.scalingProcessor == StreamScalingProcessor::metalFXSpatial;
  if (hdr && profile.colorRange == StreamColorRange::full) return ruleError(12, "mac_error_full_range_hdr");
  if (profile.chromaSampling == StreamChromaSampling::yuv444) {
    if (profile.videoCodec != StreamVideoCodec::h264 || hdr) return ruleError(13, "mac_error_444_h264_sdr");
    if (!support.h264444 || !support.h264444(profile.encoderMode, profile.colorRange))
      return ruleError(14, "mac_error_444_encoder");
    if (upscaling) return ruleError(16, "mac_error_metalfx_444");
    return std::nullopt;
  }
  if (!upscaling) return std::nullopt;
  if (hdr) return ruleError(15, "mac_error_metalfx_hdr");
  if (profile.adaptiveResolution) return ruleError(17, "mac_error_metalfx_adaptive");
  const auto sourceWidth = profile.source.nativeWidth;
  const auto sourceHeight = profile.source.nativeHeight;
  if (!(sourceWidth < profile.width && sourceHeight < profile.height)) return ruleError(18, "mac_error_metalfx_upscale");
  // Both sizes are positive here: the source's may still be 0 (unknown).
  const double sourceAspect = sourceHeight > 0 ? static_cast<double>(sourceWidth) / static_cast<double>(sourceHeight)
                                               : INFINITY;
  const double streamAspect = static_cast<double>(profile.width) / static_cast<double>(profile.height);
  if (!(std::abs(sourceAspect - streamAspect) <= 0.01)) return ruleError(19, "mac_error_metalfx_aspect");
  if (!support.upscaler || !support.upscaler()) return ruleError(20, "mac_error_metalfx_support");
  return std::nullopt;
}

std::optional<HostServiceError> castOwnerRefusal(platform::ByteView status, std::string_view hostID,
                                                 bool requestTakeover) {
  if (requestTakeover) return std::nullopt;
  Json document;
  try {
    document = platform::parseJson(std::string_view(reinterpret_cast<const char*>(status.data()), status.size()));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!document.is_object()) return std::nullopt;
  const std::string state = textMember(document, "state");
  const std::string client = textMember(document, "activeClientId");
  if ((state == "streaming" || state == "starting") && !client.empty() && client != hostID)
    return HostServiceError::receiverBusy(textMember(document, "activeHost"));
  return std::nullopt;
}

std::uint64_t castToken(std::uint64_t drawn) { return drawn <= 1 ? 1 : drawn; }

bool spatialUpscalerAvailable() {
  try {
    MetalFXSpatialProcessor probe(16, 16, 32, 32, 2);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

Json castRequestBody(const StreamProfile& profile, const CastBodyValues& values) {
  return Json{
      {"hostAddress", values.hostAddress},
      {"port", kCastMediaPort},
      {"scalingMode", scalingName(profile.scalingMode)},
      {"mouseMode", profile.mouseMode == StreamMouseMode::gameRawRelative ? "gameRawRelative" : "desktopAbsolute"},
      {"clientId", values.clientID},
      {"hostName", values.hostName},
      {"touchControlMode", touchName(profile.touchControlMode)},
      {"gamepadAvailable", values.gamepadAvailable},
      {"hostPlatform", std::string(core::kThisPlatform)},
      {"transportToken", std::to_string(values.token)},
      {"width", profile.width},
      {"height", profile.height},
      {"fps", profile.fps},
      {"hdr", profile.dynamicRange == StreamDynamicRange::hdr},
      {"colorRange", profile.colorRange == StreamColorRange::full ? "full" : "limited"},
      {"requestTakeover", values.requestTakeover},
  };
}

}  // namespace zyl::host
