#include "stream-host/profile/stream_profile.hpp"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <cmath>
#include <limits>

#include "stream-host/profile/strict_json.hpp"

namespace zyl::host {
namespace {

using platform::Json;

constexpr std::int64_t kUInt32Maximum = std::numeric_limits<std::uint32_t>::max();

template <StreamEnum E>
E enumeration(const StrictJsonObject& object, std::string_view key) {
  E value{};
  from_json(object.required(key), value);
  return value;
}

std::optional<std::uint32_t> optionalUInt32(const StrictJsonObject& object, std::string_view key) {
  const auto value = object.optionalInteger(key, 0, kUInt32Maximum);
  if (!value) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

float float32(const StrictJsonObject& object, std::string_view key) {
  const double value = object.number(key);
  if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) {
    StrictJsonObject::fail(key, "does not fit a 32-bit float");
  }
  return static_cast<float>(value);
}

// The float's shortest decimal form, so 0.8f is written as 0.8 rather than
// as the nearest double of the float.
double shortestDouble(float value) {
  if (!std::isfinite(value)) return value;
  char text[32];
  const auto written = std::to_chars(std::begin(text), std::end(text), value);
  double result = 0;
  std::from_chars(std::begin(text), written.ptr, result);
  return result;
}

template <typename T>
void putOptional(Json& json, const char* key, const std::optional<T>& value) {
  if (value) json[key] = *value;
}

// Even and at least 2, from a truncated double.
std::int64_t evenSide(double value) {
  const auto truncated = std::max<std::int64_t>(static_cast<std::int64_t>(value), 2);
  return truncated - truncated % 2;
}

// The origin on one axis: not negative, and leaving room for 2 points.
double clampedOrigin(std::int64_t origin, double extent) {
  const double positive = origin > 0 ? static_cast<double>(origin) : 0.0;
  return extent - 2 >= 0 ? std::min(positive, extent - 2) : 0.0;
}

double clampedSide(std::int64_t side, double extent, double origin) {
  return std::min(std::max(static_cast<double>(side), 2.0), std::max(extent - origin, 2.0));
}

}  // namespace

StreamRegion StreamRegion::clamped(const DisplayRect& bounds) const {
  const double left = clampedOrigin(x, bounds.width);
  const double top = clampedOrigin(y, bounds.height);
  return StreamRegion{static_cast<std::int64_t>(left), static_cast<std::int64_t>(top),
                      evenSide(clampedSide(width, bounds.width, left)), evenSide(clampedSide(height, bounds.height, top))};
}

void to_json(Json& json, const StreamRegion& region) {
  json = Json{{"x", region.x}, {"y", region.y}, {"width", region.width}, {"height", region.height}};
}

void from_json(const Json& json, StreamRegion& region) {
  const StrictJsonObject object(json);
  region = StreamRegion{object.integer("x"), object.integer("y"), object.integer("width"), object.integer("height")};
}

void to_json(Json& json, const StreamSourceDescriptor& source) {
  json = Json{{"mode", source.mode},
              {"displayID", source.displayID},
              {"title", source.title},
              {"nativeWidth", source.nativeWidth},
              {"nativeHeight", source.nativeHeight}};
  putOptional(json, "windowID", source.windowID);
  putOptional(json, "applicationBundleID", source.applicationBundleID);
  putOptional(json, "region", source.region);
}

void from_json(const Json& json, StreamSourceDescriptor& source) {
  const StrictJsonObject object(json);
  StreamSourceDescriptor decoded;
  decoded.mode = enumeration<StreamSourceMode>(object, "mode");
  decoded.displayID = static_cast<std::uint32_t>(object.integer("displayID", 0, kUInt32Maximum));
  decoded.windowID = optionalUInt32(object, "windowID");
  decoded.applicationBundleID = object.optionalString("applicationBundleID");
  if (const Json* region = object.member("region")) decoded.region = region->get<StreamRegion>();
  decoded.title = object.string("title");
  decoded.nativeWidth = object.integer("nativeWidth");
  decoded.nativeHeight = object.integer("nativeHeight");
  source = std::move(decoded);
}

void to_json(Json& json, const StreamProfile& profile) {
  json = Json{{"width", profile.width},
              {"height", profile.height},
              {"fps", profile.fps},
              {"bitrateMbps", profile.bitrateMbps},
              {"showCursor", profile.showCursor},
              {"audioVolume", shortestDouble(profile.audioVolume)},
              {"audioMuted", profile.audioMuted},
              {"remoteInputEnabled", profile.remoteInputEnabled},
              {"source", profile.source},
              {"scalingMode", profile.scalingMode},
              {"scalingProcessor", profile.scalingProcessor},
              {"chromaSampling", profile.chromaSampling},
              {"colorRange", profile.colorRange},
              {"videoFECPercentage", profile.videoFECPercentage},
              {"audioMode", profile.audioMode},
              {"muteLocalAudio", profile.muteLocalAudio},
              {"videoCodec", profile.videoCodec},
              {"dynamicRange", profile.dynamicRange},
              {"encoderMode", profile.encoderMode},
              {"displayConfiguration", profile.displayConfiguration},
              {"displayRefreshPolicy", profile.displayRefreshPolicy},
              {"restoreDisplayAfterStreaming", profile.restoreDisplayAfterStreaming},
              {"encoderTuning", profile.encoderTuning},
              {"adaptiveResolution", profile.adaptiveResolution},
              {"audioLayout", profile.audioLayout},
              {"mouseMode", profile.mouseMode},
              {"touchControlMode", profile.touchControlMode}};
  putOptional(json, "encryptedMedia", profile.encryptedMedia);
  putOptional(json, "desktopAudioAllowed", profile.desktopAudioAllowed);
  putOptional(json, "audioOutputDeviceID", profile.audioOutputDeviceID);
  putOptional(json, "microphoneID", profile.microphoneID);
}

void from_json(const Json& json, StreamProfile& profile) {
  const StrictJsonObject object(json);
  StreamProfile decoded;
  decoded.width = object.integer("width");
  decoded.height = object.integer("height");
  decoded.fps = object.integer("fps");
  decoded.bitrateMbps = object.integer("bitrateMbps");
  decoded.encryptedMedia = object.optionalBoolean("encryptedMedia");
  decoded.showCursor = object.boolean("showCursor");
  decoded.audioVolume = float32(object, "audioVolume");
  decoded.audioMuted = object.boolean("audioMuted");
  decoded.desktopAudioAllowed = object.optionalBoolean("desktopAudioAllowed");
  decoded.remoteInputEnabled = object.boolean("remoteInputEnabled");
  decoded.source = object.required("source").get<StreamSourceDescriptor>();
  decoded.scalingMode = enumeration<StreamScalingMode>(object, "scalingMode");
  decoded.scalingProcessor = enumeration<StreamScalingProcessor>(object, "scalingProcessor");
  decoded.chromaSampling = enumeration<StreamChromaSampling>(object, "chromaSampling");
  decoded.colorRange = enumeration<StreamColorRange>(object, "colorRange");
  decoded.videoFECPercentage = object.integer("videoFECPercentage");
  decoded.audioMode = enumeration<StreamAudioMode>(object, "audioMode");
  decoded.muteLocalAudio = object.boolean("muteLocalAudio");
  decoded.videoCodec = enumeration<StreamVideoCodec>(object, "videoCodec");
  decoded.dynamicRange = enumeration<StreamDynamicRange>(object, "dynamicRange");
  decoded.encoderMode = enumeration<StreamEncoderMode>(object, "encoderMode");
  decoded.displayConfiguration = enumeration<StreamDisplayConfiguration>(object, "displayConfiguration");
  decoded.displayRefreshPolicy = enumeration<StreamDisplayRefreshPolicy>(object, "displayRefreshPolicy");
  decoded.restoreDisplayAfterStreaming = object.boolean("restoreDisplayAfterStreaming");
  decoded.encoderTuning = enumeration<StreamEncoderTuning>(object, "encoderTuning");
  decoded.adaptiveResolution = object.boolean("adaptiveResolution");
  decoded.audioLayout = enumeration<StreamAudioLayout>(object, "audioLayout");
  decoded.audioOutputDeviceID = optionalUInt32(object, "audioOutputDeviceID");
  decoded.microphoneID = object.optionalString("microphoneID");
  decoded.mouseMode = enumeration<StreamMouseMode>(object, "mouseMode");
  decoded.touchControlMode = enumeration<StreamTouchControlMode>(object, "touchControlMode");
  profile = std::move(decoded);
}

}  // namespace zyl::host
