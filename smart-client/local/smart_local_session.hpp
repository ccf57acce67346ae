#pragma once
// One approved desktop session on the local network carried over the smart
// engine, for either role (the configuration's "role"). It checks the host's
// lease against the local configuration, opens the local negotiation whose
// frames travel over the native control connection, owns the WebRTC session
// and relays negotiation traffic both ways between the two, and binds the
// WebRTC session to the lease once it is ready: the host builds the binding
// and pushes it to the player, and each side binds it once.
//
// Ownership: shared. The pump and the WebRTC session's event callback hold
// it weakly, so dropping the owner's last reference ends both; destruction
// cancels the pump and closes the WebRTC session.
//
// Threads: every method may be called from any thread. The pump runs on a
// serial queue of its own ("zyl.smart.local-pump"); it idles 200 ms between
// empty polls, cut short by close(). The player's `exchange` runs on the
// pump, so it may block on the control connection. WebRTC events arrive on
// the WebRTC session's queue. close() and fenceEffects() never wait for the
// pump, so either may run inside `exchange` or `event`. The lock is never
// held across a call into the negotiation, the WebRTC session, `authority`
// or the owner's closures.
//
// Failures: set-up throws (ZYLSmartError "local_rtc_grant",
// "local_rtc_exchange", "invalid_contract" for a host without an encoder
// factory; DesktopWire::Failure for a lease field that cannot be read; the
// errors of `authority`, the negotiation and the WebRTC session unchanged)
// and leaves nothing running. After set-up only exchangeFrame() throws; the
// pump's failures arrive as {"event":"closed","reason":
// "local_rtc_exchange_failed"} and those of event handling as
// {"event":"closed","reason":"local_rtc_binding_failed"}, each after the
// session closed itself.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "platform/serial_queue.hpp"
#include "smart-client/bridge/smart_fence.hpp"
#include "smart-client/negotiation/smart_negotiation.hpp"
#include "smart-client/session/smart_outputs.hpp"
#include "smart-client/session/smart_owned_session.hpp"
#include "smart-client/session/smart_session.hpp"

namespace zyl::smart {

class ZYLSmartLocalSession : public ZYLSmartOwnedSession, public std::enable_shared_from_this<ZYLSmartLocalSession> {
  struct Private {};

 public:
  using Json = platform::Json;
  using Authority = std::function<void()>;
  // The player's carrier of one request frame to the host, answering the
  // host's reply frame; it throws when the frame could not be carried.
  using Exchange = std::function<Json(const Json& request)>;

  static constexpr platform::Nanoseconds kIdlePoll = std::chrono::milliseconds(200);

  // `grant`: the host's lease as received; `authority`: throws once the
  // session may no longer proceed; `exchange`: the player's carrier, empty on
  // the host; `makeEncoder`: the host's video encoder factory (required for
  // "role" "host", ignored otherwise); `event`: the owner's event sink;
  // `stream`: handed to the WebRTC session unchanged.
  static std::shared_ptr<ZYLSmartLocalSession> create(Json config, const Json& grant,
                                                      std::shared_ptr<ZYLSmartFence> fence, ZYLSmartOutputs outputs,
                                                      Authority authority, Exchange exchange,
                                                      ZYLSmartSession::MakeEncoder makeEncoder,
                                                      ZYLSmartSession::EventHandler event,
                                                      ZYLSmartSession::StreamHandler stream);
  ZYLSmartLocalSession(Private, Json config, std::shared_ptr<ZYLSmartFence> fence, Authority authority,
                       Exchange exchange, ZYLSmartSession::EventHandler event);
  ~ZYLSmartLocalSession() override;
  ZYLSmartLocalSession(const ZYLSmartLocalSession&) = delete;
  ZYLSmartLocalSession& operator=(const ZYLSmartLocalSession&) = delete;

  // The host's entry for one request frame from the player, whose key the
  // control connection authenticated; answers the reply frame. Throws the
  // authority's and the negotiation's errors, and "local_rtc_permission"
  // once fenced or for a reply that is no object.
  Json exchangeFrame(const Json& frame, const std::string& authenticatedKey);
  // Stops every further effect without tearing down; may run more than once.
  void fenceEffects() override;
  // Fences, cancels the pump and closes the WebRTC session, once.
  void close() override;

  std::shared_ptr<ZYLSmartSession> mediaRuntime() const override { return runtime(); }
  // The WebRTC session; null only while set-up has not created it.
  std::shared_ptr<ZYLSmartSession> runtime() const;
  const std::shared_ptr<ZYLSmartFence>& fence() const { return fence_; }
  const std::vector<std::string>& scopes() const { return scopes_; }

 private:
  void start(const Json& grant, ZYLSmartOutputs outputs, ZYLSmartSession::MakeEncoder makeEncoder,
             ZYLSmartSession::StreamHandler stream);
  // A failed set-up: the WebRTC session closes and the owner hears nothing.
  void abandon();
  bool isPlayer() const;
  bool isHost() const;

  // Pump (smart_local_pump.cpp).
  static void pump(const std::weak_ptr<ZYLSmartLocalSession>& weak, std::stop_token stop);
  // One cycle; true when nothing was queued, so the pump may idle.
  bool cycle(const std::stop_token& stop);
  void exchangeStep();
  void handleTaken(const Json& item);

  // Events of the WebRTC session.
  void receive(const Json& event);
  // False for events the owner does not hear of.
  bool handle(const Json& event);
  void pushBinding(const Json& ready);
  void submitBinding();

  Json call(const Json& command);
  void deliver(const Json& event) const;

  const std::shared_ptr<ZYLSmartFence> fence_;
  // Set during set-up before anything can call back, never cleared.
  std::unique_ptr<ZYLSmartNegotiation> negotiation_;
  const Json config_;
  std::vector<std::string> scopes_;
  const Authority authority_;
  const ZYLSmartSession::EventHandler onEvent_;
  const Exchange exchange_;

  mutable std::mutex lock_;
  // Set during set-up; its first events may come before create() returns.
  std::shared_ptr<ZYLSmartSession> runtime_;
  std::optional<Json> transcript_;
  // Set when a binding step claims the bind, so the pump and the event
  // queue never both bind.
  bool bound_ = false;
  bool ended_ = false;
  bool abandoned_ = false;

  // Cancels the pump; its task owns what it waits on.
  std::stop_source stop_;
  // Declared last, so that it ends first: the pump never outlives the fields.
  std::unique_ptr<platform::SerialQueue> pump_;
};

}  // namespace zyl::smart
