#include "smart-bridge/broker/mac_broker_runtime.hpp"

#include <algorithm>
#include <iterator>

#include "smart-bridge/contract/internet_error.hpp"

namespace zyl::internet::pilot {

using platform::Json;

namespace {

// H.264, HEVC and AV1: the codecs a WebRTC session can carry.
constexpr std::uint16_t kWebRtcCodecs = 0x10A;

bool isBindingOffer(const Json& event) {
  const auto name = event.find("event");
  return name != event.end() && *name == "binding_offer";
}

}  // namespace

std::vector<std::string> MacBrokerRuntime::engines(Role, const Options& options) {
  if ((options.codec_mask & kWebRtcCodecs) == 0) return {};
  return {"libwebrtc"};
}

std::shared_ptr<MacBrokerRuntime> MacBrokerRuntime::create(Route route, const Json& offer, const Options& options) {
  if ((options.codec_mask & kWebRtcCodecs) == 0 || route.transport_engine != "libwebrtc") throw Error(false);
  return std::make_shared<MacBrokerRuntime>(Passkey{}, std::move(route), offer, options.codec_mask);
}

MacBrokerRuntime::MacBrokerRuntime(Passkey, Route route, Json offer, std::uint16_t codec_mask)
    : codec_mask(codec_mask), permit_deadline(route.deadline), route_(std::move(route)), offer_(std::move(offer)) {}

Route MacBrokerRuntime::snapshot() const {
  std::lock_guard lock(mutex_);
  return route_;
}

Json MacBrokerRuntime::offer() const {
  std::lock_guard lock(mutex_);
  return offer_;
}

Json MacBrokerRuntime::identity() const {
  std::lock_guard lock(mutex_);
  return identity_;
}

Json MacBrokerRuntime::binding_offer() const {
  std::lock_guard lock(mutex_);
  return binding_offer_;
}

bool MacBrokerRuntime::live() const {
  if (closed) return false;
  if (continuous) return true;
  std::lock_guard lock(mutex_);
  return live_locked();
}

bool MacBrokerRuntime::live_locked() const {
  return !closed && (continuous || platform::monotonicNow() < route_.deadline);
}

bool MacBrokerRuntime::permitted() const {
  if (closed || fenced || !approved || !active) return false;
  return continuous || platform::monotonicNow() < permit_deadline;
}

void MacBrokerRuntime::publish(Event event) {
  std::lock_guard lock(mutex_);
  publish_locked(std::move(event));
}

void MacBrokerRuntime::publish_locked(Event event) {
  if (events_.size() < kPendingEventLimit) events_.push_back(std::move(event));
}

void MacBrokerRuntime::close(std::string_view reason) {
  Event event{{"event", "closed"}, {"reason", std::string(reason)}};
  // The flag and its event change under one lock: a broker that sees the
  // attempt closed retires it with its events, and would drop a close
  // published after that.
  std::lock_guard lock(mutex_);
  if (closed.exchange(true)) return;
  active = false;
  approved = false;
  publish_locked(std::move(event));
}

void MacBrokerRuntime::bind_identity(const Json& identity) {
  std::lock_guard lock(mutex_);
  if (identity_bound && identity_ != identity) throw Error(false);
  identity_ = identity;
  identity_bound = true;
}

void MacBrokerRuntime::offer_binding(const Json& descriptor) {
  Route activated = snapshot();
  activated.activate(descriptor);
  Event event{{"event", "binding_offer"}, {"descriptor", descriptor}};
  Json stored = descriptor;

  std::lock_guard lock(mutex_);
  if (identity_bound && activated.binding.at("rtc") != identity_) throw Error(false);
  binding_offer_ = std::move(stored);
  const auto pending = std::find_if(events_.begin(), events_.end(), isBindingOffer);
  if (pending != events_.end()) events_.erase(pending);
  events_.push_back(std::move(event));
}

std::vector<MacBrokerRuntime::Event> MacBrokerRuntime::take_events() {
  std::lock_guard lock(mutex_);
  std::vector<Event> taken(std::make_move_iterator(events_.begin()), std::make_move_iterator(events_.end()));
  events_.clear();
  return taken;
}

}  // namespace zyl::internet::pilot
