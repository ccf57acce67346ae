#pragma once
// The failures of a desktop session request that carry their own text. The
// raw value is the Indonesian text; the English one is the catalog row that
// holds the same Indonesian text. A plain value.
#include <exception>
#include <optional>
#include <string_view>

namespace zyl::player {

class DesktopRequestFailure : public std::exception {
 public:
  enum class Case { noProfile, invalidHost, busy, decoder };

  explicit DesktopRequestFailure(Case kind) : kind_(kind) {}
  static DesktopRequestFailure noProfile() { return DesktopRequestFailure(Case::noProfile); }
  static DesktopRequestFailure invalidHost() { return DesktopRequestFailure(Case::invalidHost); }
  static DesktopRequestFailure busy() { return DesktopRequestFailure(Case::busy); }
  static DesktopRequestFailure decoder() { return DesktopRequestFailure(Case::decoder); }

  // Exactly one of the four raw values, else none.
  static std::optional<DesktopRequestFailure> fromRawValue(std::string_view raw);

  Case kind() const { return kind_; }
  std::string_view rawValue() const;
  const char* what() const noexcept override { return rawValue().data(); }

  friend bool operator==(const DesktopRequestFailure& a, const DesktopRequestFailure& b) { return a.kind_ == b.kind_; }

 private:
  Case kind_;
};

}  // namespace zyl::player
