#pragma once
// The events a local negotiation carries: an offer or answer in trickle form,
// one ICE candidate, or the host's binding transcript. Pure checks plus the
// per-direction candidate counter; any thread.
//
// Refusals are std::invalid_argument carrying one upper-case code.
#include <cstdint>

#include "platform/json.hpp"

namespace zyl::desktop {

// Checks one event sent by the host (`fromHost`) or the player, with a binding
// judged against the receiving or pushing side's own `configuration`, and
// answers its size: the length of its compact JSON text.
//   "description" {"type", "sdp", "negotiation_epoch"}: "answer" from the
//   host, "offer" from the player ("LOCAL_RTC_ROLE"); the SDP already in
//   trickle form ("LOCAL_RTC_SDP"; empty or holding NUL: "RTC_LOCAL_SDP").
//   "candidate" {"mid", "mline", "candidate", "negotiation_epoch"}: candidate
//   1..4,096 bytes and mid 1..64 ("LOCAL_RTC_CANDIDATE"), mline 0..16.
//   "binding" {"transcript": {"binding", "binding_digest"}}: host only; the
//   binding passes issuer_binding, the digest is 64 lower-case hex
//   ("LOCAL_RTC_BINDING"), the event at most 16,384 bytes ("LOCAL_RTC_LIMIT").
// Epochs 1..2^31-1 and mline: "RTC_RANGE"; another key set, or a member of
// the wrong JSON type: "RTC_SCHEMA"; another kind, or a binding from the
// player: "LOCAL_RTC_EVENT".
std::uint64_t checked_event(const platform::Json& event, bool fromHost, const platform::Json& configuration);

// Candidates of one direction: at most 128 per negotiation epoch, and the
// epoch may stay or move up by one ("LOCAL_RTC_EPOCH"). Other events pass.
struct CandidateCounter {
  std::int32_t epoch = 1;
  std::uint32_t count = 0;

  // Counts a checked event; on refusal nothing changes.
  void count_event(const platform::Json& event);
};

}  // namespace zyl::desktop
