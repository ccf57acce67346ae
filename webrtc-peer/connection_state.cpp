// The stack's ICE and connection states. ICE lost on a bound, live session
// starts its one recovery; "closed" and a failed DTLS transport end it.
#include "webrtc-peer/peer.hpp"

namespace zyl::internet::webrtc {

using IceState = ::webrtc::PeerConnectionInterface::IceConnectionState;
using ConnectionState = ::webrtc::PeerConnectionInterface::PeerConnectionState;

void Peer::OnStandardizedIceConnectionChange(IceState state) {
  post("ice_state", [state](Peer& peer) { peer.ice_state(state); }, 0);
}

void Peer::OnConnectionChange(ConnectionState state) {
  post("connection_state", [state](Peer& peer) { peer.connection_state(state); }, 0);
}

void Peer::ice_state(IceState state) {
  ice_connected_ = state == IceState::kIceConnectionConnected || state == IceState::kIceConnectionCompleted;
  if (ice_connected_) {
    maybe_recovered();
    if (closed_) return;
    media_ready();
    return;
  }
  if (state == IceState::kIceConnectionClosed) {
    finish("ICE_CLOSED");
    return;
  }
  if (!binding_ || (state != IceState::kIceConnectionFailed && state != IceState::kIceConnectionDisconnected)) return;
  connection_lost(state == IceState::kIceConnectionFailed);
}

void Peer::connection_state(ConnectionState state) {
  if (state == ConnectionState::kFailed) check_dtls();
  if (state == ConnectionState::kClosed) finish("RTC_CLOSED");
}

}  // namespace zyl::internet::webrtc
