#include "stream-host/sender/engine_telemetry.hpp"

#include <limits>
#include <string_view>

#include "stream-host/profile/strict_json.hpp"

namespace zyl::host {
namespace {

template <typename Value>
struct Field {
  std::string_view key;
  Value EngineTelemetry::*member;
};

constexpr Field<std::string> kTexts[] = {
    {"state", &EngineTelemetry::state},
    {"backend", &EngineTelemetry::backend},
    {"gpu", &EngineTelemetry::gpu},
    {"display", &EngineTelemetry::display},
    {"audioDevice", &EngineTelemetry::audioDevice},
};

constexpr Field<std::int64_t> kIntegers[] = {
    {"width", &EngineTelemetry::width},
    {"height", &EngineTelemetry::height},
    {"targetBitrateMbps", &EngineTelemetry::targetBitrateMbps},
    {"decoderQueue", &EngineTelemetry::decoderQueue},
    {"receiverTargetFPS", &EngineTelemetry::receiverTargetFPS},
    {"receiverMaximumDecoderQueue", &EngineTelemetry::receiverMaximumDecoderQueue},
    {"mediaQueue", &EngineTelemetry::mediaQueue},
    {"audioVolumePercent", &EngineTelemetry::audioVolumePercent},
    {"audioChannels", &EngineTelemetry::audioChannels},
};

constexpr Field<std::uint32_t> kCounts[] = {
    {"receiverThermalStatus", &EngineTelemetry::receiverThermalStatus},
    {"receiverAvailableMemoryMB", &EngineTelemetry::receiverAvailableMemoryMB},
    {"audioUnderruns", &EngineTelemetry::audioUnderruns},
    {"recoveryRequests", &EngineTelemetry::recoveryRequests},
    {"recoveryEvents", &EngineTelemetry::recoveryEvents},
    {"inputEvents", &EngineTelemetry::inputEvents},
};

constexpr Field<std::uint64_t> kTotals[] = {
    {"socketBackpressureEvents", &EngineTelemetry::socketBackpressureEvents},
    {"videoPacketsSent", &EngineTelemetry::videoPacketsSent},
    {"capturedVideoFrames", &EngineTelemetry::capturedVideoFrames},
    {"videoFramesSent", &EngineTelemetry::videoFramesSent},
    {"videoFramesDroppedBeforeSend", &EngineTelemetry::videoFramesDroppedBeforeSend},
    {"audioPacketsSent", &EngineTelemetry::audioPacketsSent},
    {"injectedVideoPacketsDropped", &EngineTelemetry::injectedVideoPacketsDropped},
};

constexpr Field<double> kNumbers[] = {
    {"fps", &EngineTelemetry::fps},
    {"captureFPS", &EngineTelemetry::captureFPS},
    {"mediaBitrateMbps", &EngineTelemetry::mediaBitrateMbps},
    {"encodedBitrateMbps", &EngineTelemetry::encodedBitrateMbps},
    {"wireBitrateMbps", &EngineTelemetry::wireBitrateMbps},
    {"rttMs", &EngineTelemetry::rttMs},
    {"lossPercent", &EngineTelemetry::lossPercent},
    {"receiverFPS", &EngineTelemetry::receiverFPS},
    {"encodeAverageMs", &EngineTelemetry::encodeAverageMs},
    {"encodeP95Ms", &EngineTelemetry::encodeP95Ms},
    {"encodeMaximumMs", &EngineTelemetry::encodeMaximumMs},
    {"sendAverageMs", &EngineTelemetry::sendAverageMs},
    {"sendP95Ms", &EngineTelemetry::sendP95Ms},
    {"sendMaximumMs", &EngineTelemetry::sendMaximumMs},
    {"fecAverageMs", &EngineTelemetry::fecAverageMs},
    {"fecP95Ms", &EngineTelemetry::fecP95Ms},
    {"encryptionAverageMs", &EngineTelemetry::encryptionAverageMs},
    {"encryptionP95Ms", &EngineTelemetry::encryptionP95Ms},
    {"pacingAverageMs", &EngineTelemetry::pacingAverageMs},
    {"pacingP95Ms", &EngineTelemetry::pacingP95Ms},
    {"socketAverageMs", &EngineTelemetry::socketAverageMs},
    {"socketP95Ms", &EngineTelemetry::socketP95Ms},
    {"hostCPUPercent", &EngineTelemetry::hostCPUPercent},
    {"hostCPUCorePercent", &EngineTelemetry::hostCPUCorePercent},
    {"hostMemoryMB", &EngineTelemetry::hostMemoryMB},
    {"hostPeakMemoryMB", &EngineTelemetry::hostPeakMemoryMB},
    {"avDriftMs", &EngineTelemetry::avDriftMs},
    {"audioBufferedMs", &EngineTelemetry::audioBufferedMs},
    {"videoPacketsPerSecond", &EngineTelemetry::videoPacketsPerSecond},
    {"audioPacketsPerSecond", &EngineTelemetry::audioPacketsPerSecond},
    {"injectedPacketLossPercent", &EngineTelemetry::injectedPacketLossPercent},
    {"startupMs", &EngineTelemetry::startupMs},
    {"lastRecoveryMs", &EngineTelemetry::lastRecoveryMs},
};

constexpr Field<bool> kFlags[] = {
    {"audioMuted", &EngineTelemetry::audioMuted},
    {"cursorVisible", &EngineTelemetry::cursorVisible},
    {"remoteInputEnabled", &EngineTelemetry::remoteInputEnabled},
};

constexpr std::string_view kPressureKey = "hostTransportPressure";

template <typename Value, std::size_t count>
void write(platform::Json& json, const EngineTelemetry& telemetry, const Field<Value> (&fields)[count]) {
  for (const auto& field : fields) json[std::string(field.key)] = telemetry.*field.member;
}

}  // namespace

void to_json(platform::Json& json, const EngineTelemetry& telemetry) {
  json = platform::Json::object();
  write(json, telemetry, kTexts);
  write(json, telemetry, kIntegers);
  write(json, telemetry, kCounts);
  write(json, telemetry, kTotals);
  write(json, telemetry, kNumbers);
  write(json, telemetry, kFlags);
  json[std::string(kPressureKey)] = static_cast<int>(telemetry.hostTransportPressure);
}

void from_json(const platform::Json& json, EngineTelemetry& telemetry) {
  const StrictJsonObject object(json);
  EngineTelemetry decoded;
  for (const auto& field : kTexts) decoded.*field.member = object.string(field.key);
  for (const auto& field : kIntegers) decoded.*field.member = object.integer(field.key);
  for (const auto& field : kCounts) {
    decoded.*field.member =
        static_cast<std::uint32_t>(object.integer(field.key, 0, std::numeric_limits<std::uint32_t>::max()));
  }
  for (const auto& field : kTotals) decoded.*field.member = static_cast<std::uint64_t>(object.integer(field.key, 0));
  for (const auto& field : kNumbers) decoded.*field.member = object.number(field.key);
  for (const auto& field : kFlags) decoded.*field.member = object.boolean(field.key);
  decoded.hostTransportPressure = *hostTransportPressureFromRaw(object.integer(kPressureKey, 0, 2));
  telemetry = std::move(decoded);
}

}  // namespace zyl::host
