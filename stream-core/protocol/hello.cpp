/*
 * Converts between checked stream settings and the fixed 12-byte hello. The constructor and parse
 * hold size, frame rate and codec to the same limits but report failures with different errors,
 * and only parse repairs a channel count, while the constructor refuses it. parse ends in the
 * unchecked constructor, so each limit must be tested there before that call.
 */
#include "stream-core/protocol/hello.hpp"

namespace zyl::core {
namespace {

constexpr std::uint8_t kLowSixBits = 0x3F;
constexpr std::uint8_t kBit6 = 0x40;
constexpr std::uint8_t kBit7 = 0x80;

bool validAudioChannels(std::uint8_t channels) { return channels == 0 || channels == 2 || channels == 6 || channels == 8; }
bool validFrameRate(std::uint16_t fps) { return fps >= 1 && fps <= 240; }
bool validCodec(std::uint8_t codec) { return codec >= 1 && codec <= 4; }

}  // namespace

ZYLHello::ZYLHello(const Fields& fields) : fields_(fields) {
  if (fields.width == 0 || fields.height == 0 || !validFrameRate(fields.framesPerSecond) || !validCodec(fields.codec) ||
      !validAudioChannels(fields.audioChannels) || (fields.androidHost && fields.extendedGamepad)) {
    throw ZYLProtocolError::invalidValue();
  }
}

Bytes ZYLHello::encoded() const {
  Bytes out;
  out.reserve(wireSize);
  appendMagic(out, "ZYL2");
  appendU16(out, fields_.width);
  appendU16(out, fields_.height);
  appendU16(out, fields_.framesPerSecond);
  // The channel count sits in the low six bits with the switches above it: 6 channels from an
  // androidHost give 0x06 | 0x80 = 0x86.
  appendU8(out, static_cast<std::uint8_t>(fields_.audioChannels | (fields_.extendedGamepad ? kBit6 : 0) |
                                          (fields_.androidHost ? kBit7 : 0)));
  appendU8(out, static_cast<std::uint8_t>(fields_.codec | (fields_.chroma444 ? kBit6 : 0) | (fields_.hdr ? kBit7 : 0)));
  return out;
}

ZYLHello ZYLHello::parse(ByteView bytes) {
  if (bytes.size() != wireSize) throw ZYLProtocolError::invalidHello();
  if (!hasMagic(bytes, "ZYL2")) throw ZYLProtocolError::invalidHello();
  Fields fields;
  fields.width = u16(bytes, 4);
  fields.height = u16(bytes, 6);
  if (fields.width == 0 || fields.height == 0) throw ZYLProtocolError::invalidHello();
  const std::uint8_t audioByte = bytes[10];
  const std::uint8_t videoByte = bytes[11];
  // The switches must be masked off before the range test: 0x83 is codec 3 with hdr set, and
  // unmasked it would fail as 131.
  fields.codec = videoByte & kLowSixBits;
  if (!validCodec(fields.codec)) throw ZYLProtocolError::invalidHello();
  fields.framesPerSecond = u16(bytes, 8);
  if (!validFrameRate(fields.framesPerSecond)) throw ZYLProtocolError::invalidHello();
  const std::uint8_t channels = audioByte & kLowSixBits;
  // A count of 5 becomes 2, while 0 is valid and stays 0.
  fields.audioChannels = validAudioChannels(channels) ? channels : 2;
  if ((audioByte & kBit6) != 0 && (audioByte & kBit7) != 0) throw ZYLProtocolError::invalidValue();
  fields.chroma444 = (videoByte & kBit6) != 0;
  fields.hdr = (videoByte & kBit7) != 0;
  fields.extendedGamepad = (audioByte & kBit6) != 0;
  fields.androidHost = (audioByte & kBit7) != 0;
  return ZYLHello(Unchecked{}, fields);
}

}  // namespace zyl::core
