/*
 * Decides whether the host reached over a session is the paired one, and lets that decision be
 * used once. matches() is the stateless comparison; verify() runs it and stores the route, attempt
 * and epoch it held for, and claim() runs it again and requires the same values. The state only
 * moves forward, from unverified to verified to claimed.
 */
#include "smart-bridge/broker/paired_access.hpp"

#include <algorithm>
#include <stdexcept>

#include "platform/clock.hpp"
#include "smart-bridge/contract/contract_numbers.hpp"
#include "smart-bridge/records/validators.hpp"

namespace zyl::internet::pilot {

namespace {

bool desktopPlatform(std::string_view platform) {
  return platform == "windows" || platform == "android" || platform == "macos" || platform == "linux";
}

bool hostKind(std::string_view kind) { return kind == "host" || kind == "both"; }

bool nativeHost(const Device& device) {
  return device.transport_version == static_cast<std::int32_t>(contract::transport) && device.native_role == "host";
}

bool offers(const Device& device, std::string_view engine) {
  return std::find(device.transport_engines.begin(), device.transport_engines.end(), engine) !=
         device.transport_engines.end();
}

[[noreturn]] void fail(std::string_view text) { throw std::runtime_error(std::string(text)); }

// The deadline itself already counts as expired.
bool expired(const Route& route) { return platform::monotonicNow() >= route.deadline; }

}  // namespace

bool PairedAccess::matches(const Device& selected, const Device& paired, const Route& route,
                           std::string_view tls_key) {
  if (route.role != Role::player) return false;
  // Only the selected device is tested against the list; equality then extends the result to the
  // paired one. The kind check below works the same way.
  if (!desktopPlatform(selected.platform) || paired.platform != selected.platform) return false;
  if (!hostKind(selected.kind) || paired.kind != selected.kind) return false;
  if (!nativeHost(selected) || !nativeHost(paired)) return false;
  if (!offers(selected, route.transport_engine) || !offers(paired, route.transport_engine)) return false;
  // The format check stops two empty or malformed ids from passing merely because they are equal.
  if (!uuid(selected.id) || selected.id != paired.id || selected.id != route.host.device_id) return false;
  if (!native_id(selected.native_id) || selected.native_id != paired.native_id ||
      selected.native_id != route.host.native_id)
    return false;
  if (!lower_hex(selected.fingerprint, 64) || selected.fingerprint != paired.fingerprint ||
      selected.fingerprint != route.host.fingerprint)
    return false;
  // By now the fingerprint is known to be 64 lower-case hex digits shared by all three records, so
  // an empty or upper-case key cannot match.
  return tls_key == selected.fingerprint;
}

bool PairedAccess::verify(const Device& selected, const Device& paired, const Route& route, std::string_view tls_key,
                          std::string_view attempt, std::string_view epoch, bool ready, bool live) {
  if (!live) return false;
  if (!ready || expired(route) || !paired.internet_allowed) fail(attempt_ended);
  // Checked before the state, so a repeated call with the wrong host throws instead of returning
  // false.
  if (!matches(selected, paired, route, tls_key)) fail(paired_identity_error);
  if (state_ != unverified) return false;
  if (!uuid(route.access_request_id) || route.generation < 1 || !lower_hex(attempt, 32) || epoch.empty())
    fail(attempt_ended);

  access_request_id_ = route.access_request_id;
  generation_ = route.generation;
  attempt_ = attempt;
  epoch_ = epoch;
  transport_engine_ = route.transport_engine;
  // Set last, so a string copy that throws above leaves the record unverified.
  state_ = verified;
  return true;
}

bool PairedAccess::claim(const Device& selected, const Route& route, std::string_view tls_key,
                         std::string_view attempt, std::string_view epoch, bool ready, bool live) {
  if (!live) return false;
  if (!ready || expired(route)) fail(attempt_ended);
  if (route.access_request_id != access_request_id_ || route.generation != generation_ ||
      route.transport_engine != transport_engine_ || attempt != attempt_ || epoch != epoch_)
    fail(attempt_ended);
  // A claim brings no paired record, so the selected device stands in for both; it is still held
  // against the route and the TLS key.
  if (!matches(selected, selected, route, tls_key)) fail(paired_identity_error);
  if (state_ == unverified) fail(attempt_ended);
  if (state_ == claimed) return false;
  state_ = claimed;
  return true;
}

}  // namespace zyl::internet::pilot
