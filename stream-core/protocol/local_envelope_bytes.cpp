/*
 * Chains the JSON reader, the envelope parser and the envelope writer behind a plain C signature.
 */
#include "stream-core/protocol/local_envelope_bytes.h"

#include <cstring>
#include <string_view>

#include "platform/json.hpp"
#include "smart-bridge/local/local_envelope.hpp"

extern "C" size_t zyl_apple_local_envelope_bytes(const char* input, size_t length, char* output, size_t capacity) {
  if (input == nullptr || output == nullptr || length == 0 || capacity < length) return 0;
  try {
    const auto envelope = zyl::local::Envelope::parse(zyl::platform::parseJson(std::string_view(input, length)));
    const std::string canonical = envelope.bytes();
    // The test is strict, so with a 100-byte buffer the longest result that gets copied is 99
    // bytes.
    if (canonical.size() < capacity) std::memcpy(output, canonical.data(), canonical.size());
    return canonical.size();
  } catch (...) {
    // Nothing may cross the C boundary; every failure reads as 0.
    return 0;
  }
}
