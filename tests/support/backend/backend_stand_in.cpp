/*
 * Answers backend requests from memory: a device signs a challenge, gets a bearer token for it and
 * uses that token to observe, pair and stream. handle records each request, applies a queued fault
 * if one matches, and passes the rest to answer, which serves the sign-in paths directly or turns
 * the token into a device for own_device. Setters let a test change the same state between
 * requests. One mutex guards that state; handle and the setters take it, and the handlers below
 * handle run with it held, so they must not lock again.
 */
#include "tests/support/backend/backend_stand_in.hpp"

#include <openssl/rand.h>

#include <stdexcept>

#include "platform/base64.hpp"
#include "tests/support/backend/device_key.hpp"
#include "tests/support/backend/request_rules.hpp"
#include "tests/support/backend/backend_replies.hpp"

namespace zyl::test::backend {

using namespace std::chrono_literals;

namespace {

// Requests a device makes before it holds a bearer token.
bool unauthenticated(const std::string& method, const std::string& path) {
  // Method and path must both match: a GET on one of these paths falls through to the token check
  // and gets 401 without a token.
  return method == "POST" && (path == "/v1/auth/challenges" || path == "/v1/auth/token" ||
                              path == "/v1/devices/registration-challenges" || path == "/v1/devices/register");
}

// Gives an empty string for a successful reply, so the request log shows a code only for failures.
std::string error_code(const Reply& reply) {
  if (!reply.body.is_object() || !reply.body.contains("error")) return {};
  return reply.body["error"].value("code", "");
}

}  // namespace

std::vector<std::uint8_t> random_bytes(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  // RAND_bytes returns 1 on success. Any other result throws, since the buffer would otherwise go
  // out as zeros.
  if (RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) throw std::runtime_error("no randomness");
  return bytes;
}

std::string url_token() {
  std::string text = platform::base64Encode(random_bytes(32));
  // 32 bytes make 44 base64 characters, exactly one of them padding: 30 bytes fill 40 characters
  // and the last 2 give three more and one "=". Another byte count would need a different trim.
  text.pop_back();  // "="
  // Swaps the two base64 characters that have a meaning in URLs for the base64url ones.
  for (char& c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
  return text;
}

// The inner double braces matter: {{"code", x}} becomes an object, while {"code", x} would become
// an array of two strings.
Reply failure(int status, std::string code) { return {status, Json{{"error", {{"code", std::move(code)}}}}, 0}; }

Reply success(Json data) { return {200, Json{{"data", std::move(data)}}, 0}; }

// Writes 16 random bytes as lower-case hex, with hyphens before bytes 4, 6, 8 and 10, which gives
// groups of 8, 4, 4, 4 and 12 digits.
std::string random_uuid() {
  const auto bytes = random_bytes(16);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    // High half first: byte 0xA7 becomes "a7".
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 0x0F]);
  }
  return text;
}

// Always writes the fraction form, unlike time(), which follows the form chosen for the current
// answer.
std::string BackendStandIn::time_text(platform::WallTime time) { return write_time(time, TimeForm::fraction); }

// Lifetimes are functions of the current time, so a test can replace them with one that returns
// any moment, even a past one.
BackendStandIn::BackendStandIn(std::string origin)
    : origin_(std::move(origin)),
      challenge_expiry_([](platform::WallTime now) { return now + 60s; }),
      token_expiry_([](platform::WallTime now) { return now + 900s; }) {}

// Replaces the whole entry if the id is already known.
void BackendStandIn::add_device(const DeviceEntry& device) {
  const std::lock_guard guard(mutex_);
  devices_[device.id] = device;
}

std::optional<DeviceEntry> BackendStandIn::device(const std::string& id) const {
  const std::lock_guard guard(mutex_);
  const auto found = devices_.find(id);
  if (found == devices_.end()) return std::nullopt;
  return found->second;
}

// A fault waits for the first request with its method and path and is used once. Several for one
// path are served in the order they were added.
void BackendStandIn::fail_next(Fault fault) {
  const std::lock_guard guard(mutex_);
  faults_.push_back(std::move(fault));
}

// Requests with an old token then get 401 until the device signs a new challenge; devices and open
// challenges are kept.
void BackendStandIn::forget_tokens() {
  const std::lock_guard guard(mutex_);
  tokens_.clear();
}

// Replaces the whole list, including pairings made by redeeming a code.
void BackendStandIn::set_pairings(Json pairings) {
  const std::lock_guard guard(mutex_);
  pairings_ = std::move(pairings);
}

// Kept apart from the intents made through requests, which stay and are listed after these.
void BackendStandIn::set_stream_intents(Json intents) {
  const std::lock_guard guard(mutex_);
  intents_ = std::move(intents);
}

void BackendStandIn::set_access_requests(Json requests) {
  const std::lock_guard guard(mutex_);
  access_requests_ = std::move(requests);
}

// These are added to every device's observation without a pairing or account check, and they
// cannot sign in because devices_ does not hold them.
void BackendStandIn::set_extra_devices(Json devices) {
  const std::lock_guard guard(mutex_);
  extra_devices_ = std::move(devices);
}

void BackendStandIn::list_every_access_request(bool every) {
  const std::lock_guard guard(mutex_);
  every_access_request_ = every;
}

void BackendStandIn::set_time_forms(std::vector<TimeForm> forms) {
  // handle takes the answer count modulo the number of forms, so an empty list would divide by
  // zero.
  if (forms.empty()) throw std::invalid_argument("no time form");
  const std::lock_guard guard(mutex_);
  time_forms_ = std::move(forms);
  // Restarts the cycle, so the next answer uses the first form.
  answers_ = 0;
}

void BackendStandIn::put_access_request(const AccessRequest& request) {
  const std::lock_guard guard(mutex_);
  // Replaces any request with this id, then fills the blanks in the stored one. Putting it again
  // with blank tokens therefore yields new tokens.
  AccessRequest& stored = access_[request.id] = request;
  if (stored.room_id.empty()) stored.room_id = url_token();
  if (stored.host_token.empty()) stored.host_token = signaling_token_text();
  if (stored.player_token.empty()) stored.player_token = signaling_token_text();
}

void BackendStandIn::remove_access_request(const std::string& id) {
  const std::lock_guard guard(mutex_);
  access_.erase(id);
}

std::optional<AccessRequest> BackendStandIn::access_request(const std::string& id) const {
  const std::lock_guard guard(mutex_);
  const auto found = access_.find(id);
  if (found == access_.end()) return std::nullopt;
  AccessRequest request = found->second;
  // The copy carries the effective state, so a test sees "expired" as an observer would; the
  // stored request is not changed.
  request.state = state_of(request);
  return request;
}

void BackendStandIn::set_created_state(std::string state) {
  const std::lock_guard guard(mutex_);
  created_state_ = std::move(state);
}

void BackendStandIn::bend_grant(std::function<void(GrantDocuments&)> bend) {
  const std::lock_guard guard(mutex_);
  bend_grant_ = std::move(bend);
}

// The flag changes under the lock, so a waiting observation cannot miss it between its test and
// its sleep. Notifying after the unlock lets a woken thread take the mutex at once.
void BackendStandIn::hold_observation(bool held) {
  {
    const std::lock_guard guard(mutex_);
    observation_held_ = held;
  }
  observation_released_.notify_all();
}

// Applies to both the registration and the sign-in challenge.
void BackendStandIn::bend_challenge(std::function<std::string(std::string)> bend) {
  const std::lock_guard guard(mutex_);
  bend_ = std::move(bend);
}

// Stays in force until it is set again, unlike the queued faults of fail_next.
void BackendStandIn::set_register_fault(RegisterFault fault) {
  const std::lock_guard guard(mutex_);
  register_fault_ = fault;
}

void BackendStandIn::set_challenge_expiry(std::function<platform::WallTime(platform::WallTime)> expiry) {
  const std::lock_guard guard(mutex_);
  challenge_expiry_ = std::move(expiry);
}

// Affects tokens issued from now on; those already issued keep their expiry.
void BackendStandIn::set_token_expiry(std::function<platform::WallTime(platform::WallTime)> expiry) {
  const std::lock_guard guard(mutex_);
  token_expiry_ = std::move(expiry);
}

std::vector<Request> BackendStandIn::requests() const {
  const std::lock_guard guard(mutex_);
  return requests_;
}

// Matches the path exactly, whatever the method, and includes requests that were answered with a
// fault.
std::size_t BackendStandIn::count(std::string_view path) const {
  const std::lock_guard guard(mutex_);
  std::size_t total = 0;
  for (const auto& request : requests_) total += request.path == path ? 1 : 0;
  return total;
}

int BackendStandIn::verified_signatures() const {
  const std::lock_guard guard(mutex_);
  return verified_;
}

// Locks twice: once to log the request and pick its fault, and again to answer it. Between the two
// the fault may sleep or wait, and requests from other threads can go ahead.
Reply BackendStandIn::handle(std::string_view method, std::string_view path, std::string_view bearer,
                             const Json& body) {
  std::optional<Fault> fault;
  std::size_t index = 0;
  {
    const std::lock_guard guard(mutex_);
    // An index rather than a reference: while this request waits, others may append to the log and
    // move its elements.
    index = requests_.size();
    requests_.push_back({std::string(method), std::string(path), std::string(bearer), body});
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
      if (it->method == method && it->path == path) {
        // Moved out before the erase, so it outlives the queue entry and can be used without the
        // lock.
        fault = std::move(*it);
        faults_.erase(it);
        break;
      }
    }
  }
  // Completes the log entry with the outcome. It writes to requests_, so the lock must be held at
  // each call.
  const auto answered = [this, index](Reply reply) {
    requests_[index].status = reply.status;
    requests_[index].code = error_code(reply);
    return reply;
  };
  if (fault && fault->delay > platform::Nanoseconds::zero()) platform::sleepFor(fault->delay);
  if (fault && fault->release.valid()) fault->release.wait();
  // A status of 0 means no forced error: the fault only delays the request or replaces its data. A
  // forced error skips answer, so the request has no effect on devices, tokens or pairings.
  if (fault && fault->status != 0) {
    Reply reply = failure(fault->status, fault->code);
    reply.retry_after = fault->retry_after;
    const std::lock_guard guard(mutex_);
    return answered(std::move(reply));
  }
  std::unique_lock guard(mutex_);
  // The wait gives up the lock while it sleeps, so other requests still run. A held observation
  // therefore reports the state at its release, not at its arrival.
  if (method == "GET" && path == "/v1/observe")
    observation_released_.wait(guard, [this] { return !observation_held_; });
  // Must come before answer, whose times are written in this form. With two forms, successive
  // answers use the first, the second and the first again.
  answer_form_ = time_forms_[answers_++ % time_forms_.size()];
  Reply reply = answer(std::string(method), std::string(path), std::string(bearer), body);
  // Only the reply is replaced: the request has already taken effect, and an error reply goes out
  // as it is.
  if (fault && fault->data && reply.status == 200) reply.body["data"] = *fault->data;
  return answered(std::move(reply));
}

// The only way to own_device is through a live token, so the handlers there can take the device's
// identity as proven.
Reply BackendStandIn::answer(const std::string& method, const std::string& path, const std::string& bearer,
                             const Json& body) {
  if (unauthenticated(method, path)) {
    // These prove who the device is; a token sent along proves nothing.
    if (!bearer.empty()) return failure(400, "UNEXPECTED_AUTHORIZATION");
    if (path == "/v1/auth/challenges") return challenge(body);
    if (path == "/v1/auth/token") return token(body);
    if (path == "/v1/devices/registration-challenges") return registration_challenge(body);
    return enrol(body);
  }
  const auto device_id = bearer_device(bearer);
  if (!device_id) return failure(401, "UNAUTHORIZED");
  // Passes the stored entry by reference, so what own_device sets on it lasts beyond this request.
  return own_device(devices_.at(*device_id), method, path, body);
}

// Paths with an id are matched by a prefix that ends in "/", so they never catch the plain path.
// The handlers cut that prefix off without checking it again.
Reply BackendStandIn::own_device(DeviceEntry& me, const std::string& method, const std::string& path,
                                 const Json& body) {
  if (method == "PUT" && path == "/v1/devices/me/internet-availability") {
    if (!exact_members(body, {"enabled"}) || !body["enabled"].is_boolean()) return failure(400, "INVALID_REQUEST");
    me.internet_enabled = body["enabled"].get<bool>();
    return success({{"device_id", me.id}, {"internet_enabled", me.internet_enabled}, {"host_session_grant", false}});
  }
  if (method == "POST" && path == "/v1/devices/me/heartbeat") {
    if (body != Json::object()) return failure(400, "INVALID_REQUEST");
    me.online = true;
    return success({{"device_id", me.id},
                    {"ttl_seconds", 45},
                    {"host_session_grant", false},
                    {"last_seen", time(platform::wallNow())}});
  }
  if (method == "GET" && path == "/v1/observe") return observe(me);
  if (method == "PUT" && path == "/v1/devices/me/internet-capabilities") return capabilities(me, body);
  if (method == "POST" && path == "/v1/access-requests") return create_access(me, body);
  if (method == "POST" && path.starts_with("/v1/access-requests/")) return access_action(me, path, body);
  if (method == "POST" && path == "/v1/pairing/invitations") return create_invitation(me, body);
  if (method == "POST" && path == "/v1/pairing/requests") return redeem_code(me, body);
  if (method == "DELETE" && path.starts_with("/v1/pairing/requests/")) return withdraw_request(path, body);
  if ((method == "PUT" || method == "DELETE") && path.starts_with("/v1/pairings/"))
    return pairing_action(me, method, path, body);
  if (method == "POST" && path == "/v1/stream-intents") return create_intent(me, body);
  if (method == "POST" && path.starts_with("/v1/stream-intents/")) return intent_action(me, path, body);
  return failure(404, "NOT_FOUND");
}

// Names the device and its fingerprint inside the signed text and keeps that text under the
// challenge id for token() to verify.
Reply BackendStandIn::challenge(const Json& body) {
  if (!exact_members(body, {"device_id"}) || !body["device_id"].is_string()) return failure(400, "INVALID_REQUEST");
  const auto device = devices_.find(body["device_id"].get<std::string>());
  if (device == devices_.end()) return failure(404, "DEVICE_NOT_FOUND");
  const std::string id = random_uuid();
  std::string text = "ZYL Stream backend device-auth v1\n" + origin_ + "\n" + id + "\n" + url_token() + "\n" +
                     device->first + "\n" + device->second.fingerprint;
  if (bend_) text = bend_(std::move(text));
  const platform::WallTime expires = challenge_expiry_(platform::wallNow());
  // Stored after bending, so the message sent and the text verified are the same.
  challenges_[id] = {device->first, text, expires};
  return success({{"challenge_id", id}, {"message", platform::base64Encode(text)}, {"expires_at", time(expires)}});
}

// Trades a signed challenge for a bearer token. The device comes from the stored challenge, so the
// client cannot name another one at this step.
Reply BackendStandIn::token(const Json& body) {
  if (!exact_members(body, {"challenge_id", "signature"}) || !body["challenge_id"].is_string() ||
      !body["signature"].is_string())
    return failure(400, "INVALID_REQUEST");
  const auto found = challenges_.find(body["challenge_id"].get<std::string>());
  if (found == challenges_.end()) return failure(401, "CHALLENGE_UNKNOWN");
  // Copied before the erase, which comes ahead of the expiry and signature checks: a failed
  // attempt uses the challenge up, but a malformed body does not.
  const Challenge challenge = found->second;
  challenges_.erase(found);  // one use only
  if (platform::wallNow() >= challenge.expires_at) return failure(401, "CHALLENGE_EXPIRED");
  const DeviceEntry& device = devices_.at(challenge.device_id);
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(challenge.text.data()), challenge.text.size());
  if (!verify_signature(device.public_key, bytes, body["signature"].get<std::string>()))
    return failure(401, "SIGNATURE_INVALID");
  ++verified_;
  const std::string access = url_token();
  const platform::WallTime expires = token_expiry_(platform::wallNow());
  tokens_[access] = {device.id, expires};
  return success({{"device", device_json(device)},
                  {"access_token", access},
                  {"token_type", "Bearer"},
                  {"expires_at", time(expires)}});
}

// An empty, unknown or expired token gives the same result, and so the same 401. A token is
// refused from the very moment of its expiry.
std::optional<std::string> BackendStandIn::bearer_device(const std::string& bearer) const {
  const auto found = tokens_.find(bearer);
  if (bearer.empty() || found == tokens_.end() || platform::wallNow() >= found->second.expires_at) return std::nullopt;
  return found->second.device_id;
}

Json BackendStandIn::device_json(const DeviceEntry& device) const {
  Json json{{"id", device.id},
            {"label", device.label},
            {"platform", device.platform},
            {"kind", device.kind},
            {"fingerprint", device.fingerprint},
            {"online", device.online},
            {"internet_enabled", device.internet_enabled},
            {"internet_allowed", device.internet_allowed}};
  // Left out rather than sent as null when the device has reported none.
  if (!device.native_capabilities.is_null()) json["native_capabilities"] = device.native_capabilities;
  return json;
}

// A device sees itself, the devices of its account, and those it shares an unrevoked pairing with,
// in either direction. Two empty accounts do not count as the same one.
bool BackendStandIn::listed_to(const DeviceEntry& me, const DeviceEntry& device) const {
  if (device.id == me.id || (!me.account.empty() && device.account == me.account)) return true;
  for (const Json& pairing : pairings_) {
    // Here an entry without revoked_at counts as live, whereas create_intent and pairing_action
    // require an explicit null.
    if (!pairing.is_object() || (pairing.contains("revoked_at") && !pairing["revoked_at"].is_null())) continue;
    const Json requester = pairing.value("requester_id", Json());
    const Json target = pairing.value("target_id", Json());
    if ((requester == Json(me.id) && target == Json(device.id)) ||
        (target == Json(me.id) && requester == Json(device.id)))
      return true;
  }
  return false;
}

// Derives expiry when asked instead of storing it. Only a pending or approved request can expire;
// any other state is returned unchanged, however late it is.
std::string BackendStandIn::state_of(const AccessRequest& request) const {
  const bool live = request.state == "pending" || request.state == "approved";
  return live && platform::wallNow() >= request.expires_at ? "expired" : request.state;
}

std::string BackendStandIn::time(platform::WallTime at) const { return write_time(at, answer_form_); }

// Joins the lists set by a test with the state built up by requests. Devices and created intents
// are filtered for this observer, while pairings go out whole, revoked ones included.
Reply BackendStandIn::observe(const DeviceEntry& me) const {
  Json devices = Json::array();
  for (const auto& [id, device] : devices_)
    if (listed_to(me, device)) devices.push_back(device_json(device));
  for (const Json& extra : extra_devices_) devices.push_back(extra);
  Json requests = access_requests_;
  for (const auto& [id, request] : access_) {
    // Normally only the two parties see a request; list_every_access_request lifts that limit.
    if (!every_access_request_ && me.id != request.requester_id && me.id != request.target_id) continue;
    Json entry{{"request_id", request.id},
               {"state", state_of(request)},
               {"requester_id", request.requester_id},
               {"target_id", request.target_id},
               {"expires_at", time(request.expires_at)},
               {"transport_engine", request.transport_engine}};
    // The member is absent, not null, for a request without a binding.
    if (request.session_binding) entry["session_binding"] = *request.session_binding;
    requests.push_back(std::move(entry));
  }
  return success({{"devices", std::move(devices)},
                  {"pairings", pairings_},
                  {"stream_intents", observed_intents(me)},
                  {"access_requests", std::move(requests)}});
}

}  // namespace zyl::test::backend
