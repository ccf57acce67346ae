/*
 * Holds the mutex through the delay query as well as the pointer changes, so detach() waits for a
 * running read and the transport is not touched afterwards.
 */
#include "webrtc-peer/pacer_backlog.hpp"

#include "call/rtp_transport_controller_send_interface.h"

namespace zyl::internet::webrtc {

void PacerBacklog::attach(::webrtc::RtpTransportControllerSendInterface* transport) {
  std::lock_guard lock(mutex_);
  transport_ = transport;
}

void PacerBacklog::detach() {
  std::lock_guard lock(mutex_);
  transport_ = nullptr;
}

std::chrono::milliseconds PacerBacklog::now() const {
  std::lock_guard lock(mutex_);
  return std::chrono::milliseconds(transport_ != nullptr ? transport_->GetPacerQueuingDelayMs() : 0);
}

}  // namespace zyl::internet::webrtc
