#include "smart-client/local/smart_local_session.hpp"

#include <utility>

#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/bridge/smart_json.hpp"
#include "smart-client/local/local_grant.hpp"

namespace zyl::smart {

namespace {

using platform::Json;

[[noreturn]] void fail(const char* code) { throw ZYLSmartError(code, false, 0); }

std::string roleOf(const Json& config) {
  if (!config.is_object()) return {};
  const auto found = config.find("role");
  return found != config.end() && found->is_string() ? found->get<std::string>() : std::string();
}

void requireDirect(const Json& event) {
  const auto route = event.find("route");
  if (route == event.end() || *route != "direct") fail("local_rtc_route");
}

}  // namespace

std::shared_ptr<ZYLSmartLocalSession> ZYLSmartLocalSession::create(Json config, const Json& grant,
                                                                   std::shared_ptr<ZYLSmartFence> fence,
                                                                   ZYLSmartOutputs outputs, Authority authority,
                                                                   Exchange exchange,
                                                                   ZYLSmartSession::MakeEncoder makeEncoder,
                                                                   ZYLSmartSession::EventHandler event,
                                                                   ZYLSmartSession::StreamHandler stream) {
  if (fence == nullptr || !authority) fail("invalid_contract");
  auto session = std::make_shared<ZYLSmartLocalSession>(Private{}, std::move(config), std::move(fence),
                                                        std::move(authority), std::move(exchange), std::move(event));
  // The client does not link the host's encoder: a host session that was
  // given none could never send video.
  if (session->isHost() && !makeEncoder) fail("invalid_contract");
  try {
    session->start(grant, std::move(outputs), std::move(makeEncoder), std::move(stream));
  } catch (...) {
    session->abandon();
    throw;
  }
  return session;
}

ZYLSmartLocalSession::ZYLSmartLocalSession(Private, Json config, std::shared_ptr<ZYLSmartFence> fence,
                                           Authority authority, Exchange exchange,
                                           ZYLSmartSession::EventHandler event)
    : fence_(std::move(fence)),
      config_(std::move(config)),
      authority_(std::move(authority)),
      onEvent_(std::move(event)),
      exchange_(std::move(exchange)) {}

void ZYLSmartLocalSession::start(const Json& grant, ZYLSmartOutputs outputs, ZYLSmartSession::MakeEncoder makeEncoder,
                                 ZYLSmartSession::StreamHandler stream) {
  scopes_ = local_grant::approvedScopes(config_, grant);
  authority_();
  negotiation_ = std::make_unique<ZYLSmartNegotiation>(config_, config_.at("remaining_ms").get<std::int64_t>(), fence_);

  auto runtime = ZYLSmartSession::create(
      config_, scopes_, fence_, std::move(outputs), [] { return true; },
      isHost() ? std::move(makeEncoder) : ZYLSmartSession::MakeEncoder{},
      [weak = weak_from_this()](const Json& event) {
        if (const auto self = weak.lock()) self->receive(event);
      },
      std::move(stream));
  {
    const std::lock_guard hold(lock_);
    runtime_ = runtime;
  }
  if (isPlayer()) {
    if (!exchange_) fail("local_rtc_exchange");
    runtime->offer(false);
  }
  pump_ = std::make_unique<platform::SerialQueue>("zyl.smart.local-pump");
  pump_->async([weak = weak_from_this(), stop = stop_.get_token()] { pump(weak, stop); });
}

void ZYLSmartLocalSession::abandon() {
  std::shared_ptr<ZYLSmartSession> runtime;
  {
    const std::lock_guard hold(lock_);
    abandoned_ = true;
    runtime = runtime_;
  }
  if (runtime != nullptr) runtime->close();
}

ZYLSmartLocalSession::~ZYLSmartLocalSession() {
  stop_.request_stop();
  if (runtime_ != nullptr) runtime_->close();
}

std::shared_ptr<ZYLSmartSession> ZYLSmartLocalSession::runtime() const {
  const std::lock_guard hold(lock_);
  return runtime_;
}

bool ZYLSmartLocalSession::isPlayer() const { return roleOf(config_) == "player"; }

bool ZYLSmartLocalSession::isHost() const { return roleOf(config_) == "host"; }

Json ZYLSmartLocalSession::call(const Json& command) { return negotiation_->call(command); }

void ZYLSmartLocalSession::deliver(const Json& event) const {
  if (!onEvent_) return;
  {
    // The owner heard of a failed set-up through its error.
    const std::lock_guard hold(lock_);
    if (abandoned_) return;
  }
  try {
    onEvent_(event);
  } catch (...) {
    // The owner's failure is its own.
  }
}

void ZYLSmartLocalSession::receive(const Json& event) {
  const bool open = fence_->current();
  bool passOn = false;
  try {
    passOn = handle(event);
  } catch (...) {
    close();
    // A fenced session's steps fail by design: that is no news to the owner.
    if (open) deliver(Json{{"event", "closed"}, {"reason", "local_rtc_binding_failed"}});
    return;
  }
  if (passOn) deliver(event);
}

bool ZYLSmartLocalSession::handle(const Json& event) {
  const auto found = event.is_object() ? event.find("event") : event.end();
  if (!event.is_object() || found == event.end() || !found->is_string()) fail("local_rtc_event");
  const auto& name = found->get_ref<const std::string&>();

  if (name == "description" || name == "candidate") {
    // The peer learns the digest from the binding, never from the relay.
    Json relayed = event;
    relayed.erase("dtls_sha256");
    call(Json{{"op", "push"}, {"event", std::move(relayed)}});
    return false;
  }
  if (name == "ready") {
    authority_();
    requireDirect(event);
    if (isHost()) pushBinding(event);
    submitBinding();
  } else if (name == "media_ready" || name == "recovered") {
    call(Json{{"op", "established"}});
  } else if (name == "route") {
    requireDirect(event);
  } else if (name == "media_ended") {
    fenceEffects();
  } else if (name == "closed") {
    close();
  }
  return true;
}

void ZYLSmartLocalSession::pushBinding(const Json& ready) {
  const Json identity = ZYLSmartJSON::checked(Json{{"op", "rtc_identity_from_ready"}, {"role", "host"}, {"event", ready}});
  Json binding =
      ZYLSmartJSON::checked(Json{{"op", "local_binding"}, {"config", config_}, {"rtc", identity}, {"scopes", scopes_}});
  if (!binding.is_object()) fail("local_rtc_binding");
  {
    const std::lock_guard hold(lock_);
    transcript_ = binding;
  }
  call(Json{{"op", "push"}, {"event", Json{{"event", "binding"}, {"transcript", std::move(binding)}}}});
}

void ZYLSmartLocalSession::submitBinding() {
  const auto session = runtime();
  if (session == nullptr || !session->ready()) return;
  Json transcript;
  {
    const std::lock_guard hold(lock_);
    // Without a transcript the step runs again when the host's arrives.
    if (bound_ || !transcript_) return;
    transcript = *transcript_;
    bound_ = true;
  }
  authority_();
  session->bind(transcript);
}

Json ZYLSmartLocalSession::exchangeFrame(const Json& frame, const std::string& authenticatedKey) {
  authority_();
  if (!fence_->current()) fail("local_rtc_permission");
  Json reply = call(Json{{"op", "exchange"}, {"frame", frame}, {"peer_key", authenticatedKey}});
  if (!reply.is_object()) fail("local_rtc_permission");
  return reply;
}

void ZYLSmartLocalSession::fenceEffects() {
  fence_->close();
  if (const auto session = runtime()) session->fenceEffects();
  if (negotiation_ == nullptr) return;
  try {
    call(Json{{"op", "close"}});
  } catch (...) {
    // A negotiation that cannot close is closed by its destruction.
  }
}

void ZYLSmartLocalSession::close() {
  {
    const std::lock_guard hold(lock_);
    if (ended_) return;
    ended_ = true;
  }
  fenceEffects();
  // The pump may be the caller: it is told to stop, never waited for.
  stop_.request_stop();
  if (const auto session = runtime()) session->close();
}

}  // namespace zyl::smart
