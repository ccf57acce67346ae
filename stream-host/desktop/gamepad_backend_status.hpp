#pragma once
// The state of a virtual controller backend (ready, unavailable, failed),
// as the worker reports it and as the host window summarises it. A plain
// value; the summaries read the interface language at the call.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zyl::host {

// The message of a backend that cannot make virtual devices on this machine;
// the summaries show their own texts for it.
inline constexpr std::string_view kGamepadEntitlementMissing = "entitlement Apple tidak disertakan";

struct MacGamepadBackendStatus {
  enum class Kind : std::uint8_t { unavailable, error, ready };

  Kind kind = Kind::ready;
  std::string message;  // for people; empty when ready

  static MacGamepadBackendStatus ready() { return {Kind::ready, {}}; }
  static MacGamepadBackendStatus unavailable(std::string message) { return {Kind::unavailable, std::move(message)}; }
  static MacGamepadBackendStatus error(std::string message) { return {Kind::error, std::move(message)}; }

  bool isReady() const { return kind == Kind::ready; }

  // The status of the worker's "kind" and "message" members: "ready",
  // "unavailable" and "error" (a missing message reads as the catalog's
  // "not reported" texts); anything else is an invalid-status error.
  static MacGamepadBackendStatus fromIPC(const std::optional<std::string>& kind,
                                         const std::optional<std::string>& message);

  std::string dashboardSummary() const;
  std::string settingsSummary() const;

  friend bool operator==(const MacGamepadBackendStatus&, const MacGamepadBackendStatus&) = default;
};

}  // namespace zyl::host
