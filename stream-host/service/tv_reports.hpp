#pragma once
// The reports of the host's network and audio tests of a television
// receiver, and the readers of the receiver's answers they are built from.
// Plain values and functions; callable from any thread.
//
// Readers of answer bodies throw platform::JsonError for a body that is not
// JSON and HostServiceError::receiver for the checks they name.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "platform/keychain.hpp"
#include "stream-host/sender/engine_telemetry.hpp"

namespace zyl::host {

struct NetworkTestReport {
  double speedMbps = 0;        // upload toward the receiver
  double rttMs = 0;            // one status request
  std::int64_t safeBitrateMbps = 0;  // 3 to 100
  std::string transport;       // as the receiver names it, or "unknown"
  std::optional<double> reportedMbps;  // the receiver's own downstream estimate

  friend bool operator==(const NetworkTestReport&, const NetworkTestReport&) = default;
};

struct AudioAnalysisReport {
  std::string device;
  std::string route;
  std::string routeLabel;
  std::int64_t maximumChannels = 2;  // at least 2
  std::vector<std::string> compressedFormats;
  std::string summary;
  std::vector<std::string> advice;

  friend bool operator==(const AudioAnalysisReport&, const AudioAnalysisReport&) = default;
};

// The upload of the network test: 4 MiB of 0x53.
inline constexpr std::int64_t kNetworkTestBytes = 4'194'304;
platform::Bytes networkTestPayload();

// Mbit/s of the upload that took `seconds` (at least 1 ms counts).
double uploadSpeedMbps(double seconds);
// The whole part of 70 % of `speedMbps`, within 3 to 100.
std::int64_t safeBitrateMbps(double speedMbps);

// The "network" object of a capabilities body, nothing without one.
std::optional<platform::Json> networkMember(platform::ByteView capabilities);
// The network test's answer must count every byte sent.
void checkNetworkAnswer(platform::ByteView answer);
// The report from the receiver's "network" object and the two timings.
NetworkTestReport networkReport(const std::optional<platform::Json>& network, std::chrono::nanoseconds roundTrip,
                                std::chrono::nanoseconds upload);

// "Surround 7.1" (8 and more), "Surround 5.1" (6, 7), else "Stereo 2.0".
std::string channelLayoutName(std::int64_t channels);
// The analysis of a capabilities body while the worker reports `telemetry`.
AudioAnalysisReport analyzeAudioAnswer(platform::ByteView capabilities, const EngineTelemetry& telemetry);

// The channels the speaker test asks for: the receiver's PCM channels, at
// least 2.
std::int64_t speakerTestChannels(platform::ByteView capabilities);
// The channels the receiver says it played, 2 when it does not say.
std::int64_t speakerChannelsPlayed(platform::ByteView answer);

}  // namespace zyl::host
