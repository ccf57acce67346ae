#pragma once
// Names what an extension channel call failed with, so tables of cases can
// say it in one word.
#include <exception>
#include <functional>
#include <string>

#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-core/pairing/device_pairing.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-player/extensions/extension_failure.hpp"

namespace zyl::test {

inline std::string outcomeOf(const std::function<void()>& call) {
  try {
    call();
    return "ok";
  } catch (const ::zyl::smart::DesktopWire::Failure& failure) {
    return failure.kind() == ::zyl::smart::DesktopWire::Failure::Case::invalid ? "invalid" : "unsupported";
  } catch (const player::ExtensionFailure& failure) {
    switch (failure.kind()) {
      case player::ExtensionFailure::Case::rejected:
        return "rejected " + failure.code();
      case player::ExtensionFailure::Case::unknownInput:
        return "unknownInput " + std::to_string(failure.ownerEpoch()) + " " + std::to_string(failure.sequence());
      case player::ExtensionFailure::Case::unavailable:
        return "unavailable";
      case player::ExtensionFailure::Case::unknown:
        return "unknown";
    }
  } catch (const core::ZYLSecureTransportError& failure) {
    return failure.kind() == core::ZYLSecureTransportError::Case::timeout ? "timeout" : "transport";
  } catch (const core::ZYLDevicePairingError& failure) {
    return failure.kind() == core::ZYLDevicePairingError::Case::targetChanged ? "targetChanged" : "pairing";
  } catch (const core::ZYLSecurityError&) {
    return "stale";
  } catch (const ::zyl::smart::ZYLSmartError& failure) {
    return failure.code();
  } catch (const std::exception& failure) {
    return std::string("other: ") + failure.what();
  }
  return "?";
}

}  // namespace zyl::test
