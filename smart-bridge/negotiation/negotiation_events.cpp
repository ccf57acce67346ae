/*
 * Judges one negotiation event at a time and measures it. checked_event() passes the event to
 * checked(), which picks the check for its kind, and turns JSON errors into the same kind of
 * refusal as a broken rule. The size it returns is what a caller can charge against a queue.
 * CandidateCounter comes second: it reads members without testing them, so it must be given only
 * events that checked_event() has passed.
 */
#include "smart-bridge/negotiation/negotiation_events.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

#include "smart-bridge/rtc/binding_checks.hpp"
#include "smart-bridge/rtc/rtc_records.hpp"
#include "smart-bridge/rtc/trickle_sdp.hpp"

namespace zyl::desktop {

using platform::Json;
namespace webrtc = internet::webrtc;

namespace {

// Equals the largest int32, so an epoch that passed the range check fits the narrowing cast in
// count_event().
constexpr std::int64_t kLastEpoch = std::numeric_limits<std::int32_t>::max();
constexpr std::uint32_t kCandidatesPerEpoch = 128;
constexpr std::uint64_t kBindingEventLimit = 16'384;

[[noreturn]] void refuse(const char* code) { throw std::invalid_argument(code); }

bool textOf(const Json& value, std::size_t minimum, std::size_t maximum) {
  if (!value.is_string()) return false;
  const auto size = value.get_ref<const std::string&>().size();
  return size >= minimum && size <= maximum;
}

// Upper-case digits are refused, so a digest has exactly one accepted spelling.
bool lowerHex(const Json& value, std::size_t length) {
  if (!value.is_string()) return false;
  const auto& text = value.get_ref<const std::string&>();
  return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

void description(const Json& event, bool fromHost) {
  webrtc::fields(event, {"event", "type", "sdp", "negotiation_epoch"});
  if (event.at("type") != (fromHost ? "answer" : "offer")) refuse("LOCAL_RTC_ROLE");
  const Json& sdp = event.at("sdp");
  if (!sdp.is_string()) refuse("LOCAL_RTC_SDP");
  const auto& text = sdp.get_ref<const std::string&>();
  // The text must already be what the conversion would produce; an SDP that would be changed is
  // refused, not silently rewritten.
  if (webrtc::local_trickle_sdp(text) != text) refuse("LOCAL_RTC_SDP");
  webrtc::number(event, "negotiation_epoch", 1, kLastEpoch);
}

void candidate(const Json& event) {
  webrtc::fields(event, {"event", "mid", "mline", "candidate", "negotiation_epoch"});
  if (!textOf(event.at("candidate"), 1, 4'096) || !textOf(event.at("mid"), 1, 64)) refuse("LOCAL_RTC_CANDIDATE");
  webrtc::number(event, "mline", 0, 16);
  webrtc::number(event, "negotiation_epoch", 1, kLastEpoch);
}

void binding(const Json& event, const Json& configuration) {
  webrtc::fields(event, {"event", "transcript"});
  const Json& transcript = event.at("transcript");
  webrtc::fields(transcript, {"binding", "binding_digest"});
  const Json& bound = transcript.at("binding");
  if (!bound.is_object()) refuse("RTC_SCHEMA");
  webrtc::issuer_binding(configuration, bound);
  if (!lowerHex(transcript.at("binding_digest"), 64)) refuse("LOCAL_RTC_BINDING");
}

std::uint64_t checked(const Json& event, bool fromHost, const Json& configuration) {
  if (!event.is_object()) refuse("RTC_SCHEMA");
  const auto kind = event.find("event");
  if (kind == event.end() || !kind->is_string()) refuse("LOCAL_RTC_EVENT");
  const auto& name = kind->get_ref<const std::string&>();
  if (name == "description") {
    description(event, fromHost);
  } else if (name == "candidate") {
    candidate(event);
  } else if (name == "binding" && fromHost) {
    binding(event, configuration);
  } else {
    refuse("LOCAL_RTC_EVENT");
  }
  // Measured on the sorted compact form, so the order of members and the spacing of the received
  // text do not alter the size. It runs for every kind, which also refuses text that cannot be
  // written as JSON.
  const std::uint64_t size = platform::writeJsonSorted(event).size();
  if (name == "binding" && size > kBindingEventLimit) refuse("LOCAL_RTC_LIMIT");
  return size;
}

}  // namespace

std::uint64_t checked_event(const Json& event, bool fromHost, const Json& configuration) {
  try {
    return checked(event, fromHost, configuration);
  } catch (const Json::exception&) {
    // A member of the wrong JSON type, such as an issuer that is no text.
    refuse("RTC_SCHEMA");
  } catch (const platform::JsonError&) {
    // Text that is not UTF-8 has no compact form to measure.
    refuse("RTC_SCHEMA");
  }
}

void CandidateCounter::count_event(const Json& event) {
  if (event.at("event") != "candidate") return;
  const std::int64_t next = event.at("negotiation_epoch").get<std::int64_t>();
  // The sum is made in 64 bits because epoch + 1 would overflow at 2^31-1. From epoch 1 with 128
  // candidates counted, another for epoch 1 is refused, one for epoch 2 restarts the count at 1,
  // and one for epoch 3 is refused. Both refusals come before any field is written.
  if (next < epoch || next > std::int64_t{epoch} + 1) refuse("LOCAL_RTC_EPOCH");
  if (next == epoch) {
    if (count >= kCandidatesPerEpoch) refuse("LOCAL_RTC_LIMIT");
    ++count;
  } else {
    epoch = static_cast<std::int32_t>(next);
    count = 1;
  }
}

}  // namespace zyl::desktop
