/*
 * Puts a packet gate between the stack's ICE transport and whoever uses it. The factory lets the
 * stack create the real transport, then returns a ref-counted holder whose internal() hands out a
 * gated wrapper around it. Packets in either direction are shown to the gate first, while the
 * other calls go straight to the inner transport. Events travel the opposite way: the wrapper
 * listens to the inner transport's signals and re-emits them as its own, so a user connects to the
 * wrapper alone.
 */
#include "webrtc-peer/authorized_transport.hpp"

#include <utility>

#include "api/make_ref_counted.h"
#include "p2p/base/default_ice_transport_factory.h"
#include "p2p/base/ice_transport_internal.h"

namespace zyl::internet::webrtc {
namespace {

// The stack's transport with a gate on both directions; every other call
// and signal is the stack transport's own.
class GatedIceTransport : public cricket::IceTransportInternal {
 public:
  // Members are initialised in the order they are declared, so owner_ is filled before inner_ is
  // read from it. The parameter has been moved from by then, which is why internal() is called on
  // the member. The gate must hold a callable: an empty std::function would throw
  // std::bad_function_call at the first packet.
  GatedIceTransport(rtc::scoped_refptr<::webrtc::IceTransportInterface> owner, PacketGate gate)
      : owner_(std::move(owner)), inner_(owner_->internal()), gate_(std::move(gate)) {
    // Users connect to the wrapper's own signal objects, so an inner event that is not connected
    // here never reaches them. Connecting in the constructor means the forwarding is complete
    // before anyone can hold the wrapper.
    inner_->SignalWritableState.connect(this, &GatedIceTransport::writable_state);
    inner_->SignalReadyToSend.connect(this, &GatedIceTransport::ready_to_send);
    inner_->SignalReceivingState.connect(this, &GatedIceTransport::receiving_state);
    inner_->SignalReadPacket.connect(this, &GatedIceTransport::read_packet);
    inner_->SignalSentPacket.connect(this, &GatedIceTransport::sent_packet);
    inner_->SignalNetworkRouteChanged.connect(this, &GatedIceTransport::route_changed);
    inner_->SignalClosed.connect(this, &GatedIceTransport::closed);
    inner_->SignalGatheringState.connect(this, &GatedIceTransport::gathering);
    inner_->SignalCandidateGathered.connect(this, &GatedIceTransport::candidate_gathered);
    inner_->SignalCandidateError.connect(this, &GatedIceTransport::candidate_error);
    inner_->SignalCandidatesRemoved.connect(this, &GatedIceTransport::candidates_removed);
    inner_->SignalRouteChange.connect(this, &GatedIceTransport::route_change);
    inner_->SignalCandidatePairChanged.connect(this, &GatedIceTransport::pair_changed);
    inner_->SignalRoleConflict.connect(this, &GatedIceTransport::role_conflict);
    inner_->SignalStateChanged.connect(this, &GatedIceTransport::state_changed);
    inner_->SignalIceTransportStateChanged.connect(this, &GatedIceTransport::ice_state_changed);
  }
  // The inner transport's SignalDestroyed is not among the connections above; the wrapper
  // announces its own end instead. The body runs before the members are released, so inner_ still
  // exists while the listeners run.
  ~GatedIceTransport() override { SignalDestroyed(this); }

  const std::string& transport_name() const override { return inner_->transport_name(); }
  // This is the inner transport's state and says nothing about the gate: with a refusing gate it
  // can be true while SendPacket answers -1.
  bool writable() const override { return inner_->writable(); }
  bool receiving() const override { return inner_->receiving(); }
  int SendPacket(const char* data, size_t len, const rtc::PacketOptions& options, int flags) override {
    // The gate sees the datagram before the inner transport does, with true for outgoing. A
    // refusal returns -1, so the caller gets a failed send and the inner transport is never
    // called.
    if (!gate_(reinterpret_cast<const std::uint8_t*>(data), len, true)) return -1;
    return inner_->SendPacket(data, len, options, flags);
  }
  int SetOption(rtc::Socket::Option opt, int value) override { return inner_->SetOption(opt, value); }
  bool GetOption(rtc::Socket::Option opt, int* value) override { return inner_->GetOption(opt, value); }
  int GetError() override { return inner_->GetError(); }
  absl::optional<rtc::NetworkRoute> network_route() const override { return inner_->network_route(); }

  // The wrapper keeps no copy of any ICE state. Setters and getters reach the same inner object,
  // so both views of the transport agree.
  cricket::IceTransportState GetState() const override { return inner_->GetState(); }
  ::webrtc::IceTransportState GetIceTransportState() const override { return inner_->GetIceTransportState(); }
  int component() const override { return inner_->component(); }
  cricket::IceRole GetIceRole() const override { return inner_->GetIceRole(); }
  void SetIceRole(cricket::IceRole role) override { inner_->SetIceRole(role); }
  void SetIceTiebreaker(uint64_t tiebreaker) override { inner_->SetIceTiebreaker(tiebreaker); }
  void SetIceProtocolType(cricket::IceProtocolType type) override { inner_->SetIceProtocolType(type); }
  void SetIceCredentials(absl::string_view ufrag, absl::string_view pwd) override {
    inner_->SetIceCredentials(ufrag, pwd);
  }
  void SetRemoteIceCredentials(absl::string_view ufrag, absl::string_view pwd) override {
    inner_->SetRemoteIceCredentials(ufrag, pwd);
  }
  void SetIceParameters(const cricket::IceParameters& parameters) override { inner_->SetIceParameters(parameters); }
  void SetRemoteIceParameters(const cricket::IceParameters& parameters) override {
    inner_->SetRemoteIceParameters(parameters);
  }
  void SetRemoteIceMode(cricket::IceMode mode) override { inner_->SetRemoteIceMode(mode); }
  void SetIceConfig(const cricket::IceConfig& config) override { inner_->SetIceConfig(config); }
  void MaybeStartGathering() override { inner_->MaybeStartGathering(); }
  void AddRemoteCandidate(const cricket::Candidate& candidate) override { inner_->AddRemoteCandidate(candidate); }
  void RemoveRemoteCandidate(const cricket::Candidate& candidate) override {
    inner_->RemoveRemoteCandidate(candidate);
  }
  void RemoveAllRemoteCandidates() override { inner_->RemoveAllRemoteCandidates(); }
  cricket::IceGatheringState gathering_state() const override { return inner_->gathering_state(); }
  bool GetStats(cricket::IceTransportStats* stats) override { return inner_->GetStats(stats); }
  absl::optional<int> GetRttEstimate() override { return inner_->GetRttEstimate(); }
  // The pointer comes from the inner transport and stays its property; the wrapper adds no
  // ownership.
  const cricket::Connection* selected_connection() const override { return inner_->selected_connection(); }
  absl::optional<const cricket::CandidatePair> GetSelectedCandidatePair() const override {
    return inner_->GetSelectedCandidatePair();
  }

 private:
  // The handlers ignore the sender they receive and pass `this` instead. A listener that compares
  // the sender or calls back through it then meets the wrapper, not the ungated transport
  // underneath.
  void writable_state(rtc::PacketTransportInternal*) { SignalWritableState(this); }
  void ready_to_send(rtc::PacketTransportInternal*) { SignalReadyToSend(this); }
  void receiving_state(rtc::PacketTransportInternal*) { SignalReceivingState(this); }
  void read_packet(rtc::PacketTransportInternal*, const char* data, size_t len, const int64_t& time, int flags) {
    // The incoming half of the gate, asked with false. A refused datagram raises no signal, so the
    // layers above do not learn that it arrived; an admitted one keeps its arrival time and flags.
    if (gate_(reinterpret_cast<const std::uint8_t*>(data), len, false)) SignalReadPacket(this, data, len, time, flags);
  }
  void sent_packet(rtc::PacketTransportInternal*, const rtc::SentPacket& packet) { SignalSentPacket(this, packet); }
  // This signal names no transport, so there is no sender to replace; the same holds for
  // pair_changed.
  void route_changed(absl::optional<rtc::NetworkRoute> route) { SignalNetworkRouteChanged(route); }
  void closed(rtc::PacketTransportInternal*) { SignalClosed(this); }
  void gathering(cricket::IceTransportInternal*) { SignalGatheringState(this); }
  void candidate_gathered(cricket::IceTransportInternal*, const cricket::Candidate& c) {
    SignalCandidateGathered(this, c);
  }
  void candidate_error(cricket::IceTransportInternal*, const cricket::IceCandidateErrorEvent& e) {
    SignalCandidateError(this, e);
  }
  void candidates_removed(cricket::IceTransportInternal*, const cricket::Candidates& c) {
    SignalCandidatesRemoved(this, c);
  }
  void route_change(cricket::IceTransportInternal*, const cricket::Candidate& c) { SignalRouteChange(this, c); }
  void pair_changed(const cricket::CandidatePairChangeEvent& e) { SignalCandidatePairChanged(e); }
  void role_conflict(cricket::IceTransportInternal*) { SignalRoleConflict(this); }
  void state_changed(cricket::IceTransportInternal*) { SignalStateChanged(this); }
  void ice_state_changed(cricket::IceTransportInternal*) { SignalIceTransportStateChanged(this); }

  // Holds the reference that keeps inner_ alive. It must stay declared before inner_, whose
  // initialiser reads it.
  const rtc::scoped_refptr<::webrtc::IceTransportInterface> owner_;
  // Borrowed from owner_, never deleted here.
  cricket::IceTransportInternal* const inner_;
  const PacketGate gate_;
};

// The stack expects a ref-counted IceTransportInterface, while the gate sits on the
// IceTransportInternal behind it. This holder joins the two by owning the wrapper, which in turn
// owns a reference to the stack's transport.
class AuthorizedIceTransport : public ::webrtc::IceTransportInterface {
 public:
  AuthorizedIceTransport(rtc::scoped_refptr<::webrtc::IceTransportInterface> owner, PacketGate gate)
      : gated_(std::make_unique<GatedIceTransport>(std::move(owner), std::move(gate))) {}
  // The pointer is valid only as long as this holder lives, so a user must keep its reference to
  // the holder.
  cricket::IceTransportInternal* internal() override { return gated_.get(); }

 private:
  std::unique_ptr<GatedIceTransport> gated_;
};

}  // namespace

AuthorizedTransportFactory::AuthorizedTransportFactory(PacketGate gate) : gate_(std::move(gate)) {}

rtc::scoped_refptr<::webrtc::IceTransportInterface> AuthorizedTransportFactory::CreateIceTransport(
    const std::string& transport_name, int component, ::webrtc::IceTransportInit init) {
  ::webrtc::DefaultIceTransportFactory stack;
  // The stack's factory is a local that ends with this call; the transport it made lives on
  // through the reference moved into the wrapper. gate_ is copied, so one factory can serve
  // several transports, each with its own std::function.
  return rtc::make_ref_counted<AuthorizedIceTransport>(stack.CreateIceTransport(transport_name, component, std::move(init)),
                                                       gate_);
}

}  // namespace zyl::internet::webrtc
