#include "stream-host/encoding/h264_sequence_parameter_set.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zyl::host {
namespace {

// Packs a string of '0' and '1' into bytes, zero-padded at the end.
std::vector<std::uint8_t> bits(const std::string& text) {
  std::vector<std::uint8_t> bytes((text.size() + 7) / 8, 0);
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '1') bytes[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
  return bytes;
}

TEST(H264BitReader, ReadsUnsignedExpGolombCodes) {
  const struct {
    std::string code;
    std::optional<std::uint32_t> value;
    std::size_t position;
  } cases[] = {
      {"1", 0, 1},
      {"010", 1, 3},
      {"011", 2, 3},
      {"00111", 6, 5},
      {"000000000000000000000000000000011" + std::string(31, '1'), 0xFFFFFFFEU, 63},  // 31 zeros: the largest
      {std::string(32, '0') + "1" + std::string(32, '0'), std::nullopt, 32},           // 32 zeros: too long
  };
  for (const auto& c : cases) {
    H264BitReader reader{bits(c.code), 0};
    EXPECT_EQ(reader.unsignedExpGolomb(), c.value) << c.code;
    EXPECT_EQ(reader.position, c.position) << c.code;
  }
}

TEST(H264BitReader, EndOfDataGivesNone) {
  H264BitReader zeros{{0x00}, 0};
  EXPECT_EQ(zeros.unsignedExpGolomb(), std::nullopt);
  H264BitReader cut{{0x01}, 0};  // seven zeros, the 1, then no suffix bits
  EXPECT_EQ(cut.unsignedExpGolomb(), std::nullopt);
}

TEST(H264SequenceParameterSet, ChromaFormatIDC) {
  const struct {
    const char* name;
    std::vector<std::uint8_t> unit;
    std::optional<std::uint32_t> chroma;
  } cases[] = {
      {"baseline implies 4:2:0", {0x67, 66, 0xC0, 30, 0xFF}, 1},
      {"High 4:4:4 Predictive", {0x67, 244, 0x00, 30, 0x90}, 3},  // sps id "1", chroma "00100"
      {"High 4:2:0", {0x67, 100, 0x00, 30, 0xA0}, 1},            // "1", "010"
      {"four bytes", {0x67, 244, 0x00, 30}, std::nullopt},
      {"not an SPS", {0x68, 244, 0x00, 30, 0x90}, std::nullopt},
      {"chroma code cut off", {0x67, 244, 0x00, 30, 0x80}, std::nullopt},
      // Constraint and level bytes 00 00 are followed by an emulation
      // prevention byte that is not part of the SPS.
      {"emulation prevention", {0x67, 244, 0x00, 0x00, 0x03, 0x90}, 3},
      {"too short once unescaped", {0x67, 244, 0x00, 0x00, 0x03}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(H264SequenceParameterSet::chromaFormatIDC(c.unit), c.chroma) << c.name;
}

}  // namespace
}  // namespace zyl::host
