// The host's engine choice and the native frame-rate check over codec cells.
#include "stream-host/desktop-broker/stream_engine.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_folder.hpp"

namespace zyl::host {
namespace {

using platform::Json;
using smart::DesktopMediaProfile;

TEST(StreamEngineChoice, OnlyTheExactWordSelectsSmart) {
  test::TempFolder folder;
  platform::UserDefaults defaults("com.zyl.stream", folder.path());
  EXPECT_EQ(selectedStreamEngine(defaults), ZYLStreamEngine::native);
  for (const Json& stored : {Json("native"), Json("Smart"), Json("smart "), Json(1), Json(true)}) {
    SCOPED_TRACE(stored.dump());
    defaults.set(kStreamEngineKey, stored);
    EXPECT_EQ(selectedStreamEngine(defaults), ZYLStreamEngine::native);
  }
  saveStreamEngine(ZYLStreamEngine::smart, defaults);
  EXPECT_EQ(defaults.string(kStreamEngineKey), "smart");
  EXPECT_EQ(selectedStreamEngine(defaults), ZYLStreamEngine::smart);
}

// A hardware cell that proved `asked` on `codec`.
RuntimeCodecCapability provenCell(RuntimeVideoCodec codec, const RuntimeCodecProfile& asked) {
  RuntimeCodecCapability cell;
  cell.codec = codec;
  cell.operation = RuntimeCodecOperation::encode;
  cell.profile = asked;
  cell.observation.codec = static_cast<ZYLVideoCodec>(codec);
  cell.observation.operation = ZYLCodecOperationEncode;
  cell.observation.support = ZYLCodecSupportSupported;
  cell.observation.profile = asked.native();
  cell.observation.validated = 0x3F;
  cell.observation.hardware = 1;
  return cell;
}

TEST(StreamEngineNativeRate, AboveSixtyNeedsAProvenHardwareHEVCCellForExactlyTheProfile) {
  const DesktopMediaProfile fast(1920, 1080, 120, 40, "normal", "hevc");
  const RuntimeCodecProfile asked = nativeRateProfile(fast);
  EXPECT_EQ(asked, (RuntimeCodecProfile{1920, 1080, 120, 8, 40'000'000, true, false, false, false}));

  RuntimeCodecCapability software = provenCell(RuntimeVideoCodec::hevc, asked);
  software.observation.hardware = 0;
  RuntimeCodecCapability unvalidated = provenCell(RuntimeVideoCodec::hevc, asked);
  unvalidated.observation.validated = 0x1F;
  RuntimeCodecCapability otherRate = provenCell(RuntimeVideoCodec::hevc, asked);
  otherRate.observation.profile.fps = 60;
  RuntimeCodecCapability rtp = provenCell(RuntimeVideoCodec::hevc, asked);
  rtp.profile.rtp = true;
  struct Case {
    const char* what;
    std::vector<RuntimeCodecCapability> cells;
    bool verified;
  };
  for (const Case& c :
       std::vector<Case>{{"no cells", {}, false},
                         {"H.264 only", {provenCell(RuntimeVideoCodec::h264, asked)}, false},
                         {"software HEVC", {software}, false},
                         {"not every check passed", {unvalidated}, false},
                         {"observed at another rate", {otherRate}, false},
                         {"an RTP cell", {rtp}, false},
                         {"hardware HEVC", {software, provenCell(RuntimeVideoCodec::hevc, asked)}, true}}) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(verifiedNativeRate(fast, RuntimeCodecMatrix{c.cells, asked}), c.verified);
  }
  // Sixty frames a second never needs the matrix.
  EXPECT_TRUE(verifiedNativeRate(DesktopMediaProfile(1920, 1080, 60, 40, "normal", "h264"), RuntimeCodecMatrix{}));
  EXPECT_FALSE(verifiedNativeRate(DesktopMediaProfile(1920, 1080, 61, 40, "normal", "hevc"), RuntimeCodecMatrix{}));
}

}  // namespace
}  // namespace zyl::host
