#pragma once
// The stream hello ("ZYL2", 12 bytes) that the host sends after reading the
// player's capability: video size, frame rate, codec, audio channels and a
// few switches. A plain value; pure functions callable from any thread.
#include <cstddef>
#include <cstdint>

#include "stream-core/protocol/byte_order.hpp"
#include "stream-core/protocol/protocol_error.hpp"

namespace zyl::core {

// Made only through the validating constructor or parse, so every instance
// encodes to bytes that parse accepts.
class ZYLHello {
 public:
  static constexpr std::size_t wireSize = 12;
  // Codec numbers: 2 H.264, 3 HEVC, 4 AV1 (1 passes the parser but names no decoder).
  static constexpr std::uint8_t codecH264 = 2;
  static constexpr std::uint8_t codecHEVC = 3;
  static constexpr std::uint8_t codecAV1 = 4;

  struct Fields {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t framesPerSecond = 0;
    std::uint8_t codec = 0;
    std::uint8_t audioChannels = 0;
    bool chroma444 = false;
    bool hdr = false;          // the HDR block follows the hello
    bool androidHost = false;  // never together with extendedGamepad
    bool extendedGamepad = false;
    friend bool operator==(const Fields&, const Fields&) = default;
  };

  // Throws ZYLProtocolError::invalidValue for a zero size, a frame rate
  // outside 1..240, a codec outside 1..4, audio channels other than 0, 2, 6,
  // 8, or androidHost together with extendedGamepad.
  explicit ZYLHello(const Fields& fields);

  Bytes encoded() const;
  // Throws invalidHello, or invalidValue when both high bits of byte 10 are
  // set; audio channels out of range become 2.
  static ZYLHello parse(ByteView bytes);

  const Fields& fields() const { return fields_; }
  std::uint16_t width() const { return fields_.width; }
  std::uint16_t height() const { return fields_.height; }
  std::uint16_t framesPerSecond() const { return fields_.framesPerSecond; }
  std::uint8_t codec() const { return fields_.codec; }
  std::uint8_t audioChannels() const { return fields_.audioChannels; }
  bool chroma444() const { return fields_.chroma444; }
  bool hdr() const { return fields_.hdr; }
  bool androidHost() const { return fields_.androidHost; }
  bool extendedGamepad() const { return fields_.extendedGamepad; }

  friend bool operator==(const ZYLHello&, const ZYLHello&) = default;

 private:
  struct Unchecked {};
  ZYLHello(Unchecked, const Fields& fields) : fields_(fields) {}
  Fields fields_;
};

}  // namespace zyl::core
