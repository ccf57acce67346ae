// The AV1 configuration record built from a temporal unit: a record built
// from the sequence header it carries is the record again.
#include <algorithm>

#include "codec-preparation/av1_configuration.hpp"
#include "codec-preparation/hardware_decoder_error.hpp"
#include "fuzz/fuzz_target.hpp"

ZYL_FUZZ_TARGET(av1_configuration) {
  using zyl::codec::ZYLSharedAV1Configuration;
  try {
    const ZYLSharedAV1Configuration configuration(input);
    const std::vector<std::uint8_t>& record = configuration.record();
    ZYL_FUZZ_CHECK(record.size() > 5 && record[0] == 0x81);
    // The configuration OBU is the sequence header OBU of the input, copied whole.
    const std::span<const std::uint8_t> obu = std::span(record).subspan(4);
    ZYL_FUZZ_CHECK(std::search(input.begin(), input.end(), obu.begin(), obu.end()) != input.end());
    ZYL_FUZZ_CHECK(ZYLSharedAV1Configuration(obu) == configuration);
  } catch (const zyl::codec::ZYLHardwareDecoderError&) {
  }
}
