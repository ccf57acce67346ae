/*
 * Runs a call and hands back the error it threw as a value, or nothing if it returned normally.
 */
#pragma once
// What a call threw, for tests that compare errors by value.
#include <functional>
#include <optional>

#include "stream-core/protocol/core_errors.hpp"

namespace zyl::core {

template <class E>
std::optional<E> thrownError(const std::function<void()>& call) {
  // Only E is caught; an exception of another type passes through to the caller.
  try {
    call();
  } catch (const E& error) {
    return error;
  }
  return std::nullopt;
}

inline std::optional<ZYLControlError> controlErrorOf(const std::function<void()>& call) {
  return thrownError<ZYLControlError>(call);
}

inline std::optional<ZYLSecureTransportError::Case> transportErrorOf(const std::function<void()>& call) {
  const auto error = thrownError<ZYLSecureTransportError>(call);
  return error ? std::optional(error->kind()) : std::nullopt;
}

}  // namespace zyl::core
