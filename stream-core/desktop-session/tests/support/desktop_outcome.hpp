/*
 * Runs an operation and reduces its result to one word a test can compare: "ok" when it returns,
 * otherwise a word chosen by the exception's type and, for some types, by its value. An exception
 * of a type with no handler here passes through to the caller.
 */
#pragma once
// The name of what an operation threw, for tables of expected failures.
#include <functional>
#include <string>

#include "platform/json.hpp"
#include "platform/main_task.hpp"
#include "stream-core/pairing/device_pairing.hpp"
#include "stream-core/protocol/core_errors.hpp"

namespace zyl::test {

inline std::string outcomeOf(const std::function<void()>& run) {
  using namespace zyl::core;
  try {
    run();
    return "ok";
  } catch (const ZYLControlError& error) {
    // These errors share one type, so the value decides; one equal to none of the three falls
    // through to "control".
    if (error == ZYLControlError::invalidResponse()) return "invalidResponse";
    if (error == ZYLControlError::invalidRequest()) return "invalidRequest";
    if (error == ZYLControlError::responseTooLarge()) return "responseTooLarge";
    return "control";
  } catch (const ZYLSecurityError& error) {
    return error == ZYLSecurityError::staleAuthorization() ? "staleAuthorization" : "security";
  } catch (const ZYLSecureTransportError& error) {
    return error == ZYLSecureTransportError::timeout() ? "timeout" : "transport";
  } catch (const ZYLDevicePairingError&) {
    return "targetChanged";
  } catch (const platform::CancellationError&) {
    return "cancelled";
  } catch (const platform::JsonError&) {
    return "json";
  }
}

}  // namespace zyl::test
