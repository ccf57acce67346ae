/*
 * Finds the sequence header in a temporal unit, reads its bit fields far enough to fill the four
 * fixed bytes of the record, then appends the whole OBU behind them. sequenceHeaderOBU walks the
 * units by their size fields and returns a view into the caller's bytes, whose payload a BitReader
 * then consumes strictly in bitstream order. Many fields exist only when an earlier one says so,
 * so one wrong skip would shift the values after it. A length or bit count that overruns the data
 * ends in unsupported().
 */
#include "codec-preparation/av1_configuration.hpp"

#include <optional>

#include "codec-preparation/hardware_decoder_error.hpp"

namespace zyl::codec {
namespace {

using Bytes = std::span<const std::uint8_t>;

[[noreturn]] void unsupported() { throw ZYLHardwareDecoderError::unsupportedFormat(); }

struct Leb128 {
  std::uint64_t value;
  std::size_t length;
};

// Gathers seven bits per byte, lowest group first, until a byte with a clear top bit. For 96 01
// that is 22 + (1 << 7) = 150, with length 2. Eight bytes give at most 56 bits, so the shifts stay
// inside the value.
Leb128 leb128(Bytes bytes, std::size_t offset) {
  std::uint64_t value = 0;
  for (std::size_t k = 0; k < 8; ++k) {
    if (offset + k >= bytes.size()) unsupported();
    const std::uint8_t byte = bytes[offset + k];
    value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * k);
    if ((byte & 0x80) == 0) return {value, k + 1};
  }
  unsupported();  // eight bytes, every one announcing another
}

std::size_t headerLength(std::uint8_t header) { return (header & 0x04) ? 2 : 1; }

Bytes sequenceHeaderOBU(Bytes unit) {
  std::size_t offset = 0;
  for (;;) {
    if (offset >= unit.size()) unsupported();
    const std::uint8_t header = unit[offset];
    // The forbidden and reserved bits must be 0 and the size flag 1, since without a size the walk
    // could not find the next OBU.
    if ((header & 0x83) != 0x02) unsupported();
    const std::size_t headerBytes = headerLength(header);
    if (offset + headerBytes >= unit.size()) unsupported();
    const Leb128 size = leb128(unit, offset + headerBytes);
    const std::size_t payloadStart = offset + headerBytes + size.length;
    // leb128 read inside the unit, so payloadStart is at most unit.size() and the subtraction
    // cannot wrap. Comparing with the bytes left also keeps a huge size out of the addition below.
    if (size.value > unit.size() - payloadStart) unsupported();
    const std::size_t end = payloadStart + static_cast<std::size_t>(size.value);
    // Bits 3 to 6 hold the OBU type, and 1 is the sequence header. A temporal delimiter 12 00 has
    // type 2 and is stepped over as two bytes.
    if ((header & 0x78) == 0x08) return unit.subspan(offset, end - offset);
    offset = end;
  }
}

class BitReader {
 public:
  explicit BitReader(Bytes bytes) : bytes_(bytes) {}

  // Takes bits from the top of each byte down: read(3) on A0 gives 5. position_ never passes the
  // end, so the count of bits left cannot wrap.
  std::uint32_t read(unsigned count) {
    if (count > 32 || count > bytes_.size() * 8 - position_) unsupported();
    std::uint32_t value = 0;
    for (unsigned i = 0; i < count; ++i, ++position_) {
      const unsigned bit = (bytes_[position_ / 8] >> (7 - position_ % 8)) & 1;
      value = value << 1 | bit;
    }
    return value;
  }
  void skip(unsigned count) { read(count); }

 private:
  Bytes bytes_;
  std::size_t position_ = 0;
};

struct ColorConfig {
  std::uint8_t highBitdepth = 0, twelveBit = 0, monochrome = 0, subsamplingX = 0, subsamplingY = 0,
               chromaSamplePosition = 0;
};

ColorConfig readColorConfig(BitReader& bits, std::uint32_t profile) {
  ColorConfig color;
  color.highBitdepth = static_cast<std::uint8_t>(bits.read(1));
  int bitDepth = color.highBitdepth ? 10 : 8;
  if (profile == 2 && color.highBitdepth) {
    color.twelveBit = static_cast<std::uint8_t>(bits.read(1));
    bitDepth = color.twelveBit ? 12 : 10;
  }
  if (profile != 1) color.monochrome = static_cast<std::uint8_t>(bits.read(1));
  const bool described = bits.read(1) == 1;
  // 2 means unspecified in all three, which keeps the sRGB case below from matching.
  std::uint32_t primaries = 2, transfer = 2, matrix = 2;
  if (described) {
    primaries = bits.read(8);
    transfer = bits.read(8);
    matrix = bits.read(8);
  }
  if (color.monochrome) {
    bits.skip(1);  // color_range
    color.subsamplingX = color.subsamplingY = 1;
    return color;
  }
  // This case has no color_range bit, and both subsampling flags stay 0.
  if (described && primaries == 1 && transfer == 13 && matrix == 0) return color;  // sRGB 4:4:4
  bits.skip(1);  // color_range
  if (profile == 0) {
    color.subsamplingX = color.subsamplingY = 1;
    color.chromaSamplePosition = static_cast<std::uint8_t>(bits.read(2));
  } else if (profile == 1) {
    // 4:4:4, nothing more to read
  } else if (bitDepth == 12) {
    color.subsamplingX = static_cast<std::uint8_t>(bits.read(1));
    if (color.subsamplingX) color.subsamplingY = static_cast<std::uint8_t>(bits.read(1));
    if (color.subsamplingX && color.subsamplingY) color.chromaSamplePosition = static_cast<std::uint8_t>(bits.read(2));
  } else {
    color.subsamplingX = 1;
  }
  return color;
}

}  // namespace

ZYLSharedAV1Configuration::ZYLSharedAV1Configuration(std::span<const std::uint8_t> temporalUnit) {
  const Bytes obu = sequenceHeaderOBU(temporalUnit);
  const std::size_t headerBytes = headerLength(obu[0]);
  const Leb128 size = leb128(obu, headerBytes);
  const std::size_t payloadStart = headerBytes + size.length;
  if (size.value < 1 || size.value > obu.size() - payloadStart) unsupported();
  BitReader bits(obu.subspan(payloadStart, static_cast<std::size_t>(size.value)));

  const std::uint32_t profile = bits.read(3);
  bits.skip(1);  // still_picture
  const bool reduced = bits.read(1) == 1;
  std::uint32_t level = 0, tier = 0;
  std::optional<std::uint32_t> displayDelay;
  if (reduced) {
    level = bits.read(5);
  } else {
    if (bits.read(1) == 1) unsupported();  // timing info and decoder models are not supported
    const bool delayPresent = bits.read(1) == 1;
    const std::uint32_t points = bits.read(5) + 1;
    for (std::uint32_t point = 0; point < points; ++point) {
      bits.skip(12);  // operating_point_idc
      const std::uint32_t pointLevel = bits.read(5);
      const std::uint32_t pointTier = pointLevel > 7 ? bits.read(1) : 0;
      std::optional<std::uint32_t> pointDelay;
      if (delayPresent && bits.read(1) == 1) pointDelay = bits.read(4);
      // Only the first operating point goes into the record. The others must still be read
      // through, as their length varies: the tier bit, for one, is there only for levels above 7.
      if (point == 0) {
        level = pointLevel;
        tier = pointTier;
        displayDelay = pointDelay;
      }
    }
  }

  const std::uint32_t widthBits = bits.read(4);
  const std::uint32_t heightBits = bits.read(4);
  // Both dimensions are stored one bit wider than the number just read, hence the 2. The largest
  // sum, 15 + 15 + 2 = 32, is exactly what one read allows.
  bits.skip(widthBits + heightBits + 2);
  if (reduced) {
    bits.skip(3);
  } else {
    if (bits.read(1) == 1) bits.skip(7);  // frame id lengths
    bits.skip(3);
    bits.skip(4);
    const bool orderHint = bits.read(1) == 1;
    if (orderHint) bits.skip(2);
    const bool chooseScreenContentTools = bits.read(1) == 1;
    const bool forceScreenContentTools = chooseScreenContentTools ? false : bits.read(1) == 1;
    if (chooseScreenContentTools || forceScreenContentTools) {
      if (bits.read(1) == 0) bits.skip(1);  // seq_force_integer_mv
    }
    if (orderHint) bits.skip(3);
  }
  bits.skip(3);  // superres, cdef, restoration
  const ColorConfig color = readColorConfig(bits, profile);

  record_.reserve(4 + obu.size());
  record_.push_back(0x81);
  // Three bits of profile above five of level. Profile 0 at level 8 gives 08, and 10-bit 4:2:0
  // with tier 0 and chroma position 0 makes the next byte 4C.
  record_.push_back(static_cast<std::uint8_t>(profile << 5 | level));
  record_.push_back(static_cast<std::uint8_t>(tier << 7 | color.highBitdepth << 6 | color.twelveBit << 5 |
                                              color.monochrome << 4 | color.subsamplingX << 3 |
                                              color.subsamplingY << 2 | color.chromaSamplePosition));
  // 0x10 flags that a delay is present, so a stored delay of 0 differs from none.
  record_.push_back(displayDelay ? static_cast<std::uint8_t>(0x10 | *displayDelay) : 0);
  record_.insert(record_.end(), obu.begin(), obu.end());
}

}  // namespace zyl::codec
