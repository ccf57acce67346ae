#include <gtest/gtest.h>

#include <random>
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
  EXPECT_TRUE(refused([&] { compressedBlock(Bytes{}, kCodecH264, std::vector<NalRange>{{0, 1}}); }));
  EXPECT_TRUE(refused([&] { compressedBlock(Bytes{}, kCodecAV1, {}); }));
  EXPECT_TRUE(refused([&] { compressedBlock(input, kCodecH264, {}); }));
  EXPECT_TRUE(refused([&] { compressedBlock(input, kCodecH264, std::vector<NalRange>{{3, 0}}); }));
  EXPECT_TRUE(refused([&] { compressedBlock(input, kCodecH264, std::vector<NalRange>{{3, 3}}); }));
  EXPECT_TRUE(refused([&] { compressedBlock(input, kCodecH264, std::vector<NalRange>{{6, 1}}); }));
}

// The scan as first written: one position at a time, the three-byte code
// tested first; the reference the fast scan must agree with.
std::vector<NalRange> referenceUnits(const Bytes& bytes) {
  const std::size_t n = bytes.size();
  std::vector<std::pair<std::size_t, std::size_t>> codes;
  if (n >= 4) {
    std::size_t i = 0;
    while (i + 3 < n) {
      if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) {
        codes.emplace_back(i, 3);
        i += 3;
      } else if (i + 4 < n && bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 0 && bytes[i + 3] == 1) {
        codes.emplace_back(i, 4);
        i += 4;
      } else {
        ++i;
      }
    }
  }
  std::vector<NalRange> units;
  if (codes.empty()) {
    if (n > 0) units.push_back({0, n});
    return units;
  }
  for (std::size_t k = 0; k < codes.size(); ++k) {
    const std::size_t begin = codes[k].first + codes[k].second;
    const std::size_t end = k + 1 < codes.size() ? codes[k + 1].first : n;
    if (end > begin) units.push_back({begin, end - begin});
  }
  return units;
}

// `bytes` cut at `cuts` (ascending), empty pieces included.
std::vector<std::span<const std::uint8_t>> piecesOf(const Bytes& bytes, const std::vector<std::size_t>& cuts) {
  std::vector<std::span<const std::uint8_t>> pieces;
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    pieces.push_back(std::span(bytes).subspan(from, cut - from));
    from = cut;
  }
  pieces.push_back(std::span(bytes).subspan(from));
  return pieces;
}

Bytes blockBytes(const CompressedBlock& block) { return Bytes(block.data(), block.data() + block.size()); }

TEST(AnnexB, AnyByteStringSplitsAsTheReferenceScanSplitsItWhereverItIsCut) {
  // Mostly zeros and ones, so codes of every kind, overlapping runs and codes
  // at the very end are frequent; cut anywhere, also inside a code, in small
  // pieces or in pieces long enough for several steps of the vector search.
  std::mt19937 rng(23);
  for (int round = 0; round < 3000; ++round) {
    Bytes bytes(rng() % 200);
    const unsigned cutEvery = round % 2 == 0 ? 5 : 60;
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng() % 4 == 0 ? 0x65 : rng() % 2);
    const auto expected = referenceUnits(bytes);
    ASSERT_EQ(nalUnits(bytes), expected) << "round " << round;
    std::vector<std::size_t> cuts;
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
      if (rng() % cutEvery == 0) cuts.push_back(i);
    }
    const auto pieces = piecesOf(bytes, cuts);
    std::vector<NalRange> units;
    nalUnits(AccessUnitParts(pieces), units);
    ASSERT_EQ(units, expected) << "round " << round << ", " << pieces.size() << " pieces";
    if (!units.empty()) {
      EXPECT_EQ(blockBytes(compressedBlock(AccessUnitParts(pieces), kCodecH264, units)),
                blockBytes(compressedBlock(bytes, kCodecH264, units)));
    }
  }
}

TEST(AnnexB, AFrameInItsDatagramsGivesTheBlockOfTheWholeFrame) {
  // A frame as fragments of 1,296 bytes, the last one short; and AV1 whole.
  std::mt19937 rng(29);
  Bytes frame = {0, 0, 0, 1, 0x67, 0x42, 0, 0x1E, 0, 0, 0, 1, 0x68, 0xCE, 0, 0, 1, 0x65};
  while (frame.size() < 10'000) frame.push_back(static_cast<std::uint8_t>(rng() % 255 + 1));
  std::vector<std::size_t> cuts;
  for (std::size_t at = 1'296; at < frame.size(); at += 1'296) cuts.push_back(at);
  const auto pieces = piecesOf(frame, cuts);
  std::vector<NalRange> units;
  nalUnits(AccessUnitParts(pieces), units);
  EXPECT_EQ(units, nalUnits(frame));
  EXPECT_EQ(blockBytes(compressedBlock(AccessUnitParts(pieces), kCodecH264, units)),
            blockBytes(compressedBlock(frame, kCodecH264, units)));
  EXPECT_EQ(blockBytes(compressedBlock(AccessUnitParts(pieces), kCodecAV1, {})), frame);
  EXPECT_EQ(joinedBytes(AccessUnitParts(pieces), 1'290, 20), Bytes(frame.begin() + 1'290, frame.begin() + 1'310));
}

}  // namespace
}  // namespace zyl::codec
