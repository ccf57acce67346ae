/*
 * Checks the shape of one signal, whichever way it travels, and says which role may send or
 * receive each type. Signaling::submit applies check_signal and may_send to outgoing signals,
 * while check_room_message applies check_signal and may_receive to incoming ones. Failed checks
 * throw, whereas the role questions just answer false.
 */
#include "signaling/signal_document.hpp"

#include <limits>
#include <string>

#include "smart-bridge/contract/internet_error.hpp"
#include "smart-bridge/records/validators.hpp"

namespace zyl::internet::signaling {
namespace {

constexpr std::int32_t kLargestEpoch = std::numeric_limits<std::int32_t>::max();
constexpr std::size_t kLongestType = 16;
// Leaves 16,384 of the session's 65,536-byte text limit for JSON escapes and the other fields.
constexpr std::size_t kLongestSdp = 49'152;
constexpr std::size_t kLongestCandidate = 8'192;
constexpr std::size_t kLongestMid = 64;
constexpr std::int32_t kLastMline = 16;

void checkDescription(const platform::Json& payload, const std::string& type) {
  pilot::keys(payload, {"transport_version", "transport_epoch", "negotiation_epoch", "type", "sdp"});
  const auto& sdp = payload.at("sdp").get_ref<const std::string&>();
  // The type inside the payload must repeat the outer one, so an "offer" cannot carry a
  // description marked "answer".
  if (payload.at("type").get_ref<const std::string&>() != type) throw Error(false);
  // Line breaks belong in an SDP; only a NUL could cut it short downstream.
  if (sdp.empty() || sdp.size() > kLongestSdp || sdp.find('\0') != std::string::npos) throw Error(false);
  pilot::integer(payload, "negotiation_epoch", 1, kLargestEpoch);
}

void checkCandidate(const platform::Json& payload) {
  pilot::keys(payload, {"transport_version", "transport_epoch", "negotiation_epoch", "candidate", "mid", "mline"});
  bounded(payload, "candidate", kLongestCandidate);
  bounded(payload, "mid", kLongestMid);
  pilot::integer(payload, "mline", 0, kLastMline);
  pilot::integer(payload, "negotiation_epoch", 1, kLargestEpoch);
}

}  // namespace

void check_signal(const platform::Json& document, std::int32_t transport_epoch) {
  const auto type = bounded(document, "type", kLongestType);
  const auto& payload = document.at("payload");
  if (type == "cancel") {
    pilot::keys(payload, {"transport_version", "transport_epoch"});
  } else if (type == "offer" || type == "answer") {
    checkDescription(payload, type);
  } else if (type == "candidate") {
    checkCandidate(payload);
  } else {
    throw Error(false);
  }
  // Common to all four types, so it stands after the branches. An epoch in range but different
  // from the session's is refused: 3 fails in a session of epoch 4.
  if (payload.at("transport_version") != kTransportVersion) throw Error(false);
  if (pilot::integer(payload, "transport_epoch", 1, kLargestEpoch) != transport_epoch) throw Error(false);
}

bool may_send(std::string_view type, Role role) noexcept {
  if (type == "offer") return role == Role::player;
  if (type == "answer") return role == Role::host;
  return type == "candidate" || type == "cancel";
}

// Mirrors may_send with the roles swapped: an offer goes from player to host, an answer back.
// Change both together, or one side will send what the other refuses.
bool may_receive(std::string_view type, Role role) noexcept {
  if (type == "offer") return role == Role::host;
  if (type == "answer") return role == Role::player;
  return type == "candidate" || type == "cancel";
}

}  // namespace zyl::internet::signaling
