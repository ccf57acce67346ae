/*
 * Keeps one device's saved state and access token and speaks to the backend for it. Signing in
 * checks a challenge, signs it and trades the signature for a short-lived token, which api() sends
 * as the bearer and drops on a 401 or 403. A run then sends a changed availability, a due
 * heartbeat and the observation, in that order, and gathers the result in a snapshot. Nothing here
 * locks, so calls must stay on one thread. Authentication errors put the device's standing in
 * doubt; plain ones are failures of the moment.
 */
#include "smart-bridge/account/backend_session.hpp"

#include <algorithm>
#include <chrono>
#include <set>
#include <span>
#include <utility>

#include "platform/secret_wipe.hpp"
#include "smart-bridge/account/device_state_file.hpp"
#include "smart-bridge/contract/origins.hpp"
#include "smart-bridge/records/base64_text.hpp"
#include "smart-bridge/records/device.hpp"
#include "smart-bridge/records/stream_intent.hpp"
#include "smart-bridge/records/timestamp.hpp"
#include "smart-bridge/records/validators.hpp"

namespace zyl::internet {

using platform::Json;
using std::chrono::microseconds;
using std::chrono::seconds;

namespace {

constexpr std::string_view kChallengeHeader = "ZYL Stream backend device-auth v1";
constexpr microseconds kChallengeHorizon{62'000'000};
constexpr microseconds kTokenHorizon{902'000'000};
// The longest a token is reused, even when the backend grants it up to the 902 s that
// kTokenHorizon accepts.
constexpr seconds kTokenReuse{900};
constexpr seconds kHeartbeatPeriod{15};
constexpr std::size_t kObservedDevices = 256;
constexpr std::size_t kObservedPairings = 256;
constexpr std::size_t kObservedIntents = 100;
constexpr std::size_t kObservedAccessRequests = 100;

Error plain() { return Error(false); }
Error authentication() { return Error(true); }

bool codeCharacter(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

bool urlCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// 43 characters of the base64url alphabet: nonces and access tokens.
bool urlToken(std::string_view text) {
  return text.size() == 43 && std::all_of(text.begin(), text.end(), urlCharacter);
}

// A backend time strictly after now and at most `horizon` ahead of it.
bool within(platform::WallTime expires, platform::WallTime now, microseconds horizon) {
  return expires > now && expires - now <= horizon;
}

// Keeps empty pieces, so a trailing newline yields one more, empty line and changes the count. The
// views point into `text`, which must outlive them.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> result;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    result.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return result;
    start = end + 1;
  }
}

}  // namespace

// Tolerates a body of any shape: the code is taken only when it is a string of at most 64
// capitals, digits and underscores, and is otherwise left empty, so free text from a server does
// not travel in the error.
Error response_error(const Response& response) {
  std::string code;
  const Json& body = response.body;
  if (body.is_object() && body.contains("error") && body["error"].is_object() && body["error"].contains("code") &&
      body["error"]["code"].is_string()) {
    const auto& text = body["error"]["code"].get_ref<const std::string&>();
    if (text.size() <= 64 && std::all_of(text.begin(), text.end(), codeCharacter)) code = text;
  }
  const bool denied = response.status == 401 || response.status == 403;
  return Error(denied, response.status, response.retry_after, std::move(code));
}

Session::Session(Role role, std::string platform, std::filesystem::path state_path, HttpFunction http,
                 IdentityFunction identity)
    : role_(role),
      platform_(std::move(platform)),
      state_path_(std::move(state_path)),
      http_(std::move(http)),
      identity_function_(std::move(identity)) {
  load_state();
}

Session::~Session() {
  platform::wipeSecret(std::span(reinterpret_cast<std::uint8_t*>(access_token_.data()), access_token_.size()));
}

// A failed load is remembered, not thrown, so the session can still be constructed; run() and
// authenticate() then refuse.
void Session::load_state() {
  try {
    state_ = load_device_state(state_path_, role_);
  } catch (...) {
    // Whatever is wrong with an existing file, this session never signs in with it.
    state_ = nullptr;
    state_broken_ = true;
  }
}

// Only a host with a stored boolean true counts as enabled; a missing member or another type reads
// as off.
bool Session::saved_enabled() const {
  if (role_ != Role::host || !state_.is_object()) return false;
  const auto found = state_.find("host_enabled");
  return found != state_.end() && found->is_boolean() && found->get<bool>();
}

const Identity& Session::identity() {
  // Asked for on first need and then kept. If the function throws, nothing is stored and the next
  // call asks again.
  if (!identity_) identity_ = identity_function_();
  return *identity_;
}

std::string Session::device_id() const { return bounded(state_, "device_id", 160); }

Json Session::api(std::string_view method, std::string_view path, const Json& body, std::stop_token stop,
                  bool with_bearer) {
  if (stop.stop_requested()) throw plain();
  const std::string bearer = with_bearer ? access_token_ : std::string();
  Response response = http_(method, path, bearer, body, stop);
  if (response.status < 200 || response.status > 299) {
    // Cleared so that authenticate() cannot reuse a refused token before its deadline; the next
    // sign-in has to take a new challenge.
    if (response.status == 401 || response.status == 403) access_token_.clear();
    throw response_error(response);
  }
  // A success must carry its answer under "data"; a 2xx reply without it is a plain failure.
  if (!response.body.is_object() || !response.body.contains("data")) throw plain();
  return std::move(response.body["data"]);
}

void Session::authenticate(std::stop_token stop) {
  if (state_broken_ || !state_.is_object()) throw authentication();
  const Identity& me = identity();
  // The saved state must belong to the identity the application reports. This comes before the
  // token shortcut, so a token still in date does not skip it.
  if (bounded(state_, "fingerprint", 64) != me.fingerprint || bounded(state_, "native_id", 128) != me.native_id)
    throw authentication();
  const std::string id = device_id();
  if (!access_token_.empty() && platform::monotonicNow() < token_deadline_) return;

  const Json challenge = api("POST", "/v1/auth/challenges", Json{{"device_id", id}}, stop, false);
  const std::string challenge_id = bounded(challenge, "challenge_id", 160);
  if (!uuid(challenge_id)) throw plain();
  const Bytes received = unbase64(bounded(challenge, "message", 2048));
  const std::string_view text(reinterpret_cast<const char*>(received.data()), received.size());
  const auto parts = lines(text);
  // The fourth line, the nonce, is the one value that cannot be known beforehand, so only its
  // shape is checked.
  if (parts.size() != 6 || !urlToken(parts[3])) throw authentication();
  std::string expected;
  // Rebuilds the whole message from values held here plus that nonce. The device thus signs only a
  // challenge for this origin, this challenge id and itself; an extra space or a changed line
  // makes the texts differ.
  for (const std::string_view line : {kChallengeHeader, origin, std::string_view(challenge_id), parts[3],
                                      std::string_view(id), std::string_view(me.fingerprint)}) {
    if (!expected.empty()) expected.push_back('\n');
    expected.append(line);
  }
  if (text != expected) throw authentication();
  // A challenge that has expired or claims more than 62 s of life is refused before anything is
  // signed.
  if (!within(timestamp(bounded(challenge, "expires_at", 160)), platform::wallNow(), kChallengeHorizon)) throw plain();

  const std::string signature = me.signer(received);
  const Json token =
      api("POST", "/v1/auth/token", Json{{"challenge_id", challenge_id}, {"signature", signature}}, stop, false);
  // The token reply must describe this very device before its token is looked at.
  check_device(token.at("device"), id);
  std::string access = bounded(token, "access_token", 160);
  if (!urlToken(access) || bounded(token, "token_type", 160) != "Bearer") throw plain();
  const platform::WallTime expires = timestamp(bounded(token, "expires_at", 160));
  // The clock is read again, as the signature and the request took time.
  const platform::WallTime now = platform::wallNow();
  if (!within(expires, now, kTokenHorizon)) throw plain();
  // Stored only after every check has passed, so a refused reply cannot leave a half-accepted
  // token behind.
  access_token_ = std::move(access);
  // Turns the wall-clock expiry into a monotonic deadline, which later changes of the system clock
  // do not move. A token with 600 s left is reused for 600 s, one with 901 s left for 900 s.
  token_deadline_ = platform::monotonicNow() + std::min<platform::Nanoseconds>(expires - now, kTokenReuse);
}

// An empty `expected_id` accepts any well-formed id; fingerprint, platform and role must match in
// either case. A record of kind "both" serves a host as well as a player.
void Session::check_device(const Json& record, std::string_view expected_id) {
  const std::string id = bounded(record, "id", 160);
  const std::string kind = bounded(record, "kind", 160);
  if (!uuid(id) || (!expected_id.empty() && id != expected_id)) throw authentication();
  if (bounded(record, "fingerprint", 64) != identity().fingerprint) throw authentication();
  if (bounded(record, "platform", 160) != platform_) throw authentication();
  if (kind != role_name(role_) && kind != "both") throw authentication();
}

void Session::persist() { write_device_state(state_path_, state_); }

bool Session::refused_bearer(const Error& error) { return error.status() == 401 || error.status() == 403; }

// Status and code survive but the authentication mark is dropped, so the client's run reports
// status 4 and stays unbroken instead of halting its runs.
Error Session::after_fresh_sign_in(const Error& error) {
  // The backend took this device's fresh proof and still refuses its token:
  // a fault of the moment, not a revoked device.
  return Error(false, error.status(), error.retry_after(), error.code());
}

Snapshot Session::run(std::optional<bool> availability, bool heartbeat_wanted, bool observe_wanted,
                      std::stop_token stop) {
  if (state_broken_) throw authentication();
  // Having no saved device is not an error: no request is made and a default snapshot comes back.
  if (!state_.is_object()) return Snapshot{};
  return signed_in(stop, [&] { return run_signed_in(availability, heartbeat_wanted, observe_wanted, stop); });
}

Snapshot Session::run_signed_in(std::optional<bool> availability, bool heartbeat_wanted, bool observe_wanted,
                                std::stop_token stop) {
  const std::string id = device_id();

  // Comes before the heartbeat, whose condition for a host reads the value saved here: switching
  // on can bring a heartbeat in this same run, and switching off prevents it.
  if (availability) {
    if (role_ != Role::host) throw authentication();
    const Json data = api("PUT", "/v1/devices/me/internet-availability", Json{{"enabled", *availability}}, stop, true);
    if (data.at("device_id") != Json(id) || data.at("internet_enabled") != Json(*availability) ||
        data.at("host_session_grant") != Json(false))
      throw plain();
    // Saved only once the backend has echoed the device and the value; after a failure the old
    // setting stands.
    state_["host_enabled"] = *availability;
    persist();
  }

  const bool eligible = role_ == Role::host ? saved_enabled() : heartbeat_wanted;
  if (eligible && platform::monotonicNow() >= next_heartbeat_) {
    const Json data = api("POST", "/v1/devices/me/heartbeat", Json::object(), stop, true);
    // The reply must state exactly 45 s, which at one beat per 15 s is three beats per lifetime.
    if (data.at("device_id") != Json(id) || data.at("ttl_seconds") != Json(45) ||
        data.at("host_session_grant") != Json(false))
      throw plain();
    // Called for its check alone; the parsed time is not kept.
    timestamp(bounded(data, "last_seen", 160));
    // Moved on only after a good reply, so a failed heartbeat is due again in the next run.
    next_heartbeat_ = platform::monotonicNow() + kHeartbeatPeriod;
  }

  Snapshot snapshot;
  snapshot.status = 2;
  snapshot.enabled = saved_enabled();
  snapshot.last_good_contact = platform::monotonicNow();
  snapshot.device_id = id;
  snapshot.native_id = identity().native_id;
  snapshot.fingerprint = identity().fingerprint;
  // A host observes even when nobody asked, because the observation also corrects its saved
  // availability.
  if (observe_wanted || role_ == Role::host) observe(snapshot, id, stop);
  return snapshot;
}

void Session::observe(Snapshot& snapshot, const std::string& id, std::stop_token stop) {
  const Json data = api("GET", "/v1/observe", Json::object(), stop, true);
  pilot::keys(data, {"devices", "pairings", "stream_intents", "access_requests"});
  snapshot.pairings = data.at("pairings");
  snapshot.stream_intents = data.at("stream_intents");
  snapshot.access_requests = data.at("access_requests");
  const auto bounded_array = [](const Json& value, std::size_t most) {
    return value.is_array() && value.size() <= most;
  };
  if (!bounded_array(snapshot.pairings, kObservedPairings) ||
      !bounded_array(snapshot.stream_intents, kObservedIntents) ||
      !bounded_array(snapshot.access_requests, kObservedAccessRequests))
    throw plain();
  for (const Json& pairing : snapshot.pairings) {
    if (!pairing.is_object()) throw plain();
    pilot::integer(pairing, "input_devices", 0, 7);
  }
  // Parsed only to refuse a malformed intent; the snapshot keeps the JSON as received.
  for (const Json& intent : snapshot.stream_intents) StreamIntent::parse(intent);
  snapshot.observation_time = platform::monotonicNow();

  const Json& devices = data.at("devices");
  if (!bounded_array(devices, kObservedDevices)) throw plain();
  std::set<std::string> seen;
  bool listed = false;
  for (const Json& entry : devices) {
    Device device = parse_device_record(entry, seen);
    // Other devices go into the snapshot; the account's own entry is checked and left out of the
    // list.
    if (device.id != id) {
      snapshot.devices.push_back(std::move(device));
      continue;
    }
    listed = true;
    check_device(entry, id);
    // The backend's value wins: if the file says on and the entry says off, the file is rewritten
    // and this snapshot shows off.
    if (role_ == Role::host && device.internet_enabled != saved_enabled()) {
      state_["host_enabled"] = device.internet_enabled;
      persist();
      snapshot.enabled = device.internet_enabled;
    }
  }
  // A list without this device, even an empty one, means the backend no longer counts it as part
  // of the account, hence the authentication error.
  if (!listed) throw authentication();
}

}  // namespace zyl::internet
