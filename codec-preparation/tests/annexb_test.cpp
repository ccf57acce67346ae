#include <gtest/gtest.h>

#include <vector>

#include "codec-preparation/annexb.hpp"
#include "codec-preparation/hardware_decoder_error.hpp"

namespace zyl::codec {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(AnnexB, SplitsUnitsAtStartCodes) {
  struct Case {
    const char* name;
    Bytes input;
    std::vector<NalRange> units;
  };
  const std::vector<Case> cases = {
      {"three units", {0, 0, 0, 1, 0x67, 1, 2, 0, 0, 1, 0x68, 3, 0, 0, 1, 0x65, 4, 5, 6},
       {{4, 3}, {10, 2}, {15, 4}}},
      {"three bytes are one unit", {0, 0, 1}, {{0, 3}}},
      {"no start code", {0x65, 1, 2, 3, 4}, {{0, 5}}},
      {"empty", {}, {}},
      {"first zero of 00 00 00 00 01 stays behind", {0, 0, 1, 0x41, 9, 0, 0, 0, 0, 1, 0x41, 8}, {{3, 3}, {10, 2}}},
      {"leading zeros belong to no unit", {0, 0, 0, 0, 0, 1, 0x65, 7}, {{6, 2}}},
      {"start code needs a byte after it", {0x65, 1, 0, 0, 1}, {{0, 5}}},
      {"four-byte code needs a byte after it", {0x65, 0, 0, 0, 1}, {{0, 5}}},
      {"empty units dropped", {0, 0, 1, 0, 0, 1, 0x65}, {{6, 1}}},
  };
  for (const Case& c : cases) EXPECT_EQ(nalUnits(c.input), c.units) << c.name;
}

TEST(AnnexB, BlockHoldsEachUnitBehindItsLength) {
  const Bytes input = {0, 0, 0, 1, 0x67, 1, 2, 0, 0, 1, 0x68, 3, 0, 0, 1, 0x65, 4, 0, 0, 3, 1};
  const auto units = nalUnits(input);
  const CompressedBlock block = compressedBlock(input, kCodecH264, units);
  const Bytes expected = {0, 0, 0, 3, 0x67, 1, 2, 0, 0, 0, 2, 0x68, 3, 0, 0, 0, 6, 0x65, 4, 0, 0, 3, 1};
  ASSERT_EQ(block.size(), 3u + 2 + 6 + 12);
  EXPECT_EQ(Bytes(block.data(), block.data() + block.size()), expected);

  // AV1 temporal units travel unchanged.
  const Bytes temporalUnit = {0x12, 0x00, 0x0A, 0x01, 0x00};
  const CompressedBlock av1 = compressedBlock(temporalUnit, kCodecAV1, {});
  EXPECT_EQ(Bytes(av1.data(), av1.data() + av1.size()), temporalUnit);
}

TEST(AnnexB, BlockRefusesWhatCannotBeDecoded) {
  const Bytes input = {0, 0, 1, 0x65, 1};
  const auto refused = [](auto build) {
    try {
      build();
    } catch (const ZYLHardwareDecoderError& error) {
      return error == ZYLHardwareDecoderError::unsupportedFormat();
    }
    return false;
  };
  EXPECT_TRUE(refused([&] { compressedBlock({}, kCodecH264, std::vector<NalRange>{{0, 1}}); }));
  EXPECT_TRUE(refused([&] { compressedBlock({}, kCodecAV1, {}); }));
  EXPECT_TRUE(refused([&] { compressedBlock(input, kCodecH264, {}); }));
  EXPECT_TRUE(refused([&] { compressedBlock(input, kCodecH264, std::vector<NalRange>{{3, 0}}); }));
  EXPECT_TRUE(refused([&] { compressedBlock(input, kCodecH264, std::vector<NalRange>{{3, 3}}); }));
  EXPECT_TRUE(refused([&] { compressedBlock(input, kCodecH264, std::vector<NalRange>{{6, 1}}); }));
}

}  // namespace
}  // namespace zyl::codec
