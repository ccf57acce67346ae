#pragma once
// How long the oldest packet has waited in a connection's pacer, read
// through the transport of the call alive now: the call attaches its
// transport when it is made and detaches it before it goes. Read on the
// call's worker thread (the peer's tick); any thread may attach or detach.
#include <chrono>
#include <mutex>

namespace webrtc {
class RtpTransportControllerSendInterface;
}

namespace zyl::internet::webrtc {

class PacerBacklog {
 public:
  void attach(::webrtc::RtpTransportControllerSendInterface* transport);
  void detach();
  // Zero while no call is attached.
  std::chrono::milliseconds now() const;

 private:
  mutable std::mutex mutex_;
  ::webrtc::RtpTransportControllerSendInterface* transport_ = nullptr;
};

}  // namespace zyl::internet::webrtc
