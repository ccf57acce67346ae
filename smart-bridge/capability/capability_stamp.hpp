#pragma once
// The stamp of a capability document: it ties the document to the capture
// source's generation, the desktop binding, the codec inventory and the
// encoder settings in force. Pure functions; any thread.
#include <cstdint>
#include <string_view>

#include "platform/json.hpp"

namespace zyl::internet::capability {

// {"sourceGeneration", "desktopBinding", "inventoryContext" (SHA-256 of
// `context`), "inventoryGeneration" (decimal), "encoderSettingsHash" (SHA-256
// of `settings`)}. internet::Error(false) unless the source generation is 32
// lower-case hex, the binding 1..512 bytes and the context not empty.
platform::Json stamp(std::string_view source, std::string_view binding, std::string_view context,
                     std::uint64_t generation, std::string_view settings);

// internet::Error(false) unless `value` is a stamp of exactly the five members
// as stamp() writes them.
void check_stamp(const platform::Json& value);

// 1..20 digits, no leading zero but "0" itself, at most 2^64 - 1.
bool canonical_decimal(std::string_view text) noexcept;

}  // namespace zyl::internet::capability
