/*
 * Decides which profiles an inspection covers and runs the probes for them. inspectionProfiles
 * lays down the fixed base grid, adds what the media routes would choose by themselves and ends
 * with the caller's own profile. runInspection then turns each profile into one matrix through the
 * runner and finishes with the 4:4:4 probes. Order matters to the result, since matrices are
 * stored in the order their profiles were listed.
 */
#include "stream-host/codecs/inspection_grid.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "smart-bridge/media/zyl_media.h"
#include "smart-client/desktop/desktop_media_profile.hpp"

namespace zyl::host {
namespace {

struct BaseSize {
  std::int64_t width;
  std::int64_t height;
  std::int64_t bitrate;  // at 60 fps
};

constexpr std::array<BaseSize, 3> kBaseSizes{{{1280, 720, 12'000'000}, {1920, 1080, 20'000'000}, {3840, 2160, 80'000'000}}};
constexpr std::array<std::int64_t, 3> kFrameRates{30, 60, 120};
constexpr std::array<std::uint32_t, 3> kMediaRoutes{0, 1, 2};  // native engine, then the smart engine's two
constexpr std::int64_t kMaximumBitrate = 100'000'000;
constexpr std::int64_t kMinimumLadderHeight = 720;
// The limits apply to the longer and the shorter side, not to width and height, so a portrait
// 2160x3840 passes like its landscape form.
constexpr std::int64_t kLargestLongSide = 3840;
constexpr std::int64_t kLargestShortSide = 2160;

// 8-bit, low latency, SDR, 4:2:0.
RuntimeCodecProfile gridProfile(std::int64_t width, std::int64_t height, std::int64_t fps, std::int64_t bitrate, bool rtp) {
  return RuntimeCodecProfile{width, height, fps, 8, bitrate, true, false, false, rtp};
}

// Keeps the first occurrence, so a later duplicate does not move a profile. The search is linear
// and compares whole profiles, bitrate and rtp included.
void appendNew(std::vector<RuntimeCodecProfile>& profiles, const RuntimeCodecProfile& profile) {
  if (std::find(profiles.begin(), profiles.end(), profile) == profiles.end()) profiles.push_back(profile);
}

// The automatic bitrate of a route in bit/s, or 0 when the route offers nothing.
std::int64_t ladderBitrate(std::uint32_t route, RuntimeVideoCodec codec, std::int64_t width, std::int64_t height,
                           std::int64_t fps) {
  ZYLMediaSelection selection{};
  selection.codec = static_cast<std::uint32_t>(codec);
  // The bitrate is the answer being sought, so the question carries 0.
  selection.profile = gridProfile(width, height, fps, 0, false).native();
  // Widened to 64 bits before the multiplication, because a result of 5000 would already give
  // 5,000,000,000 and overflow 32 bits.
  return static_cast<std::int64_t>(ZYLMediaAutoBitrate(route, &selection)) * 1'000'000;
}

void appendLadder(std::vector<RuntimeCodecProfile>& profiles) {
  for (const auto& size : smart::DesktopMediaProfile::sizes()) {
    if (size.height < kMinimumLadderHeight) continue;
    if (size.width < 1 || std::max(size.width, size.height) > kLargestLongSide ||
        std::min(size.width, size.height) > kLargestShortSide) {
      continue;
    }
    for (const std::int64_t fps : kFrameRates) {
      for (const std::uint32_t route : kMediaRoutes) {
        for (const RuntimeVideoCodec codec : allRuntimeVideoCodecs) {
          // Leaves out only the bitrate H.264 would choose here. A 120 fps profile added for
          // another codec is still probed for H.264, since probeProfile runs every codec on every
          // profile.
          if (codec == RuntimeVideoCodec::h264 && fps > 60) continue;
          const std::int64_t bitrate = ladderBitrate(route, codec, size.width, size.height, fps);
          if (bitrate == 0) continue;
          // A profile does not name its codec or route, so two codecs with the same automatic
          // bitrate, or routes 1 and 2 agreeing, share one entry. Route 0 is the only one listed
          // as native.
          appendNew(profiles, gridProfile(size.width, size.height, fps, bitrate, route != 0));
        }
      }
    }
  }
}

// Gives six cells for an rtp profile, an encode and a decode for each of three codecs, and eight
// for a native one with its two software encodes.
RuntimeCodecMatrix probeProfile(CodecProbeRunner& runner, const RuntimeCodecProfile& profile) {
  // The inspection names no GPU: every cell is the default media engine's.
  const std::optional<CodecProbeGPU> anyGPU;
  RuntimeCodecMatrix matrix{{}, profile};
  for (const RuntimeVideoCodec codec : allRuntimeVideoCodecs) {
    matrix.entries.push_back(runner.probeEncoder(codec, profile, anyGPU, StreamEncoderMode::hardwareOnly, std::nullopt));
    matrix.entries.push_back(runner.probeDecoder(codec, profile, anyGPU));
  }
  if (!profile.rtp) {
    for (const RuntimeVideoCodec codec : {RuntimeVideoCodec::h264, RuntimeVideoCodec::hevc}) {
      matrix.entries.push_back(runner.probeEncoder(codec, profile, anyGPU, StreamEncoderMode::softwareOnly, std::nullopt));
    }
  }
  return matrix;
}

}  // namespace

std::vector<RuntimeCodecProfile> inspectionProfiles(const std::optional<RuntimeCodecProfile>& selected) {
  std::vector<RuntimeCodecProfile> profiles;
  for (const bool rtp : {false, true}) {
    for (const BaseSize& size : kBaseSizes) {
      for (const std::int64_t fps : kFrameRates) {
        // The base rate is scaled by fps / 60 and then capped: 3840x2160 gets 40 Mbit/s at 30 fps,
        // while at 120 fps the computed 160 becomes 100. Multiplying first keeps the integer
        // division exact. These combinations are all distinct, so no duplicate check is needed.
        profiles.push_back(
            gridProfile(size.width, size.height, fps, std::min(size.bitrate * fps / 60, kMaximumBitrate), rtp));
      }
    }
  }
  appendLadder(profiles);
  if (selected) {
    for (const bool rtp : {false, true}) {
      // The selected profile's own rtp flag is overwritten, so both forms are covered whichever
      // one was passed in.
      RuntimeCodecProfile form = *selected;
      form.rtp = rtp;
      appendNew(profiles, form);
    }
  }
  return profiles;
}

DeviceReport runInspection(CodecProbeRunner& runner, const std::optional<RuntimeCodecProfile>& selected) {
  DeviceReport report;
  for (const RuntimeCodecProfile& profile : inspectionProfiles(selected)) {
    report.matrices.push_back(probeProfile(runner, profile));
  }
  for (const StreamEncoderMode mode :
       {StreamEncoderMode::hardwareOnly, StreamEncoderMode::hardwarePreferred, StreamEncoderMode::softwareOnly}) {
    for (const StreamColorRange range : {StreamColorRange::limited, StreamColorRange::full}) {
      // The loops fix the order of probing only; the map sorts its keys, so "0:0" is stored ahead
      // of "1:0", which was asked first.
      report.h264444[std::to_string(rawValue(mode)) + ":" + std::to_string(rawValue(range))] = runner.h264444(mode, range);
    }
  }
  return report;
}

}  // namespace zyl::host
