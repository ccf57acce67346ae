#pragma once
// The JSON document an input's bytes hold, as the readers under test get
// it from the wire; nothing when the bytes are no JSON at all.
#include <optional>
#include <string_view>

#include "fuzz/fuzz_target.hpp"
#include "platform/json.hpp"

namespace zyl::fuzz {

inline std::optional<platform::Json> jsonDocument(Input bytes) {
  try {
    return platform::parseJson(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  } catch (const platform::JsonError&) {
    return std::nullopt;
  }
}

}  // namespace zyl::fuzz
