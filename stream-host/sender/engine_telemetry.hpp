#pragma once
// The engine's telemetry snapshot: a flat record whose JSON keys are its
// field names. Decoding requires every key with its declared type; the
// pressure must be 0, 1 or 2. Initial values are a fresh engine's. A plain
// value compared field by field.
#include <cstdint>
#include <string>

#include "platform/json.hpp"
#include "stream-host/sender/host_transport_pressure.hpp"

namespace zyl::host {

struct EngineTelemetry {
  std::string state = "ready";
  // The encoder and engine that serve an H.264 session.
  std::string backend = "FFmpeg libx264 software";
  std::string gpu = "Media engine (FFmpeg)";
  std::string display = "Main Display";
  std::int64_t width = 0;
  std::int64_t height = 0;
  double fps = 0;
  double captureFPS = 0;
  std::int64_t targetBitrateMbps = 0;
  double mediaBitrateMbps = 0;
  double encodedBitrateMbps = 0;
  double wireBitrateMbps = 0;
  double rttMs = 0;
  double lossPercent = 0;
  std::int64_t decoderQueue = 0;
  double receiverFPS = 0;
  std::int64_t receiverTargetFPS = 0;
  std::int64_t receiverMaximumDecoderQueue = 0;
  std::uint32_t receiverThermalStatus = 0;
  std::uint32_t receiverAvailableMemoryMB = 0;
  std::int64_t mediaQueue = 0;
  double encodeAverageMs = 0;
  double encodeP95Ms = 0;
  double encodeMaximumMs = 0;
  double sendAverageMs = 0;
  double sendP95Ms = 0;
  double sendMaximumMs = 0;
  double fecAverageMs = 0;
  double fecP95Ms = 0;
  double encryptionAverageMs = 0;
  double encryptionP95Ms = 0;
  double pacingAverageMs = 0;
  double pacingP95Ms = 0;
  double socketAverageMs = 0;
  double socketP95Ms = 0;
  std::uint64_t socketBackpressureEvents = 0;
  HostTransportPressure hostTransportPressure = HostTransportPressure::none;
  double hostCPUPercent = 0;
  double hostCPUCorePercent = 0;
  double hostMemoryMB = 0;
  double hostPeakMemoryMB = 0;
  double avDriftMs = 0;
  std::uint32_t audioUnderruns = 0;
  double audioBufferedMs = 0;
  double videoPacketsPerSecond = 0;
  double audioPacketsPerSecond = 0;
  double injectedPacketLossPercent = 0;
  std::uint64_t videoPacketsSent = 0;
  std::uint64_t capturedVideoFrames = 0;
  std::uint64_t videoFramesSent = 0;
  // Frames that never reached the sender: captures a newer capture replaced
  // while the encoder was busy, and encoded frames the send queue dropped
  // because the sender fell behind.
  std::uint64_t videoFramesDroppedBeforeSend = 0;
  std::uint64_t audioPacketsSent = 0;
  std::uint64_t injectedVideoPacketsDropped = 0;
  std::uint32_t recoveryRequests = 0;
  std::uint32_t recoveryEvents = 0;
  double startupMs = 0;
  double lastRecoveryMs = 0;
  std::uint32_t inputEvents = 0;
  std::int64_t audioVolumePercent = 100;
  bool audioMuted = false;
  std::string audioDevice = "Default Linux";
  std::int64_t audioChannels = 2;
  bool cursorVisible = false;
  bool remoteInputEnabled = true;

  friend bool operator==(const EngineTelemetry&, const EngineTelemetry&) = default;
};

void to_json(platform::Json& json, const EngineTelemetry& telemetry);
// Throws platform::JsonError naming the first key that is missing or of the
// wrong type.
void from_json(const platform::Json& json, EngineTelemetry& telemetry);

}  // namespace zyl::host
