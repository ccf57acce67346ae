// Which desktop frame rates the native engine may serve.
#include "stream-host/codecs/verified_native_rate.hpp"

#include <functional>

#include <gtest/gtest.h>

namespace zyl::host {
namespace {

using smart::DesktopMediaProfile;

// The 40 Mbps here becomes the 40'000'000 bit/s expected below, and 120 fps lies above the 60 fps
// limit, so this profile depends on the matrix.
const DesktopMediaProfile k120(1920, 1080, 120, 40, "normal", "hevc");

// A hardware HEVC encode that proved exactly the profile's encoder form.
RuntimeCodecCapability provenHEVC(const DesktopMediaProfile& profile) {
  RuntimeCodecCapability entry;
  entry.codec = RuntimeVideoCodec::hevc;
  entry.operation = RuntimeCodecOperation::encode;
  entry.profile = nativeRateProfile(profile);
  entry.observation.codec = ZYLVideoCodecHEVC;
  entry.observation.operation = ZYLCodecOperationEncode;
  entry.observation.support = ZYLCodecSupportSupported;
  // Copied from the entry's own profile so the two agree; each rejection case then starts from an
  // entry that passes every check.
  entry.observation.profile = entry.profile.native();
  entry.observation.validated = 0x3F;
  entry.observation.hardware = 1;
  return entry;
}

TEST(VerifiedNativeRate, UpToSixtyNeedsNoProof) {
  // An empty matrix separates the two paths: 60 fps returns before any entry is looked at, while
  // 61 fps finds no entry to prove it.
  EXPECT_TRUE(verifiedNativeRate(DesktopMediaProfile(1920, 1080, 60, 20, "normal", "h264"), RuntimeCodecMatrix{}));
  EXPECT_FALSE(verifiedNativeRate(DesktopMediaProfile(1920, 1080, 61, 20, "normal", "hevc"), RuntimeCodecMatrix{}));
}

TEST(VerifiedNativeRate, AboveSixtyOnlyWithAMatchingHardwareHEVCProof) {
  const auto profile = nativeRateProfile(k120);
  EXPECT_EQ(profile, (RuntimeCodecProfile{1920, 1080, 120, 8, 40'000'000, true, false, false, false}));
  EXPECT_TRUE(verifiedNativeRate(k120, RuntimeCodecMatrix{{provenHEVC(k120)}, profile}));

  struct Case {
    const char* what;
    std::function<void(RuntimeCodecCapability&)> change;
  };
  // Each case spoils one field, so a failure points at a single condition. The RTP case leaves the
  // observed profile matching and therefore reaches the separate rtp check; 0x1F lacks only bit
  // 0x20 of 0x3F.
  const Case cases[] = {
      {"H.264", [](auto& e) { e.codec = RuntimeVideoCodec::h264; }},
      {"software", [](auto& e) { e.observation.hardware = 0; }},
      {"an RTP probe", [](auto& e) { e.profile.rtp = true; }},
      {"another bitrate", [](auto& e) { e.observation.profile.bitrate = 30'000'000; }},
      {"another rate", [](auto& e) { e.observation.profile.fps = 144; }},
      {"not supported", [](auto& e) { e.observation.support = ZYLCodecSupportUnknown; }},
      {"a check missing", [](auto& e) { e.observation.validated = 0x1F; }},
      {"a bad codec number", [](auto& e) { e.observation.codec = 7; }},
  };
  for (const auto& c : cases) {
    // A fresh entry per case keeps one change from leaking into the next.
    auto entry = provenHEVC(k120);
    c.change(entry);
    EXPECT_FALSE(verifiedNativeRate(k120, RuntimeCodecMatrix{{entry}, profile})) << c.what;
    // One proving entry anywhere in the matrix suffices.
    EXPECT_TRUE(verifiedNativeRate(k120, RuntimeCodecMatrix{{entry, provenHEVC(k120)}, profile})) << c.what;
  }
}

}  // namespace
}  // namespace zyl::host
