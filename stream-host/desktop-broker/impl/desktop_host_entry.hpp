#pragma once
// One request of the desktop host service; touched only under its lock.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "stream-host/desktop-broker/desktop_host_service.hpp"

namespace zyl::host {

struct DesktopHostService::Entry {
  DesktopHostPeer peer;
  std::string requestID;  // key of the request; a fresh nonce
  std::string clientID;   // the player's "clientRequestId"
  std::string name;       // the player's "receiverName"
  DesktopDisplayGeometry geometry;
  bool audio = false;
  std::optional<smart::DesktopMediaProfile> media;
  ZYLStreamEngine engine = ZYLStreamEngine::native;
  std::optional<Json> smartMedia;
  std::uint64_t deadline = 0;  // clock at creation + 60 s: for the decision, and for the start

  DesktopLeaseState state = DesktopLeaseState::pending;
  bool started = false;                                     // the engine confirmed the start
  bool stopping = false;                                    // a stop has begun; never cleared
  DesktopLeaseState desired = DesktopLeaseState::stopped;   // where the stop ends
  std::optional<std::string> action;                        // the player's stop "actionId"
  std::optional<bool> stopResult;                           // outcome of the last stop
  std::optional<DesktopEngineAuthorization> authorization;  // from approval on
  int requestedInputs = 0;
  int grantedInputs = 0;  // non-zero only while `input` exists
  std::unique_ptr<MacDesktopInput> input;
  std::vector<StopCompletion> waiters;  // for the outcome of the stop

  // Milliseconds left when pending, or approved on the smart engine; else 0.
  std::int64_t remaining(std::uint64_t now) const;
  // Runs and takes input now: approved, started, not stopping, with input.
  bool takesInput() const {
    return state == DesktopLeaseState::approved && started && !stopping && input != nullptr;
  }
  // Will take input once the engine confirms the start.
  bool awaitingStart() const {
    return state == DesktopLeaseState::approved && !started && !stopping && input != nullptr;
  }
};

}  // namespace zyl::host
