// The stream set-up messages the player and host read from each other: key
// announcement, capability, hello, HDR block, ready marker and session
// control. The first byte picks the reader; the rest is its input.
#include <algorithm>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_target.hpp"
#include "stream-core/protocol/capability.hpp"
#include "stream-core/protocol/hdr_metadata.hpp"
#include "stream-core/protocol/hello.hpp"
#include "stream-core/protocol/key_announcement.hpp"
#include "stream-core/protocol/ready_marker.hpp"
#include "stream-core/protocol/session_control.hpp"

namespace {

using namespace zyl::core;

// The token the session-control reader is told to expect.
constexpr std::uint64_t kToken = 0x0123456789ABCDEFull;

void hello(ByteView bytes) {
  try {
    const ZYLHello parsed = ZYLHello::parse(bytes);
    // Accepted fields satisfy the validating constructor and survive a round trip.
    const ZYLHello rebuilt(parsed.fields());
    ZYL_FUZZ_CHECK(rebuilt == parsed);
    const Bytes encoded = parsed.encoded();
    ZYL_FUZZ_CHECK(encoded.size() == ZYLHello::wireSize);
    ZYL_FUZZ_CHECK(ZYLHello::parse(encoded) == parsed);
    // Only the audio channel count may be normalised on the way.
    ZYL_FUZZ_CHECK(std::equal(encoded.begin(), encoded.begin() + 10, bytes.begin()) && encoded[11] == bytes[11]);
  } catch (const ZYLProtocolError& error) {
    ZYL_FUZZ_CHECK(error.kind() == ZYLProtocolError::Case::invalidHello ||
                   error.kind() == ZYLProtocolError::Case::invalidValue);
  }
}

void hdrMetadata(ByteView bytes) {
  try {
    const ZYLHDRMetadata parsed = ZYLHDRMetadata::parse(bytes);
    ZYL_FUZZ_CHECK(bytes.size() == ZYLHDRMetadata::wireSize && bytes[0] == 0);
    // The light levels pass unchanged; the maximum luminance arrives in cd/m² and leaves in 0.0001 cd/m².
    ZYL_FUZZ_CHECK(std::equal(parsed.contentLightLevelInfo.begin(), parsed.contentLightLevelInfo.end(),
                              bytes.begin() + 21));
    ZYL_FUZZ_CHECK(u32(parsed.masteringDisplayColorVolume, 16) == std::uint32_t{u16(bytes, 17)} * 10000U);
  } catch (const ZYLProtocolError& error) {
    ZYL_FUZZ_CHECK(error.kind() == ZYLProtocolError::Case::invalidHDRMetadata);
  }
}

void capability(ByteView bytes) {
  try {
    const ZYLCapability parsed = ZYLCapability::parse(bytes);
    ZYL_FUZZ_CHECK(parsed.flags().contains(ZYLCapabilityFlags::udp | ZYLCapabilityFlags::separateAudioPort));
    ZYL_FUZZ_CHECK(parsed.maximumDatagram() >= ZYLCapability::minimumDatagram &&
                   parsed.maximumDatagram() <= ZYLCapability::maximumDatagramLimit);
    const int channels = parsed.maximumAudioChannels();
    ZYL_FUZZ_CHECK(channels == 2 || channels == 6 || channels == 8);
    const ZYLCapability rebuilt(ZYLCapability::Fields{parsed.flags(), parsed.videoPort(), parsed.audioPort(),
                                                      parsed.maximumDatagram(), parsed.sessionToken(),
                                                      parsed.pcSlices()});
    ZYL_FUZZ_CHECK(rebuilt == parsed);
    const Bytes encoded = parsed.encoded();
    ZYL_FUZZ_CHECK(ZYLCapability::parse(encoded) == parsed);
  } catch (const ZYLProtocolError& error) {
    ZYL_FUZZ_CHECK(error.kind() == ZYLProtocolError::Case::invalidCapability);
  }
}

void keyAnnouncement(ByteView bytes, bool sealingRequired) {
  const auto parsed = ZYLKeyAnnouncement::parse(bytes, sealingRequired);
  if (!parsed) return;
  ZYL_FUZZ_CHECK(parsed->sealed || !sealingRequired);
  const Bytes encoded = ZYLKeyAnnouncement::encode(parsed->sealed, parsed->key);
  ZYL_FUZZ_CHECK(std::equal(encoded.begin(), encoded.end(), bytes.begin(), bytes.end()));
}

void readyAndControl(ByteView bytes) {
  if (isReadyMarker(bytes)) ZYL_FUZZ_CHECK(bytes.size() == 4);
  if (ZYLSessionControl::isUserExit(bytes, kToken)) {
    const Bytes expected = ZYLSessionControl::userExit(kToken);
    ZYL_FUZZ_CHECK(std::equal(expected.begin(), expected.end(), bytes.begin(), bytes.end()));
  }
  ZYL_FUZZ_CHECK(!ZYLSessionControl::isUserExit(bytes, 0));
}

}  // namespace

ZYL_FUZZ_TARGET(stream_setup) {
  zyl::fuzz::FuzzInput in(input);
  const std::uint8_t choice = in.u8();
  const ByteView bytes = in.rest();
  switch (choice % 5) {
    case 0: hello(bytes); break;
    case 1: hdrMetadata(bytes); break;
    case 2: capability(bytes); break;
    case 3: keyAnnouncement(bytes, (choice & 0x80) != 0); break;
    default: readyAndControl(bytes); break;
  }
}
