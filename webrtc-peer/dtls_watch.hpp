#pragma once
// Posts "dtls_state" each time the DTLS transport under the data channels
// changes state; the task reads the state itself (Peer::check_dtls).
// Called by the stack on the network thread.
#include <functional>

#include "api/dtls_transport_interface.h"

namespace zyl::internet::webrtc {

class DtlsWatch final : public ::webrtc::DtlsTransportObserverInterface {
 public:
  explicit DtlsWatch(std::function<void()> changed) : changed_(std::move(changed)) {}
  ~DtlsWatch() override = default;

  void OnStateChange(::webrtc::DtlsTransportInformation) override { changed_(); }
  // A failure also arrives as a change to the "failed" state.
  void OnError(::webrtc::RTCError) override {}

 private:
  std::function<void()> changed_;
};

}  // namespace zyl::internet::webrtc
