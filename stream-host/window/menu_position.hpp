#pragma once
// A fixed menu's entry stands for its enumeration's case at the same
// position in the case order. The position is not the raw value: the codec
// and audio layout enumerations carry wire numbers.
#include <cstddef>
#include <optional>

#include "stream-host/profile/stream_enumerations.hpp"

namespace zyl::host {

template <StreamEnum E>
constexpr int menuPosition(E value) {
  const auto& cases = StreamEnumeration<E>::cases;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (cases[i] == value) return static_cast<int>(i);
  }
  return -1;
}

// The case of a menu index; nothing for no selection or an index past the cases.
template <StreamEnum E>
constexpr std::optional<E> menuCase(int index) {
  const auto& cases = StreamEnumeration<E>::cases;
  if (index < 0 || static_cast<std::size_t>(index) >= cases.size()) return std::nullopt;
  return cases[static_cast<std::size_t>(index)];
}

}  // namespace zyl::host
