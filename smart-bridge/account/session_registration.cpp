// The session's registration steps and its pass-through request.
#include <algorithm>
#include <span>
#include <utility>

#include "smart-bridge/account/backend_session.hpp"
#include "smart-bridge/account/registration_text.hpp"
#include "smart-bridge/records/base64_text.hpp"
#include "smart-bridge/records/validators.hpp"

namespace zyl::internet {

using platform::Json;

namespace {

constexpr std::string_view kChallengePath = "/v1/devices/registration-challenges";
constexpr std::string_view kRegisterPath = "/v1/devices/register";

}  // namespace

// A stop requested beforehand ends the call with a plain error before signed_in is entered. The
// request goes in as a lambda, so signed_in decides when it is sent.
Json Session::invoke(std::string_view method, std::string_view path, const Json& body, std::stop_token stop) {
  if (stop.stop_requested()) throw Error(false);
  return signed_in(stop, [&] { return api(method, path, body, stop, true); });
}

// Shared first step of signing and storing. A broken state is an authentication error, and a saved
// state has to carry this identity's fingerprint and native_id. No saved state passes, which is
// what lets a new device register.
Json Session::registration_identity() {
  if (state_broken_) throw Error(true);
  const Identity& me = identity();
  if (state_.is_object() &&
      (bounded(state_, "fingerprint", 64) != me.fingerprint || bounded(state_, "native_id", 128) != me.native_id))
    throw Error(true);
  return Json{{"role", role_name(role_)}, {"native_id", me.native_id}, {"public_key", me.public_key}};
}

// The signer gets the message after the expected text has been rebuilt from payload and challenge
// and found equal to it byte for byte. A differing platform, a missing role entry or one changed
// byte ends in an authentication error instead of a signature.
Json Session::registration_sign(const Json& request) {
  const Json me = registration_identity();
  const Json& payload = request.at("payload");
  const Json& challenge = request.at("challenge");
  if (bounded(payload, "platform", 160) != platform_) throw Error(true);
  const Json& roles = payload.at("roles");
  // Whole objects are compared, so an entry matches when role, native_id and public_key all agree
  // and it has no further member.
  if (!roles.is_array() || std::find(roles.begin(), roles.end(), me) == roles.end()) throw Error(true);
  const std::string text = registration_message(payload, challenge);
  const Bytes message = unbase64(bounded(challenge, "message", 8192));
  if (std::string_view(reinterpret_cast<const char*>(message.data()), message.size()) != text) throw Error(true);
  return Json{{"signature", identity().signer(message)}};
}

// Sends with an empty bearer, and so accepts just the two registration paths. A status outside 200
// to 299 becomes response_error; a good reply has to be an object, and its data member is the
// result.
Json Session::registration_public(std::string_view path, const Json& body, std::stop_token stop) {
  if (path != kChallengePath && path != kRegisterPath) throw Error(false);
  Response response = http_("POST", path, "", body, stop);
  if (response.status < 200 || response.status > 299) throw response_error(response);
  if (!response.body.is_object() || !response.body.contains("data")) throw Error(false);
  return std::move(response.body["data"]);
}

// Can be repeated: with a state present the id has to be the same, and that state is written again
// with its host_enabled kept. A first store begins with host_enabled false.
Json Session::registration_store(const Json& record) {
  registration_identity();
  check_device(record, "");
  const std::string id = bounded(record, "id", 160);
  if (state_.is_object()) {
    if (bounded(state_, "device_id", 160) != id) throw Error(true);
    persist();
    return Json{{"stored", true}};
  }
  const Identity& me = identity();
  state_ = Json{{"device_id", id},
                {"role", role_name(role_)},
                {"native_id", me.native_id},
                {"fingerprint", me.fingerprint},
                {"host_enabled", false}};
  try {
    persist();
  } catch (...) {
    state_ = nullptr;  // not registered until the file says so
    throw;
  }
  return Json{{"stored", true}};
}

}  // namespace zyl::internet
