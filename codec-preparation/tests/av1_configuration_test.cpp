extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
}

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "codec-preparation/av1_configuration.hpp"
#include "codec-preparation/hardware_decoder_error.hpp"
#include "test_encoder.hpp"

namespace zyl::codec {
namespace {

using Bytes = std::vector<std::uint8_t>;

class BitWriter {
 public:
  void put(std::uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      if (count_ % 8 == 0) bytes_.push_back(0);
      bytes_.back() |= static_cast<std::uint8_t>(((value >> i) & 1) << (7 - count_ % 8));
      ++count_;
    }
  }
  Bytes finish() {
    put(1, 1);  // trailing one bit, then zeros to the byte end
    return bytes_;
  }

 private:
  Bytes bytes_;
  int count_ = 0;
};

struct OperatingPoint {
  std::uint32_t level = 8;
  std::uint32_t tier = 0;
  std::optional<std::uint32_t> delay{};
};

// The fields of a sequence header that the record depends on.
struct SequenceHeader {
  std::uint32_t profile = 0;
  bool reduced = false;
  bool timing = false;
  bool delayPresent = false;
  std::vector<OperatingPoint> points = {OperatingPoint{}};
  std::uint32_t highBitdepth = 0, twelveBit = 0, monochrome = 0;
  bool described = false;
  std::uint32_t primaries = 2, transfer = 2, matrix = 2;
  std::uint32_t subsamplingX = 1, subsamplingY = 1, samplePosition = 1;

  Bytes payload() const {
    BitWriter bits;
    bits.put(profile, 3);
    bits.put(reduced ? 1 : 0, 1);
    bits.put(reduced ? 1 : 0, 1);
    if (reduced) {
      bits.put(points[0].level, 5);
    } else {
      bits.put(timing ? 1 : 0, 1);
      if (timing) bits.put(0xFFFF, 16);  // whatever follows is never read
      bits.put(delayPresent ? 1 : 0, 1);
      bits.put(static_cast<std::uint32_t>(points.size() - 1), 5);
      for (const OperatingPoint& point : points) {
        bits.put(0, 12);
        bits.put(point.level, 5);
        if (point.level > 7) bits.put(point.tier, 1);
        if (delayPresent) {
          bits.put(point.delay ? 1 : 0, 1);
          if (point.delay) bits.put(*point.delay - 0, 4);
        }
      }
    }
    bits.put(10, 4);  // width bits - 1
    bits.put(9, 4);   // height bits - 1
    bits.put(1919, 11);
    bits.put(1079, 10);
    if (reduced) {
      bits.put(0, 3);
    } else {
      bits.put(0, 1);  // no frame ids
      bits.put(0b111, 3);
      bits.put(0, 4);
      bits.put(1, 1);  // order hint
      bits.put(0b11, 2);
      bits.put(1, 1);  // choose screen content tools
      bits.put(1, 1);  // choose integer mv
      bits.put(6, 3);
    }
    bits.put(0b011, 3);
    bits.put(highBitdepth, 1);
    if (profile == 2 && highBitdepth) bits.put(twelveBit, 1);
    if (profile != 1) bits.put(monochrome, 1);
    bits.put(described ? 1 : 0, 1);
    if (described) {
      bits.put(primaries, 8);
      bits.put(transfer, 8);
      bits.put(matrix, 8);
    }
    const bool srgb = described && primaries == 1 && transfer == 13 && matrix == 0;
    if (monochrome) {
      bits.put(0, 1);
    } else if (!srgb) {
      bits.put(0, 1);  // colour range
      if (profile == 0) bits.put(samplePosition, 2);
      if (profile == 2 && highBitdepth && twelveBit) {
        bits.put(subsamplingX, 1);
        if (subsamplingX) bits.put(subsamplingY, 1);
        if (subsamplingX && subsamplingY) bits.put(samplePosition, 2);
      }
    }
    bits.put(0, 1);  // separate_uv_delta_q
    bits.put(0, 1);  // film grain
    return bits.finish();
  }
};

Bytes obu(std::uint8_t header, const Bytes& payload, std::optional<std::uint8_t> extension = {}) {
  Bytes out = {header};
  if (extension) out.push_back(*extension);
  out.push_back(static_cast<std::uint8_t>(payload.size()));  // payloads here stay below 128 bytes
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

Bytes sequenceHeaderObu(const SequenceHeader& header) { return obu(0x0A, header.payload()); }
const Bytes kTemporalDelimiter = {0x12, 0x00};

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

bool refused(const Bytes& unit) {
  try {
    ZYLSharedAV1Configuration configuration(unit);
  } catch (const ZYLHardwareDecoderError& error) {
    return error == ZYLHardwareDecoderError::unsupportedFormat();
  }
  return false;
}

Bytes firstFour(const Bytes& unit) {
  const Bytes record = ZYLSharedAV1Configuration(unit).record();
  return Bytes(record.begin(), record.begin() + 4);
}

TEST(AV1Configuration, RecordCarriesTheSequenceHeaderVerbatim) {
  const Bytes header = sequenceHeaderObu(SequenceHeader{});
  const Bytes record = ZYLSharedAV1Configuration(concat({kTemporalDelimiter, header, obu(0x32, {1, 2, 3})})).record();
  EXPECT_EQ(Bytes(record.begin() + 4, record.end()), header);
  EXPECT_EQ(firstFour(concat({kTemporalDelimiter, header})), (Bytes{0x81, 0x08, 0x0D, 0x00}));

  // An extension byte is skipped for the size field and kept in the copy.
  const Bytes extended = obu(0x0E, SequenceHeader{}.payload(), 0x28);
  const Bytes withExtension = ZYLSharedAV1Configuration(extended).record();
  EXPECT_EQ(Bytes(withExtension.begin() + 4, withExtension.end()), extended);
}

TEST(AV1Configuration, FieldsOfTheRecord) {
  struct Case {
    const char* name;
    SequenceHeader header;
    Bytes expected;
  };
  SequenceHeader reduced{.reduced = true, .points = {{.level = 9}}};
  SequenceHeader profile1{.profile = 1, .samplePosition = 0};
  SequenceHeader srgb{.described = true, .primaries = 1, .transfer = 13, .matrix = 0};
  SequenceHeader bt2020{.highBitdepth = 1, .described = true, .primaries = 9, .transfer = 16, .matrix = 9,
                        .samplePosition = 2};
  SequenceHeader twoPoints{.delayPresent = true, .points = {{.level = 12, .tier = 1, .delay = 5}, {.level = 4, .delay = 9}}};
  SequenceHeader noDelayOnFirst{.delayPresent = true, .points = {{.level = 8}, {.level = 4, .delay = 9}}};
  SequenceHeader mono{.monochrome = 1};
  SequenceHeader twelve444{.profile = 2, .highBitdepth = 1, .twelveBit = 1, .subsamplingX = 0, .subsamplingY = 0};
  SequenceHeader twelve420{.profile = 2, .highBitdepth = 1, .twelveBit = 1, .samplePosition = 2};
  SequenceHeader profile2TenBit{.profile = 2, .highBitdepth = 1};
  const std::vector<Case> cases = {
      {"reduced still picture", reduced, {0x81, 0x09, 0x0D, 0x00}},
      {"profile 1 is 4:4:4 without a monochrome bit", profile1, {0x81, 0x28, 0x00, 0x00}},
      {"BT.709/sRGB/identity is 4:4:4", srgb, {0x81, 0x08, 0x00, 0x00}},
      {"10-bit with colour description", bt2020, {0x81, 0x08, 0x4E, 0x00}},
      {"first of two operating points", twoPoints, {0x81, 0x0C, 0x8D, 0x15}},
      {"no delay on the first point", noDelayOnFirst, {0x81, 0x08, 0x0D, 0x00}},
      {"monochrome", mono, {0x81, 0x08, 0x1C, 0x00}},
      {"profile 2 12-bit 4:4:4", twelve444, {0x81, 0x48, 0x60, 0x00}},
      {"profile 2 12-bit 4:2:0", twelve420, {0x81, 0x48, 0x6E, 0x00}},
      {"profile 2 10-bit is 4:2:2", profile2TenBit, {0x81, 0x48, 0x48, 0x00}},
  };
  for (const Case& c : cases) EXPECT_EQ(firstFour(sequenceHeaderObu(c.header)), c.expected) << c.name;
}

TEST(AV1Configuration, RefusesWhatItCannotDescribe) {
  const Bytes header = sequenceHeaderObu(SequenceHeader{});
  const Bytes payload = SequenceHeader{}.payload();
  struct Case {
    const char* name;
    Bytes unit;
  };
  const std::vector<Case> cases = {
      {"empty", {}},
      {"first OBU without size field", concat({{0x10}, header})},
      {"forbidden bit", concat({{0x92, 0x00}, header})},
      {"reserved bit", concat({{0x13, 0x00}, header})},
      {"no sequence header", concat({kTemporalDelimiter, obu(0x32, {1, 2, 3})})},
      {"timing info", sequenceHeaderObu(SequenceHeader{.timing = true})},
      {"OBU longer than the unit", concat({{0x0A, static_cast<std::uint8_t>(payload.size() + 1)}, payload})},
      {"header runs out", {0x0E}},
      {"payload of size 0", {0x0A, 0x00}},
      {"payload too short for its fields", {0x0A, 0x02, 0x00, 0x00}},
      {"size field of 8 bytes all continuing", {0x0A, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}},
  };
  for (const Case& c : cases) EXPECT_TRUE(refused(c.unit)) << c.name;

  // Eight bytes whose last one ends the value are a valid size field.
  Bytes longSize = {0x0A};
  const std::uint8_t n = static_cast<std::uint8_t>(payload.size());
  longSize.insert(longSize.end(), {static_cast<std::uint8_t>(0x80 | n), 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00});
  longSize.insert(longSize.end(), payload.begin(), payload.end());
  EXPECT_EQ(ZYLSharedAV1Configuration(longSize).record().size(), 4 + longSize.size());
}

// libavcodec's own AV1 parser reads profile, level and pixel layout from the
// same sequence header; the record must agree with it.
TEST(AV1Configuration, AgreesWithTheParserOnAnEncodedStream) {
  const auto stream = test::encodeAV1(128, 128, 1);
  ASSERT_FALSE(stream.units.empty());
  const Bytes record = ZYLSharedAV1Configuration(stream.units[0]).record();

  AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_AV1);
  ASSERT_NE(parser, nullptr);
  AVCodecContext* context = avcodec_alloc_context3(nullptr);
  std::uint8_t* out = nullptr;
  int outSize = 0;
  av_parser_parse2(parser, context, &out, &outSize, stream.units[0].data(), static_cast<int>(stream.units[0].size()),
                   AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
  const auto format = static_cast<AVPixelFormat>(parser->format);
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
  ASSERT_NE(descriptor, nullptr);
  EXPECT_EQ(record[0], 0x81);
  EXPECT_EQ(record[1] >> 5, context->profile);
  EXPECT_EQ(record[1] & 0x1F, context->level);
  EXPECT_EQ((record[2] >> 6) & 1, descriptor->comp[0].depth > 8 ? 1 : 0);
  EXPECT_EQ((record[2] >> 3) & 1, descriptor->log2_chroma_w);
  EXPECT_EQ((record[2] >> 2) & 1, descriptor->log2_chroma_h);
  EXPECT_EQ(record[3], 0);
  av_parser_close(parser);
  avcodec_free_context(&context);
}

}  // namespace
}  // namespace zyl::codec
