#pragma once
// What the television benchmark decides without talking to anyone: the
// progress text of a profile, the stream profile and "/v1/zyl-cast" body it
// sends for one, and the grade of what the receiver reported. Plain
// functions; callable from any thread.
#include <cstdint>
#include <string>

#include "platform/json.hpp"
#include "stream-host/codecs/tv_benchmark.hpp"
#include "stream-host/profile/stream_profile.hpp"

namespace zyl::host {

// "Menguji <name> · <H.264|HEVC> <bitrate> Mbps…".
std::string benchmarkProgressText(const TVBenchmarkProfile& profile);

// `base` with only its source kept and everything else fixed for the test:
// the profile's even size (at least 2), rate, bitrate and codec, no audio,
// no input, SDR 4:2:0 limited range with 20 % parity.
StreamProfile benchmarkStreamProfile(const StreamProfile& base, const TVBenchmarkProfile& profile);

struct BenchmarkCastValues {
  std::string hostAddress;
  std::string clientID;
  std::string hostName;
  std::uint64_t token = 0;
};

// The 14 members of the benchmark's "/v1/zyl-cast" (no "hdr", no
// "colorRange"); the size is the stream profile's.
platform::Json benchmarkCastBody(const StreamProfile& stream, const BenchmarkCastValues& values);

struct BenchmarkGrading {
  TVBenchmarkGrade grade = TVBenchmarkGrade::unsupported;
  std::string note;
  friend bool operator==(const BenchmarkGrading&, const BenchmarkGrading&) = default;
};

// The grade of a streamed profile from the receiver's rate, loss and
// largest decoder queue. A loss that is not a number counts as high loss.
BenchmarkGrading gradeBenchmark(std::int64_t targetFPS, bool producedFrames, double receiverFPS, double lossPercent,
                                std::int64_t maximumDecoderQueue);

}  // namespace zyl::host
