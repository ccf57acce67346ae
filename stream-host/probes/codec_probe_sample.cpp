/*
 * Looks up a built-in key frame for a profile and reshapes it for a decoder. storedSample() picks
 * the entry; for H.264 and HEVC splitKeyFrame() then separates the parameter sets, which become
 * the format, from the units that become the data, while AV1 is copied across without a split. The
 * results own their bytes, and no state is kept between calls.
 */
#include "stream-host/probes/codec_probe_sample.hpp"

#include <algorithm>

#include "codec-preparation/annexb.hpp"
#include "codec-preparation/parameter_set_format.hpp"
#include "stream-core/receiver/codec_samples.hpp"

namespace zyl::host {
namespace {

// Reads the unit type from the first header byte. HEVC keeps it in the six bits above the lowest:
// 0x40 gives 32, a VPS, with SPS and PPS at 33 and 34. H.264 keeps it in the low five bits: 0x67
// gives 7, an SPS, and 0x68 gives 8, a PPS.
bool isParameterSet(RuntimeVideoCodec codec, std::uint8_t header) {
  if (codec == RuntimeVideoCodec::hevc) {
    const int type = (header >> 1) & 0x3F;
    return type == 32 || type == 33 || type == 34;
  }
  const int type = header & 0x1F;
  return type == 7 || type == 8;
}

codec::SessionCodec sessionCodec(RuntimeVideoCodec codec) {
  switch (codec) {
    case RuntimeVideoCodec::h264:
      return codec::SessionCodec::h264;
    case RuntimeVideoCodec::hevc:
      return codec::SessionCodec::hevc;
    case RuntimeVideoCodec::av1:
      return codec::SessionCodec::av1;
  }
  return codec::SessionCodec::h264;
}

const core::CodecSample* storedSample(RuntimeVideoCodec codec, const RuntimeCodecProfile& profile) {
  if (profile.chroma444) return nullptr;
  if (profile.rtp && codec == RuntimeVideoCodec::h264) {
    if (profile.bitDepth != 8 || profile.hdr) return nullptr;
    return core::findRtcHighSample(profile.width, profile.height);
  }
  // The enum's numeric value is the lookup key, so renumbering the codecs would change which
  // sample is found. The HDR flag is not part of the key: 10-bit profiles of one size share a
  // sample.
  return core::findCodecSample(static_cast<std::uint8_t>(codec), profile.width, profile.height, profile.bitDepth);
}

}  // namespace

AnnexBKeyFrame splitKeyFrame(RuntimeVideoCodec codec, std::span<const std::uint8_t> stream) {
  AnnexBKeyFrame frame;
  std::vector<std::span<const std::uint8_t>> others;
  for (const codec::NalRange& range : codec::nalUnits(stream)) {
    // An empty range has no header byte for unit[0] to read.
    if (range.length == 0) continue;
    const auto unit = stream.subspan(range.offset, range.length);
    if (isParameterSet(codec, unit[0]))
      frame.parameterSets.emplace_back(unit.begin(), unit.end());
    else
      others.push_back(unit);
  }
  for (const auto unit : others) {
    const bool repeated = std::any_of(frame.parameterSets.begin(), frame.parameterSets.end(),
                                      [&](const auto& set) { return std::ranges::equal(set, unit); });
    if (repeated) continue;
    // Takes the place of the start code, highest byte first: a unit of 300 bytes is preceded by 00
    // 00 01 2C.
    const auto length = static_cast<std::uint32_t>(unit.size());
    frame.data.insert(frame.data.end(), {static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
                                         static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
    frame.data.insert(frame.data.end(), unit.begin(), unit.end());
  }
  return frame;
}

std::optional<CodecProbeSample> sample(RuntimeVideoCodec codec, const RuntimeCodecProfile& profile) {
  const core::CodecSample* stored = storedSample(codec, profile);
  if (stored == nullptr) return std::nullopt;
  CodecProbeSample result;
  if (codec == RuntimeVideoCodec::av1) {
    result.format.codec = codec::SessionCodec::av1;
    result.format.extradata.assign(stored->configuration.begin(), stored->configuration.end());
    result.format.width = static_cast<std::int32_t>(profile.width);
    result.format.height = static_cast<std::int32_t>(profile.height);
    result.data.assign(stored->accessUnit.begin(), stored->accessUnit.end());
    return result;
  }
  AnnexBKeyFrame frame = splitKeyFrame(codec, stored->accessUnit);
  try {
    result.format = codec::parameterSetFormat(sessionCodec(codec), frame.parameterSets,
                                              static_cast<std::int32_t>(profile.width),
                                              static_cast<std::int32_t>(profile.height));
  } catch (const std::exception&) {
    // Parameter sets that make no format count as a missing sample, so probeDecoder() reports the
    // profile as unknown and no exception leaves the lookup.
    return std::nullopt;
  }
  result.data = std::move(frame.data);
  return result;
}

std::optional<codec::DecodeFormatDescription> decoderProbeFormat(RuntimeVideoCodec codec,
                                                                 const RuntimeCodecProfile& profile) {
  auto found = sample(codec, profile);
  if (!found) return std::nullopt;
  return std::move(found->format);
}

}  // namespace zyl::host
