// What arrives on the player's media ports once unsealed: media datagrams,
// keep-alives and the host's pong. Datagrams the packetizer could have
// written must come out of it again byte for byte.
#include <algorithm>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_target.hpp"
#include "stream-core/protocol/capability.hpp"
#include "stream-core/protocol/feedback.hpp"
#include "stream-core/protocol/keep_alive.hpp"
#include "stream-core/protocol/media_datagram.hpp"
#include "stream-core/protocol/media_packetizer.hpp"

namespace {

using namespace zyl::core;

// Input bytes must carry this token to get past the parser, and the packetizer writes the same
// one, so whole datagrams can be compared.
constexpr std::uint64_t kToken = 0x0123456789ABCDEFull;

// The size limit is the largest allowed, so that as few parsed datagrams as possible are too long
// for the packetizer to rebuild.
ZYLCapability widestCapability() {
  return ZYLCapability(ZYLCapability::Fields{
      .flags = ZYLCapabilityFlags::udp | ZYLCapabilityFlags::separateAudioPort | ZYLCapabilityFlags::audio,
      .videoPort = 50000,
      .audioPort = 50001,
      .maximumDatagram = ZYLCapability::maximumDatagramLimit,
      .sessionToken = kToken});
}

// Passing both ends compares the lengths as well, so a mere prefix does not count as equal.
bool same(const Bytes& written, ByteView read) { return std::equal(written.begin(), written.end(), read.begin(), read.end()); }

// The packetizer writes single datagrams for these; anything it writes must equal what was read.
void compareWithPacketizer(const ZYLMediaDatagram& datagram, ByteView bytes) {
  const ZYLCapability capability = widestCapability();
  if (datagram.stream == ZYLMediaStream::audio) {
    // The audio writer takes no flags, so a datagram that has some could not be rebuilt from its
    // fields. These cases are skipped, not failed.
    if (datagram.flags != 0 || datagram.audioSamplesPerChannel == 0 ||
        bytes.size() > capability.maximumDatagram())
      return;
    const Bytes written = ZYLMediaPacketizer::audio(datagram.payload, datagram.frameID, datagram.packetSequence,
                                                    datagram.timestampMicros, datagram.audioSamplesPerChannel,
                                                    capability, 0);
    ZYL_FUZZ_CHECK(same(written, bytes));
    return;
  }
  // The video writer learns of the key frame through a bool; other flag bits would be lost on the
  // way.
  const bool plainFlags = datagram.flags == 0 || datagram.flags == ZYLMediaDatagram::keyFrameFlag;
  // A larger payload would be split, and the video writer has no parameter for audio samples. A
  // count of 1 leaves 0 as the only index, since the caller has checked that the index is below
  // the count.
  if (!plainFlags || datagram.fragmentCount != 1 || datagram.audioSamplesPerChannel != 0 ||
      datagram.payload.size() > ZYLMediaPacketizer::videoPayloadSize(capability, 0))
    return;
  int sent = 0;
  ZYLMediaPacketizer::video(datagram.payload, datagram.frameID, datagram.packetSequence, datagram.timestampMicros,
                            datagram.isKeyFrame(), capability, 0, [&](ByteView written) {
                              ++sent;
                              ZYL_FUZZ_CHECK(std::equal(written.begin(), written.end(), bytes.begin(), bytes.end()));
                            });
  // The comparison runs inside the callback, so without this count a packetizer that sent nothing
  // would pass.
  ZYL_FUZZ_CHECK(sent == 1);
}

void mediaDatagram(ByteView bytes) {
  try {
    const ZYLMediaDatagram datagram = ZYLMediaDatagram::parse(bytes, kToken);
    ZYL_FUZZ_CHECK(datagram.sessionToken == kToken);
    // The payload is everything after the header: a datagram of header size alone must be refused,
    // and no trailing bytes may go unreported.
    ZYL_FUZZ_CHECK(!datagram.payload.empty() && datagram.payload.size() + ZYLMediaDatagram::headerSize == bytes.size());
    ZYL_FUZZ_CHECK(datagram.fragmentIndex < datagram.fragmentCount &&
                   datagram.fragmentCount <= ZYLMediaDatagram::maximumFragmentCount);
    // A second parse of the same bytes must give equal fields, so the result cannot depend on an
    // earlier call.
    ZYL_FUZZ_CHECK(ZYLMediaDatagram::parse(bytes, kToken) == datagram);
    compareWithPacketizer(datagram, bytes);
  } catch (const ZYLProtocolError& error) {
    ZYL_FUZZ_CHECK(error.kind() == ZYLProtocolError::Case::invalidMediaDatagram);
  }
  // No token is ever expected to be 0.
  try {
    ZYLMediaDatagram::parse(bytes, 0);
    // Reached only when the parse returned, which it must not do even if the bytes themselves
    // carry a zero token.
    ZYL_FUZZ_CHECK(false);
  } catch (const ZYLProtocolError&) {
  }
}

void keepAliveAndPong(ByteView bytes) {
  if (const auto keepAlive = ZYLKeepAlive::parse(bytes)) {
    ZYL_FUZZ_CHECK(keepAlive->sessionToken() != 0);
    // Encoding must restore every byte read, so the parser may not accept bytes that the parsed
    // value does not hold.
    ZYL_FUZZ_CHECK(same(keepAlive->encoded(), bytes));
  }
  if (const auto echoed = ZYLFeedback::pongTimestamp(bytes, kToken)) {
    ZYL_FUZZ_CHECK(*echoed != 0);
    // Flipping the lowest bit turns the token's last byte from EF into EE. The same pong must then
    // be refused, which shows that the token is compared down to that bit.
    ZYL_FUZZ_CHECK(!ZYLFeedback::pongTimestamp(bytes, kToken ^ 1));
  }
}

}  // namespace

ZYL_FUZZ_TARGET(media_datagram) {
  zyl::fuzz::FuzzInput in(input);
  const std::uint8_t choice = in.u8();
  const ByteView bytes = in.rest();
  // Only the lowest bit of the first byte counts: 4 leads to the media parser, 7 to the keep-alive
  // and pong readers. That byte is not part of the datagram.
  if (choice % 2 == 0)
    mediaDatagram(bytes);
  else
    keepAliveAndPong(bytes);
}
