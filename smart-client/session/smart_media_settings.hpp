#pragma once
// The media settings document the WebRTC library hands its video encoder and
// decoder when it configures them, as the engine's protocol services check
// it. Stateless; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json.hpp"

namespace zyl::smart {

struct ZYLSmartMediaSettings {
  platform::Json document;

  // The checked document, or none when the text is not a JSON object or
  // the engine refuses it as media settings, or its answer is no object.
  static std::optional<ZYLSmartMediaSettings> checked(std::string_view text);

  // A member that is an integer (never a floating-point number).
  std::optional<std::int64_t> integer(const char* name) const;
  // A member that is text.
  std::optional<std::string> text(const char* name) const;
};

}  // namespace zyl::smart
