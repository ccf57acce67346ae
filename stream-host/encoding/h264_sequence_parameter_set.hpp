#pragma once
// A small reader of H.264 sequence parameter sets: enough to tell which
// chroma format an encoder really produced.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zyl::host {

// Reads an RBSP bit by bit, most significant bit first.
struct H264BitReader {
  std::vector<std::uint8_t> bytes;
  std::size_t position = 0;  // in bits

  // 2^zeros − 1 + the `zeros` bits after the first 1 bit; none past the end
  // of the data or after more than 31 leading zeros. Moves past every bit read.
  std::optional<std::uint32_t> unsignedExpGolomb();

 private:
  std::optional<unsigned> bit();
};

namespace H264SequenceParameterSet {

// chroma_format_idc of one SPS NAL unit (header byte included, no start
// code); 1 for profiles that cannot carry it; none when the unit is not an
// SPS of more than 4 bytes or ends early.
std::optional<std::uint32_t> chromaFormatIDC(std::span<const std::uint8_t> unit);

}  // namespace H264SequenceParameterSet

}  // namespace zyl::host
