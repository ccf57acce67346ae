/*
 * Supplies the fixed table of benchmark profiles and picks the one result worth recommending from
 * a graded set. The choice runs one pass per grade, comparing pixels per second inside that grade
 * only.
 */
#include "stream-host/codecs/tv_benchmark.hpp"

namespace zyl::host {
namespace {

// Products of the standard sizes stay far below 2^63.
std::int64_t demand(const TVBenchmarkProfile& profile) { return profile.width * profile.height * profile.fps; }

std::optional<TVBenchmarkResult> largestOfGrade(const std::vector<TVBenchmarkResult>& results, TVBenchmarkGrade grade) {
  std::optional<TVBenchmarkResult> chosen;
  for (const TVBenchmarkResult& result : results) {
    if (result.grade != grade) continue;
    // The strict comparison keeps the earlier result on equal demand. 4K30 (248,832,000 pixels per
    // second) beats 1440p60 (221,184,000).
    if (!chosen || demand(result.profile) > demand(chosen->profile)) chosen = result;
  }
  return chosen;
}

}  // namespace

const std::vector<TVBenchmarkProfile>& TVBenchmarkProfile::standard() {
  static const std::vector<TVBenchmarkProfile> profiles{
      {"4K60", 3840, 2160, 60, 45, StreamVideoCodec::hevc},
      {"4K30", 3840, 2160, 30, 40, StreamVideoCodec::h264},
      {"1440p60", 2560, 1440, 60, 36, StreamVideoCodec::h264},
      {"1080p60", 1920, 1080, 60, 20, StreamVideoCodec::h264},
  };
  return profiles;
}

std::string_view rawValue(TVBenchmarkGrade grade) {
  switch (grade) {
    case TVBenchmarkGrade::recommended: return "recommended";
    case TVBenchmarkGrade::limited: return "limited";
    case TVBenchmarkGrade::unsupported: return "unsupported";
  }
  return {};
}

std::optional<TVBenchmarkResult> TVBenchmarkReport::recommendedProfile() const {
  // Grade outranks demand: a recommended 1080p60 is chosen over a limited 4K60.
  if (auto recommended = largestOfGrade(results, TVBenchmarkGrade::recommended)) return recommended;
  return largestOfGrade(results, TVBenchmarkGrade::limited);
}

}  // namespace zyl::host
