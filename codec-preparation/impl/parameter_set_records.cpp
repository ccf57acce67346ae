#include "codec-preparation/impl/parameter_set_records.hpp"

extern "C" {
#include <libavutil/error.h>
}

#include <limits>

#include "codec-preparation/hardware_decoder_error.hpp"

namespace zyl::codec::impl {
namespace {

[[noreturn]] void invalid() { throw ZYLHardwareDecoderError::decoderUnavailable(AVERROR_INVALIDDATA); }

void appendUnit(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> unit) {
  if (unit.size() > std::numeric_limits<std::uint16_t>::max()) invalid();
  out.push_back(static_cast<std::uint8_t>(unit.size() >> 8));
  out.push_back(static_cast<std::uint8_t>(unit.size()));
  out.insert(out.end(), unit.begin(), unit.end());
}

// The first `count` payload bytes after `skip` header bytes, with
// emulation-prevention bytes removed.
std::vector<std::uint8_t> unescapedPrefix(std::span<const std::uint8_t> unit, std::size_t skip, std::size_t count) {
  std::vector<std::uint8_t> out;
  std::size_t zeros = 0;
  for (std::size_t i = skip; i < unit.size() && out.size() < count; ++i) {
    if (zeros >= 2 && unit[i] == 3) {
      zeros = 0;
      continue;
    }
    zeros = unit[i] == 0 ? zeros + 1 : 0;
    out.push_back(unit[i]);
  }
  return out;
}

}  // namespace

std::vector<std::uint8_t> avcConfiguration(std::span<const std::uint8_t> sps, std::span<const std::uint8_t> pps) {
  if (sps.size() < 4 || pps.empty()) invalid();
  std::vector<std::uint8_t> out = {1, sps[1], sps[2], sps[3], 0xFF /* 4-byte lengths */, 0xE1 /* one SPS */};
  appendUnit(out, sps);
  out.push_back(1);  // one PPS
  appendUnit(out, pps);
  return out;
}

std::vector<std::uint8_t> hevcConfiguration(std::span<const std::uint8_t> vps, std::span<const std::uint8_t> sps,
                                            std::span<const std::uint8_t> pps) {
  // SPS after its 2-byte header: one byte of ids, then profile_tier_level:
  // profile space/tier/idc (1), compatibility flags (4), constraint flags (6), level (1).
  const std::vector<std::uint8_t> head = unescapedPrefix(sps, 2, 13);
  if (vps.size() < 2 || head.size() < 13 || pps.size() < 2) invalid();
  std::vector<std::uint8_t> out;
  out.reserve(23 + 15 + vps.size() + sps.size() + pps.size());
  out.push_back(1);
  out.insert(out.end(), head.begin() + 1, head.begin() + 13);  // profile … level, 12 bytes
  out.insert(out.end(), {0xF0, 0x00,                            // min_spatial_segmentation
                         0xFC,                                  // parallelism unknown
                         0xFD,                                  // 4:2:0
                         0xF8, 0xF8,                            // bit depths, not stated
                         0x00, 0x00,                            // average frame rate
                         0x0F,                                  // 4-byte lengths
                         3});                                   // three arrays
  for (const auto& [type, unit] : {std::pair{32, vps}, std::pair{33, sps}, std::pair{34, pps}}) {
    out.push_back(static_cast<std::uint8_t>(0x80 | type));  // complete array
    out.push_back(0);
    out.push_back(1);
    appendUnit(out, unit);
  }
  return out;
}

}  // namespace zyl::codec::impl
