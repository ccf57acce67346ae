#pragma once
// The common shape of the client's small closed enumerations: a case type,
// a raw value per case (the text or number that is both stored and shown),
// the list of all cases in declaration order and exact construction from a
// raw value. A concrete enumeration derives from ZYLRawValueEnumeration,
// brings its cases in with `using enum`, and lists its raw values in
// declaration order as `kRawValues`. Plain values; every function is pure
// and may run on any thread.
#include <array>
#include <compare>
#include <cstddef>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace zyl::ui {

struct ZYLRawValueEnumerationTag {};

template <typename Derived, typename Case, typename Raw>
class ZYLRawValueEnumeration : public ZYLRawValueEnumerationTag {
  static_assert(std::is_enum_v<Case>);

 public:
  using Value = Case;
  using RawValue = Raw;

  constexpr ZYLRawValueEnumeration(Case value) : value_(value) {}  // NOLINT: implicit on purpose

  constexpr Case value() const { return value_; }
  // A list of cases can drive a list or a picker directly.
  constexpr Derived id() const { return Derived(value_); }
  constexpr Raw rawValue() const { return Derived::kRawValues[static_cast<std::size_t>(value_)]; }

  // Every case, in declaration order.
  static constexpr auto allCases() {
    return []<std::size_t... index>(std::index_sequence<index...>) {
      return std::array<Derived, sizeof...(index)>{Derived(static_cast<Case>(index))...};
    }(std::make_index_sequence<Derived::kRawValues.size()>{});
  }

  // The case whose raw value is exactly `raw` (byte for byte for texts);
  // nothing for anything else.
  static constexpr std::optional<Derived> fromRaw(Raw raw) {
    for (const Derived candidate : allCases()) {
      if (candidate.rawValue() == raw) return candidate;
    }
    return std::nullopt;
  }

  friend constexpr bool operator==(Derived left, Derived right) { return left.value() == right.value(); }
  // Declaration order, so sets and maps of cases can hold them.
  friend constexpr std::strong_ordering operator<=>(Derived left, Derived right) {
    return left.value() <=> right.value();
  }

 private:
  Case value_;
};

template <typename T>
concept ZYLRawValueEnumerationType = std::is_base_of_v<ZYLRawValueEnumerationTag, T>;

}  // namespace zyl::ui

template <zyl::ui::ZYLRawValueEnumerationType T>
struct std::hash<T> {
  std::size_t operator()(T value) const noexcept { return std::hash<typename T::Value>{}(value.value()); }
};
