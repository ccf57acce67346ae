// Pairing by code at the stand-in: a host creates a code, a player redeems
// it once before it expires and both are paired at once; either party
// changes the pairing's input devices or revokes it. Both devices observe
// the pairing. Called under the stand-in's lock.
#include <string_view>

#include "tests/support/backend/backend_replies.hpp"
#include "tests/support/backend/backend_stand_in.hpp"
#include "tests/support/backend/request_rules.hpp"

namespace zyl::test::backend {

using namespace std::chrono_literals;

namespace {

// Leaves out I, O, 0 and 1. The length has to divide 256: with 33 symbols the first 25 would each
// come from 8 byte values and the rest from 7.
constexpr std::string_view kCodeAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
// Each symbol carries 5 bits, so a code holds 60 random bits.
constexpr std::size_t kCodeLength = 12;
// A code lives this long unless it pairs first.
constexpr std::chrono::seconds kInvitationLifetime = 300s;

// The type test comes first because get would throw on a string; a fraction such as 3.0 is refused
// as well.
bool input_mask(const Json& value) {
  return value.is_number_integer() && value.get<std::int64_t>() >= 0 && value.get<std::int64_t>() <= 7;
}

// Takes one random byte per symbol: byte 70 gives 70 % 32 = 6, the letter G.
std::string new_code() {
  std::string code;
  // 32 symbols divide 256: every symbol is as likely.
  for (const std::uint8_t byte : random_bytes(kCodeLength)) code.push_back(kCodeAlphabet[byte % kCodeAlphabet.size()]);
  return code;
}

}  // namespace

// Each call adds a code and leaves the host's earlier ones valid, so several can be open at once.
Reply BackendStandIn::create_invitation(const DeviceEntry& me, const Json& body) {
  if (!exact_members(body, {"code_authorization", "input_devices"}) || body["code_authorization"] != Json(true) ||
      !input_mask(body["input_devices"]))
    return failure(400, "INVALID_REQUEST");
  if (me.kind == "player") return failure(403, "NOT_A_HOST");
  Invitation invitation{random_uuid(), new_code(), me.id, body["input_devices"].get<int>(),
                        platform::wallNow() + kInvitationLifetime};
  // Built while the invitation still owns its strings; the next step moves them away.
  Json reply{{"pairing_code", invitation.code},
             {"invitation_id", invitation.id},
             {"expires_at", time(invitation.expires_at)}};
  invitations_.push_back(std::move(invitation));
  return success(std::move(reply));
}

// An unknown, used or expired code and the host's own code all get the same answer, so the caller
// cannot tell which it was.
Reply BackendStandIn::redeem_code(const DeviceEntry& me, const Json& body) {
  if (!exact_members(body, {"request_id", "pairing_code", "code_authorization"}) || !lower_uuid(body["request_id"]) ||
      !body["pairing_code"].is_string() || body["code_authorization"] != Json(true))
    return failure(400, "INVALID_REQUEST");
  Invitation* found = nullptr;
  for (Invitation& invitation : invitations_)
    if (invitation.code == body["pairing_code"].get<std::string>()) found = &invitation;
  if (found == nullptr || found->used || platform::wallNow() >= found->expires_at || found->host_id == me.id)
    return failure(404, "INVITATION_INVALID");
  // Marked only after every check has passed, so a refused attempt does not use up the code.
  found->used = true;
  // The redeeming device becomes requester and the host target, which is how create_intent tells
  // player from host. The null revoked_at and the true internet_enabled let the host create a
  // stream intent at once.
  Json pairing{{"id", random_uuid()},
               {"requester_id", me.id},
               {"target_id", found->host_id},
               {"generation", 1},
               {"revoked_at", nullptr},
               {"internet_enabled", true},
               {"input_devices", found->input_devices},
               {"invitation_id", found->id}};
  pairings_.push_back(pairing);
  return success({{"request_id", body["request_id"]},
                  {"state", "paired"},
                  {"host_session_grant", false},
                  {"target_id", found->host_id},
                  {"pairing", std::move(pairing)}});
}

// Answers success for any well-formed id, whether or not a request with it was ever made.
Reply BackendStandIn::withdraw_request(const std::string& path, const Json& body) {
  if (body != Json::object()) return failure(400, "INVALID_REQUEST");
  // Every request pairs or fails at once: there is nothing left to withdraw.
  if (!lower_uuid(Json(path.substr(std::string_view("/v1/pairing/requests/").size()))))
    return failure(404, "NOT_FOUND");
  return success(Json::object());
}

// PUT changes the input devices, DELETE revokes. For PUT, "/v1/pairings/p1/policy" is cut to
// "p1/policy" and then to "p1"; for DELETE all that follows the prefix is the id.
Reply BackendStandIn::pairing_action(const DeviceEntry& me, const std::string& method, const std::string& path,
                                     const Json& body) {
  std::string id = path.substr(std::string_view("/v1/pairings/").size());
  const bool policy = method == "PUT";
  if (policy) {
    constexpr std::string_view kSuffix = "/policy";
    // Must precede the resize: on an id shorter than the suffix the subtraction would wrap round
    // to a huge size.
    if (!id.ends_with(kSuffix)) return failure(404, "NOT_FOUND");
    id.resize(id.size() - kSuffix.size());
    if (!exact_members(body, {"input_devices"}) || !input_mask(body["input_devices"]))
      return failure(400, "INVALID_REQUEST");
  } else if (body != Json::object()) {
    return failure(400, "INVALID_REQUEST");
  }
  // Revoked pairings are passed over, so revoking twice gives 404 the second time. An entry
  // without revoked_at is passed over too, since the default false is not null.
  for (Json& pairing : pairings_) {
    if (!pairing.is_object() || pairing.value("id", Json()) != Json(id) ||
        !pairing.value("revoked_at", Json(false)).is_null())
      continue;
    if (pairing.value("requester_id", Json()) != Json(me.id) && pairing.value("target_id", Json()) != Json(me.id))
      return failure(403, "NOT_A_PARTY");
    if (!policy) {
      // The entry stays in the list with its time of revocation, so observers can still see it,
      // while listed_to and create_intent stop counting it.
      pairing["revoked_at"] = time(platform::wallNow());
      return success(Json::object());
    }
    pairing["input_devices"] = body["input_devices"];
    // Rises on each accepted change, even to the same value: a fresh pairing goes from 1 to 2. An
    // entry without a generation counts as 1.
    pairing["generation"] = pairing.value("generation", 1) + 1;
    return success(pairing);
  }
  return failure(404, "PAIRING_NOT_FOUND");
}

}  // namespace zyl::test::backend
