#pragma once
// How touches on a streamed picture act: the modes a screen offers and
// names, with their raw values as hosts request them. A plain value; every
// function is pure apart from the language the label is read in, and may
// run on any thread.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "stream-ui/presentation/raw_value_enumeration.hpp"

namespace zyl::ui {

enum class ZYLOnScreenControlModeCase : std::uint8_t { automatic, directTouch, touchpad, gamepad, hybrid, hidden };
class ZYLOnScreenControlMode
    : public ZYLRawValueEnumeration<ZYLOnScreenControlMode, ZYLOnScreenControlModeCase, std::string_view> {
 public:
  using enum ZYLOnScreenControlModeCase;
  using ZYLRawValueEnumeration::ZYLRawValueEnumeration;
  static constexpr std::array<std::string_view, 6> kRawValues{"auto",    "directTouch", "touchpad",
                                                               "gamepad", "hybrid",      "hidden"};

  // In the client's language, as ZYLCopy::text chooses it.
  std::string label() const;
};

}  // namespace zyl::ui
