/*
 * Carries events between host and player over repeated request and answer frames, in order and
 * without loss or repeats. push() numbers a local event and queues it; the player's request()
 * frame goes to the host's exchange(), whose answer goes to the player's accept(), and take()
 * hands out what arrived. An event stays in outbound_ until the peer acknowledges it, so a lost
 * frame is made good by the next one. Queues, counters and flags are shared under lock_, and both
 * queues draw on one budget of events and bytes.
 */
#include "smart-bridge/negotiation/rtc_negotiation.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "smart-bridge/rtc/local_config.hpp"
#include "smart-bridge/rtc/rtc_records.hpp"

namespace zyl::desktop {

using platform::Json;
namespace webrtc = internet::webrtc;

namespace {

constexpr std::size_t kQueuedEvents = 256;
constexpr std::uint64_t kQueuedBytes = 1'048'576;
// Must not exceed kMessagesToHost, or the host would refuse a full request.
constexpr std::size_t kRequestMessages = 128;
constexpr std::size_t kMessagesToHost = 128;
// The host answers with its whole outbound queue, which can hold kQueuedEvents events, so this
// must not be smaller than that.
constexpr std::size_t kMessagesToPlayer = 256;
constexpr platform::Nanoseconds kLongestWindow = std::chrono::seconds(120);
constexpr const char* kBindingValues[] = {"attempt_id", "native_session_id", "native_authorization_generation",
                                          "source_generation"};

[[noreturn]] void refuse(const char* code) { throw std::invalid_argument(code); }

bool isHost(const Json& configuration) {
  const Json& role = configuration.at("role");
  if (role == "host") return true;
  if (role == "player") return false;
  refuse("LOCAL_RTC_ATTEMPT");
}

// A JSON integer of at least `minimum`, never a boolean or a fraction.
std::uint64_t sequenceOf(const Json& value, std::uint64_t minimum) {
  // A non-negative integer may be stored as signed or unsigned, depending on how the Json was
  // made, so both forms are taken.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number >= minimum) return number;
  } else if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    const auto number = static_cast<std::uint64_t>(value.get<std::int64_t>());
    if (number >= minimum) return number;
  }
  refuse("LOCAL_RTC_SEQUENCE");
}

}  // namespace

RtcNegotiation::RtcNegotiation(Json configuration, platform::Nanoseconds deadline, Permission permission)
    : config_(std::move(configuration)), deadline_(deadline), permission_(std::move(permission)) {
  // Read first, so checking the configuration does not eat a 1 ms budget.
  const auto now = platform::monotonicNow();
  webrtc::local_config(config_);
  if (!permission_) refuse("LOCAL_RTC_ATTEMPT");
  host_ = isHost(config_);
  if (deadline_ <= now || deadline_ - now > kLongestWindow) refuse("LOCAL_RTC_ATTEMPT");
}

// Asked afresh on each call, so a withdrawn permission stops the next one. Callers run it before
// taking lock_, so a slow callback does not hold up other threads.
void RtcNegotiation::authorize() const {
  if (!permission_()) refuse("LOCAL_RTC_PERMISSION");
}

// The caller must hold lock_. Once established_ is set the deadline no longer counts, but close()
// still ends the negotiation.
void RtcNegotiation::current() const {
  if (closed_) refuse("LOCAL_RTC_ENDED");
  if (!established_ && platform::monotonicNow() >= deadline_) refuse("LOCAL_RTC_ENDED");
}

// Copies the oldest events and removes none; the caller must hold lock_. With 200 queued and a
// limit of 128, the other 72 wait until acknowledgements move the front.
Json RtcNegotiation::outboundMessages(std::size_t limit) const {
  Json messages = Json::array();
  for (const Event& queued : outbound_) {
    if (messages.size() == limit) break;
    messages.push_back(Json{{"sequence", queued.sequence}, {"event", queued.event}});
  }
  return messages;
}

Json RtcNegotiation::request() {
  authorize();
  const std::lock_guard guard(lock_);
  current();
  Json frame{{"version", 1}, {"acknowledged", received_}, {"messages", outboundMessages(kRequestMessages)}};
  for (const char* name : kBindingValues) frame[name] = config_.at(name);
  return frame;
}

bool RtcNegotiation::pending() const {
  // Also true for events already sent but not yet acknowledged.
  const std::lock_guard guard(lock_);
  return !outbound_.empty();
}

void RtcNegotiation::push(const Json& event) {
  authorize();
  const std::uint64_t size = checked_event(event, host_, config_);
  const std::lock_guard guard(lock_);
  current();
  if (inbound_.size() + outbound_.size() >= kQueuedEvents || pendingBytes_ + size > kQueuedBytes)
    refuse("LOCAL_RTC_LIMIT");
  // Counted on a copy, so a refusal or a failed push_back below leaves the real counter as it was.
  CandidateCounter candidates = outboundCandidates_;
  candidates.count_event(event);
  if (lastSent_ == std::numeric_limits<std::uint64_t>::max()) refuse("LOCAL_RTC_SEQUENCE");
  outbound_.push_back(Event{lastSent_ + 1, event, size});
  ++lastSent_;
  outboundCandidates_ = candidates;
  pendingBytes_ += size;
}

void RtcNegotiation::accept(const Json& frame) {
  webrtc::fields(frame, {"version", "attempt_id", "acknowledged", "messages"});
  if (host_ || frame.at("attempt_id") != config_.at("attempt_id")) refuse("LOCAL_RTC_ROLE");
  // An answer names only the attempt, while exchange() demands all four binding values, so the
  // other three come from the player's own configuration. The reply exchange() returns is not
  // needed: the next request() carries the acknowledgement.
  Json request = frame;
  for (const char* name : {"native_session_id", "native_authorization_generation", "source_generation"})
    request[name] = config_.at(name);
  exchange(config_.at("host_fingerprint").get_ref<const std::string&>(), request);
}

Json RtcNegotiation::exchange(std::string_view peerKey, const Json& frame) {
  authorize();
  webrtc::fields(frame, {"version", "acknowledged", "messages", "attempt_id", "native_session_id",
                         "native_authorization_generation", "source_generation"});
  webrtc::number(frame, "version", 1, 1);
  const Json& expectedPeer = config_.at(host_ ? "player_fingerprint" : "host_fingerprint");
  if (peerKey != expectedPeer.get_ref<const std::string&>()) refuse("LOCAL_RTC_PEER");
  for (const char* name : kBindingValues)
    if (frame.at(name) != config_.at(name)) refuse("LOCAL_RTC_BINDING");
  const std::uint64_t acknowledged = sequenceOf(frame.at("acknowledged"), 0);
  const Json& messages = frame.at("messages");
  if (!messages.is_array() || messages.size() > (host_ ? kMessagesToHost : kMessagesToPlayer))
    refuse("LOCAL_RTC_LIMIT");

  struct Incoming {
    std::uint64_t sequence;
    const Json* event;
    std::uint64_t size;
  };
  std::vector<Incoming> incoming;
  incoming.reserve(messages.size());
  for (const Json& message : messages) {
    webrtc::fields(message, {"sequence", "event"});
    const std::uint64_t sequence = sequenceOf(message.at("sequence"), 1);
    const Json& event = message.at("event");
    // The sender is the other side, hence !host_. Repeats are checked too, since received_ may be
    // read only under the lock.
    incoming.push_back(Incoming{sequence, &event, checked_event(event, !host_, config_)});
  }

  const std::lock_guard guard(lock_);
  current();
  // With 5 sent and 3 acknowledged so far, 3 to 5 pass; 2 would go back and 6 was never sent.
  if (acknowledged > lastSent_ || acknowledged < peerAcknowledged_) refuse("LOCAL_RTC_SEQUENCE");

  // Repeats of what already arrived are dropped; new events must follow on
  // without a gap, so a new event sent twice in one frame is refused too.
  CandidateCounter candidates = inboundCandidates_;
  std::vector<const Incoming*> fresh;
  std::uint64_t freshBytes = 0;
  std::uint64_t last = received_;
  for (const Incoming& message : incoming) {
    // With received_ at 4, a frame of 3, 4, 5, 6 keeps 5 and 6, while one starting at 6 is
    // refused. Repeats skip the candidate count, so resending does not use up the epoch's
    // allowance.
    if (message.sequence <= received_) continue;
    if (last == std::numeric_limits<std::uint64_t>::max() || message.sequence != last + 1)
      refuse("LOCAL_RTC_SEQUENCE");
    candidates.count_event(*message.event);
    fresh.push_back(&message);
    freshBytes += message.size;
    last = message.sequence;
  }

  std::size_t ackedEvents = 0;
  std::uint64_t ackedBytes = 0;
  for (const Event& queued : outbound_) {
    if (queued.sequence > acknowledged) break;
    ++ackedEvents;
    ackedBytes += queued.size;
  }
  // Acknowledged events free their room before the new ones are measured. With 200 outbound, 50
  // inbound and 20 acknowledged, 26 new events make exactly 256 and pass; 27 are refused.
  if (fresh.size() + outbound_.size() + inbound_.size() - ackedEvents > kQueuedEvents ||
      pendingBytes_ - ackedBytes + freshBytes > kQueuedBytes)
    refuse("LOCAL_RTC_LIMIT");

  // Every refusal lies above this point, so a refused frame changes neither queues nor counters.
  inboundCandidates_ = candidates;
  for (const Incoming* message : fresh) inbound_.push_back(Event{message->sequence, *message->event, message->size});
  received_ = last;
  outbound_.erase(outbound_.begin(), outbound_.begin() + static_cast<std::ptrdiff_t>(ackedEvents));
  pendingBytes_ = pendingBytes_ - ackedBytes + freshBytes;
  peerAcknowledged_ = acknowledged;

  return Json{{"version", 1},
              {"attempt_id", config_.at("attempt_id")},
              {"acknowledged", received_},
              {"messages", outboundMessages(outbound_.size())}};
}

Json RtcNegotiation::take() {
  authorize();
  const std::lock_guard guard(lock_);
  current();
  // Null means nothing is waiting. Taking an event frees its bytes but leaves received_ alone,
  // because arrival, not take(), is what gets acknowledged.
  if (inbound_.empty()) return nullptr;
  Event oldest = std::move(inbound_.front());
  inbound_.pop_front();
  pendingBytes_ -= oldest.size;
  return std::move(oldest.event);
}

void RtcNegotiation::established() {
  authorize();
  const std::lock_guard guard(lock_);
  current();
  established_ = true;
}

// Asks neither permission nor deadline, so it works in any state and may be repeated. The byte
// count is cleared with the queues it measures.
void RtcNegotiation::close() {
  const std::lock_guard guard(lock_);
  closed_ = true;
  inbound_.clear();
  outbound_.clear();
  pendingBytes_ = 0;
}

}  // namespace zyl::desktop
