#pragma once
// Enumerations with text raw values: each specialises RawCases<E> with its
// cases in declaration order; the helpers read that one table.
#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "stream-player/records/player_computer.hpp"

namespace zyl::player {

template <class E>
struct RawCases;

// Every case in declaration order.
template <class E>
constexpr auto allCases() {
  constexpr auto& table = RawCases<E>::table;
  std::array<E, table.size()> cases{};
  for (std::size_t index = 0; index < table.size(); ++index) cases[index] = table[index].first;
  return cases;
}

template <class E>
constexpr std::string_view rawValue(E value) {
  for (const auto& [item, raw] : RawCases<E>::table)
    if (item == value) return raw;
  return {};
}

// The case of a raw value; an unknown text gives none.
template <class E>
constexpr std::optional<E> fromRaw(std::string_view raw) {
  for (const auto& [item, text] : RawCases<E>::table)
    if (text == raw) return item;
  return std::nullopt;
}

template <>
struct RawCases<ComputerOrigin> {
  static constexpr std::array<std::pair<ComputerOrigin, std::string_view>, 4> table{{
      {ComputerOrigin::review, "review"},
      {ComputerOrigin::manual, "manual"},
      {ComputerOrigin::discovery, "discovery"},
      {ComputerOrigin::internet, "internet"},
  }};
};

}  // namespace zyl::player
