// The Annex B splitter and the decoder input built from its units, plus
// the builder fed with unit ranges straight from the input.
#include <cstring>

#include "codec-preparation/annexb.hpp"
#include "codec-preparation/hardware_decoder_error.hpp"
#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

using namespace zyl::codec;

bool startCodeEndsAt(std::span<const std::uint8_t> bytes, std::size_t end) {
  return end >= 3 && bytes[end - 1] == 1 && bytes[end - 2] == 0 && bytes[end - 3] == 0;
}

void split(std::span<const std::uint8_t> accessUnit, std::uint8_t codec) {
  const std::vector<NalRange> units = nalUnits(accessUnit);
  std::size_t previousEnd = 0;
  std::size_t expectedSize = 0;
  for (const NalRange& unit : units) {
    ZYL_FUZZ_CHECK(unit.length > 0 && unit.offset >= previousEnd && unit.offset <= accessUnit.size() &&
                   unit.length <= accessUnit.size() - unit.offset);
    // Every unit but a lone one without start codes sits right behind a start code.
    if (!(units.size() == 1 && unit.offset == 0)) ZYL_FUZZ_CHECK(startCodeEndsAt(accessUnit, unit.offset));
    previousEnd = unit.offset + unit.length;
    expectedSize += unit.length + 4;
  }
  if (!accessUnit.empty()) ZYL_FUZZ_CHECK(!units.empty() || accessUnit.size() >= 3);
  // Reusing a vector gives the same answer.
  std::vector<NalRange> reused{{1, 2}, {3, 4}};
  nalUnits(accessUnit, reused);
  ZYL_FUZZ_CHECK(reused == units);

  try {
    const CompressedBlock block = compressedBlock(accessUnit, codec, units);
    if (codec == kCodecAV1) {
      ZYL_FUZZ_CHECK(block.size() == accessUnit.size() && std::memcmp(block.data(), accessUnit.data(), block.size()) == 0);
      return;
    }
    ZYL_FUZZ_CHECK(block.size() == expectedSize);
    const std::uint8_t* at = block.data();
    for (const NalRange& unit : units) {
      const std::size_t length = (std::size_t{at[0]} << 24) | (std::size_t{at[1]} << 16) | (std::size_t{at[2]} << 8) | at[3];
      ZYL_FUZZ_CHECK(length == unit.length);
      ZYL_FUZZ_CHECK(std::memcmp(at + 4, accessUnit.data() + unit.offset, length) == 0);
      at += 4 + length;
    }
  } catch (const ZYLHardwareDecoderError&) {
    ZYL_FUZZ_CHECK(accessUnit.empty() || (codec != kCodecAV1 && units.empty()));
  }
}

// Ranges that did not come from the splitter: refused, never read out of bounds.
void chosenRanges(zyl::fuzz::FuzzInput& in) {
  std::vector<NalRange> units(in.u8() % 8);
  for (NalRange& unit : units) {
    unit.offset = in.u16();
    unit.length = in.u16();
  }
  const auto accessUnit = in.rest();
  try {
    const CompressedBlock block = compressedBlock(accessUnit, kCodecHEVC, units);
    for (const NalRange& unit : units)
      ZYL_FUZZ_CHECK(unit.length > 0 && unit.offset + unit.length <= accessUnit.size());
    ZYL_FUZZ_CHECK(block.size() > 0);
  } catch (const ZYLHardwareDecoderError&) {
  }
}

}  // namespace

ZYL_FUZZ_TARGET(annexb) {
  zyl::fuzz::FuzzInput in(input);
  const std::uint8_t choice = in.u8();
  switch (choice % 4) {
    case 0: split(in.rest(), kCodecH264); break;
    case 1: split(in.rest(), kCodecHEVC); break;
    case 2: split(in.rest(), kCodecAV1); break;
    default: chosenRanges(in); break;
  }
}
