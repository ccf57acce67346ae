/*
 * Asks libavcodec for a decoder by name; this tests only that the library contains it, and opens
 * nothing.
 */
#include "stream-core/receiver/impl/decoder_availability.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace zyl::core::impl {

bool decoderAvailable(std::uint32_t codec) {
  const char* name = codec == 2 ? "h264" : codec == 3 ? "hevc" : "libdav1d";
  return avcodec_find_decoder_by_name(name) != nullptr;
}

}  // namespace zyl::core::impl
