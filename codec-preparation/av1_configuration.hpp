#pragma once
// The AV1 codec configuration record ("av1C" payload) built from the first
// sequence header OBU of one temporal unit of OBUs with size fields. Every
// failure throws ZYLHardwareDecoderError::unsupportedFormat().
#include <cstdint>
#include <span>
#include <vector>

namespace zyl::codec {

class ZYLSharedAV1Configuration {
 public:
  explicit ZYLSharedAV1Configuration(std::span<const std::uint8_t> temporalUnit);

  const std::vector<std::uint8_t>& record() const { return record_; }
  friend bool operator==(const ZYLSharedAV1Configuration&, const ZYLSharedAV1Configuration&) = default;

 private:
  std::vector<std::uint8_t> record_;
};

}  // namespace zyl::codec
