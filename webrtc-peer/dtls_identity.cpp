// The DTLS side of a session: the digest each description announces, and
// the watch that ends the session once the DTLS transport has failed.
#include "webrtc-peer/dtls_identity.hpp"

#include <stdexcept>

#include "webrtc-peer/peer.hpp"
#include "webrtc-peer/sdp_text.hpp"

namespace zyl::internet::webrtc {

std::string dtls_fingerprint(const ::webrtc::SessionDescriptionInterface* description) {
  if (description == nullptr) throw std::invalid_argument("RTC_DESCRIPTION_MISSING");
  std::string sdp;
  description->ToString(&sdp);
  return sdp_fingerprint(sdp);
}

// The stack keeps DTLS state on the network thread: it is read there, and
// the answer comes back only while the session is open.
void Peer::check_dtls() {
  if (closed_ || !connection_ || dtls_check_pending_) return;
  auto sctp = connection_->GetSctpTransport();
  if (!sctp) return;
  dtls_check_pending_ = true;
  network_thread_->PostTask([peer = weak(), sctp = std::move(sctp)] {
    const auto strong = peer.lock();
    if (!strong || strong->closed_) return;
    const auto dtls = sctp->dtls_transport();
    const bool failed = dtls && dtls->Information().state() == ::webrtc::DtlsTransportState::kFailed;
    std::lock_guard lock(strong->close_mutex_);
    if (strong->closed_) return;
    strong->signaling_thread_->PostTask([peer, failed] {
      if (const auto strong = peer.lock()) strong->dtls_checked(failed);
    });
  });
}

void Peer::dtls_checked(bool failed) {
  dtls_check_pending_ = false;
  if (!closed_ && failed) finish("DTLS_FAILED");
}

// Once the data channels have a DTLS transport, each of its state changes
// asks for a check.
void Peer::watch_dtls() {
  if (dtls_watch_ || !connection_) return;
  auto sctp = connection_->GetSctpTransport();
  if (!sctp) return;
  dtls_watch_ = std::make_unique<DtlsWatch>([peer = weak()] {
    if (const auto strong = peer.lock()) strong->post("dtls_state", [](Peer& peer) { peer.check_dtls(); }, 0);
  });
  const bool watched = network_thread_->BlockingCall([&] {
    watched_dtls_ = sctp->dtls_transport();
    if (watched_dtls_) watched_dtls_->RegisterObserver(dtls_watch_.get());
    return watched_dtls_ != nullptr;
  });
  if (!watched) dtls_watch_.reset();
}

}  // namespace zyl::internet::webrtc
