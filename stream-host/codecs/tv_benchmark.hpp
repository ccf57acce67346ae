#pragma once
// What the host's television tests fill and the host window shows: the
// fixed benchmark profiles, one graded result per profile, the report with
// its recommended result, and the timed stability stream's report. Plain
// values, built once and not changed after they are handed over.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stream-host/codecs/tv_capability.hpp"
#include "stream-host/profile/stream_enumerations.hpp"

namespace zyl::host {

struct TVBenchmarkProfile {
  std::string name;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t fps = 0;
  std::int64_t bitrateMbps = 0;
  StreamVideoCodec videoCodec = StreamVideoCodec::h264;  // h264 or hevc

  // "4K60" HEVC 45, "4K30" H.264 40, "1440p60" H.264 36, "1080p60" H.264 20:
  // highest demand first.
  static const std::vector<TVBenchmarkProfile>& standard();

  friend bool operator==(const TVBenchmarkProfile&, const TVBenchmarkProfile&) = default;
};

enum class TVBenchmarkGrade { recommended, limited, unsupported };

// "recommended", "limited", "unsupported".
std::string_view rawValue(TVBenchmarkGrade grade);

// A profile never streamed has 0 in its measured fields and is unsupported.
struct TVBenchmarkResult {
  TVBenchmarkProfile profile;
  double measuredFPS = 0;
  double lossPercent = 0;
  std::int64_t maximumDecoderQueue = 0;
  TVBenchmarkGrade grade = TVBenchmarkGrade::unsupported;
  std::string note;

  friend bool operator==(const TVBenchmarkResult&, const TVBenchmarkResult&) = default;
};

struct TVBenchmarkReport {
  TVCapabilitySnapshot capabilities;
  std::vector<TVBenchmarkResult> results;  // one per standard profile, same order

  // Of the recommended results (else the limited ones), the one with the
  // largest width × height × fps; the earlier wins a tie. Nothing when
  // neither grade occurs.
  std::optional<TVBenchmarkResult> recommendedProfile() const;
};

struct StabilityTestReport {
  std::int64_t durationSeconds = 0;  // at least 10
  std::int64_t targetFPS = 0;
  double averageReceiverFPS = 0;  // over the seconds with a rate above 0; 0 when none
  double minimumReceiverFPS = 0;  // 0 when none
  double maximumLossPercent = 0;
  std::int64_t maximumDecoderQueue = 0;
  std::int64_t disconnects = 0;  // seconds without the receiver connected
  std::uint32_t maximumThermalStatus = 0;
  std::uint32_t minimumAvailableMemoryMB = 0;  // smallest non-zero report; 0 when none

  friend bool operator==(const StabilityTestReport&, const StabilityTestReport&) = default;
};

}  // namespace zyl::host
