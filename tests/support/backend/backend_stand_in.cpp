#include "tests/support/backend/backend_stand_in.hpp"

#include <openssl/rand.h>

#include <cctype>
#include <cstdio>
#include <ctime>
#include <set>
#include <stdexcept>

#include "platform/base64.hpp"
#include "tests/support/backend/device_key.hpp"

namespace zyl::test::backend {

using namespace std::chrono_literals;

namespace {

std::vector<std::uint8_t> randomBytes(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  if (RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) throw std::runtime_error("no randomness");
  return bytes;
}

// 43 characters of base64url: 32 random bytes.
std::string urlToken() {
  std::string text = platform::base64Encode(randomBytes(32));
  text.pop_back();  // "="
  for (char& c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
  return text;
}

Reply failure(int status, std::string code) { return {status, Json{{"error", {{"code", std::move(code)}}}}, 0}; }

Reply success(Json data) { return {200, Json{{"data", std::move(data)}}, 0}; }

}  // namespace

std::string random_uuid() {
  const auto bytes = randomBytes(16);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 0x0F]);
  }
  return text;
}

std::string BackendStandIn::time_text(platform::WallTime time) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(time);
  const std::time_t whole = seconds.time_since_epoch().count();
  std::tm calendar{};
  gmtime_r(&whole, &calendar);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06lldZ", calendar.tm_year + 1900,
                calendar.tm_mon + 1, calendar.tm_mday, calendar.tm_hour, calendar.tm_min, calendar.tm_sec,
                static_cast<long long>((time - seconds).count()));
  return text;
}

BackendStandIn::BackendStandIn(std::string origin)
    : origin_(std::move(origin)),
      challenge_expiry_([](platform::WallTime now) { return now + 60s; }),
      token_expiry_([](platform::WallTime now) { return now + 900s; }) {}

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

void BackendStandIn::fail_next(Fault fault) {
  const std::lock_guard guard(mutex_);
  faults_.push_back(std::move(fault));
}

void BackendStandIn::set_pairings(Json pairings) {
  const std::lock_guard guard(mutex_);
  pairings_ = std::move(pairings);
}

void BackendStandIn::set_stream_intents(Json intents) {
  const std::lock_guard guard(mutex_);
  intents_ = std::move(intents);
}

void BackendStandIn::set_access_requests(Json requests) {
  const std::lock_guard guard(mutex_);
  access_requests_ = std::move(requests);
}

void BackendStandIn::set_extra_devices(Json devices) {
  const std::lock_guard guard(mutex_);
  extra_devices_ = std::move(devices);
}

void BackendStandIn::put_access_request(const AccessRequest& request) {
  const std::lock_guard guard(mutex_);
  access_[request.id] = request;
}

void BackendStandIn::remove_access_request(const std::string& id) {
  const std::lock_guard guard(mutex_);
  access_.erase(id);
}

std::optional<AccessRequest> BackendStandIn::access_request(const std::string& id) const {
  const std::lock_guard guard(mutex_);
  const auto found = access_.find(id);
  if (found == access_.end()) return std::nullopt;
  return found->second;
}

void BackendStandIn::set_created_state(std::string state) {
  const std::lock_guard guard(mutex_);
  created_state_ = std::move(state);
}

void BackendStandIn::bend_grant(std::function<void(GrantDocuments&)> bend) {
  const std::lock_guard guard(mutex_);
  bend_grant_ = std::move(bend);
}

void BackendStandIn::hold_observation(bool held) {
  {
    const std::lock_guard guard(mutex_);
    observation_held_ = held;
  }
  observation_released_.notify_all();
}

void BackendStandIn::bend_challenge(std::function<std::string(std::string)> bend) {
  const std::lock_guard guard(mutex_);
  bend_ = std::move(bend);
}

void BackendStandIn::set_register_fault(RegisterFault fault) {
  const std::lock_guard guard(mutex_);
  register_fault_ = fault;
}

void BackendStandIn::set_challenge_expiry(std::function<platform::WallTime(platform::WallTime)> expiry) {
  const std::lock_guard guard(mutex_);
  challenge_expiry_ = std::move(expiry);
}

void BackendStandIn::set_token_expiry(std::function<platform::WallTime(platform::WallTime)> expiry) {
  const std::lock_guard guard(mutex_);
  token_expiry_ = std::move(expiry);
}

std::vector<Request> BackendStandIn::requests() const {
  const std::lock_guard guard(mutex_);
  return requests_;
}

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

Reply BackendStandIn::handle(std::string_view method, std::string_view path, std::string_view bearer,
                             const Json& body) {
  std::optional<Fault> fault;
  {
    const std::lock_guard guard(mutex_);
    requests_.push_back({std::string(method), std::string(path), std::string(bearer), body});
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
      if (it->method == method && it->path == path) {
        fault = std::move(*it);
        faults_.erase(it);
        break;
      }
    }
  }
  if (fault && fault->delay > platform::Nanoseconds::zero()) platform::sleepFor(fault->delay);
  if (fault && fault->release.valid()) fault->release.wait();
  if (fault && fault->status != 0) {
    Reply reply = failure(fault->status, fault->code);
    reply.retry_after = fault->retry_after;
    return reply;
  }
  std::unique_lock guard(mutex_);
  if (method == "GET" && path == "/v1/observe")
    observation_released_.wait(guard, [this] { return !observation_held_; });
  Reply reply = answer(std::string(method), std::string(path), std::string(bearer), body);
  if (fault && fault->data && reply.status == 200) reply.body["data"] = *fault->data;
  return reply;
}

Reply BackendStandIn::answer(const std::string& method, const std::string& path, const std::string& bearer,
                             const Json& body) {
  if (method == "POST" && path == "/v1/auth/challenges") return challenge(body);
  if (method == "POST" && path == "/v1/auth/token") return token(body);
  if (method == "POST" && path == "/v1/devices/registration-challenges") return registration_challenge(body);
  if (method == "POST" && path == "/v1/devices/register") return enrol(body);
  const auto device_id = bearer_device(bearer);
  if (!device_id) return failure(401, "UNAUTHORIZED");
  DeviceEntry& me = devices_.at(*device_id);
  if (method == "PUT" && path == "/v1/devices/me/internet-availability") {
    if (!body.is_object() || !body.contains("enabled") || !body["enabled"].is_boolean())
      return failure(400, "INVALID_REQUEST");
    me.internet_enabled = body["enabled"].get<bool>();
    return success({{"device_id", me.id}, {"internet_enabled", me.internet_enabled}, {"host_session_grant", false}});
  }
  if (method == "POST" && path == "/v1/devices/me/heartbeat") {
    me.online = true;
    return success({{"device_id", me.id},
                    {"ttl_seconds", 45},
                    {"host_session_grant", false},
                    {"last_seen", time_text(platform::wallNow())}});
  }
  if (method == "GET" && path == "/v1/observe") return observe();
  if (method == "PUT" && path == "/v1/devices/me/internet-capabilities") return capabilities(me, body);
  if (method == "POST" && path == "/v1/access-requests") return create_access(me, body);
  if (method == "POST" && path.starts_with("/v1/access-requests/")) return access_action(me, path, body);
  return failure(404, "NOT_FOUND");
}

Reply BackendStandIn::challenge(const Json& body) {
  if (!body.is_object() || !body.contains("device_id") || !body["device_id"].is_string())
    return failure(400, "INVALID_REQUEST");
  const auto device = devices_.find(body["device_id"].get<std::string>());
  if (device == devices_.end()) return failure(404, "DEVICE_NOT_FOUND");
  const std::string id = random_uuid();
  std::string text = "ZYL Stream backend device-auth v1\n" + origin_ + "\n" + id + "\n" + urlToken() + "\n" +
                     device->first + "\n" + device->second.fingerprint;
  if (bend_) text = bend_(std::move(text));
  const platform::WallTime expires = challenge_expiry_(platform::wallNow());
  challenges_[id] = {device->first, text, expires};
  return success({{"challenge_id", id}, {"message", platform::base64Encode(text)}, {"expires_at", time_text(expires)}});
}

Reply BackendStandIn::token(const Json& body) {
  if (!body.is_object() || !body.contains("challenge_id") || !body["challenge_id"].is_string() ||
      !body.contains("signature") || !body["signature"].is_string())
    return failure(400, "INVALID_REQUEST");
  const auto found = challenges_.find(body["challenge_id"].get<std::string>());
  if (found == challenges_.end()) return failure(401, "CHALLENGE_UNKNOWN");
  const Challenge challenge = found->second;
  challenges_.erase(found);  // one use only
  if (platform::wallNow() >= challenge.expires_at) return failure(401, "CHALLENGE_EXPIRED");
  const DeviceEntry& device = devices_.at(challenge.device_id);
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(challenge.text.data()), challenge.text.size());
  if (!verify_signature(device.public_key, bytes, body["signature"].get<std::string>()))
    return failure(401, "SIGNATURE_INVALID");
  ++verified_;
  const std::string access = urlToken();
  const platform::WallTime expires = token_expiry_(platform::wallNow());
  tokens_[access] = {device.id, expires};
  return success({{"device", device_json(device)},
                  {"access_token", access},
                  {"token_type", "Bearer"},
                  {"expires_at", time_text(expires)}});
}

Reply BackendStandIn::registration_challenge(const Json& body) {
  const auto text_member = [](const Json& object, const char* key) {
    return object.is_object() && object.contains(key) && object[key].is_string() &&
           !object[key].get_ref<const std::string&>().empty();
  };
  if (!text_member(body, "label") || !text_member(body, "platform") || !body.contains("roles") ||
      !body["roles"].is_array() || body["roles"].empty() || body["roles"].size() > 2)
    return failure(400, "INVALID_REQUEST");
  std::map<std::string, std::string> lines;  // by role, so the host's comes first
  for (const Json& role : body["roles"]) {
    if (!text_member(role, "role") || !text_member(role, "native_id") || !text_member(role, "public_key"))
      return failure(400, "INVALID_REQUEST");
    const std::string name = role["role"].get<std::string>();
    const std::string digest = key_fingerprint(role["public_key"].get<std::string>());
    if ((name != "host" && name != "player") || digest.empty() || lines.count(name) != 0)
      return failure(400, "INVALID_REQUEST");
    lines[name] = name + "\t" + role["native_id"].get<std::string>() + "\t" + digest;
  }
  const std::string id = random_uuid();
  const std::string nonce = urlToken();
  std::string text = "ZYL Stream device-registration v1\n" + origin_ + "\n" + id + "\n" + nonce + "\n" +
                     body["platform"].get<std::string>() + "\n" +
                     platform::base64Encode(body["label"].get<std::string>());
  for (const auto& [name, line] : lines) text += "\n" + line;
  if (bend_) text = bend_(std::move(text));
  const platform::WallTime expires = challenge_expiry_(platform::wallNow());
  enrolments_[id] = {text, body["label"].get<std::string>(), body["platform"].get<std::string>(), body["roles"],
                     expires};
  return success({{"challenge_id", id},
                  {"nonce", nonce},
                  {"message", platform::base64Encode(text)},
                  {"expires_at", time_text(expires)}});
}

Reply BackendStandIn::enrol(const Json& body) {
  if (!body.is_object() || !body.contains("challenge_id") || !body["challenge_id"].is_string() ||
      !body.contains("signatures") || !body["signatures"].is_object())
    return failure(400, "INVALID_REQUEST");
  const auto found = enrolments_.find(body["challenge_id"].get<std::string>());
  if (found == enrolments_.end()) return failure(401, "CHALLENGE_UNKNOWN");
  const Enrolment enrolment = found->second;
  enrolments_.erase(found);  // one use only
  if (platform::wallNow() >= enrolment.expires_at) return failure(401, "CHALLENGE_EXPIRED");
  const Json& signatures = body["signatures"];
  if (signatures.size() != enrolment.roles.size()) return failure(400, "INVALID_REQUEST");
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(enrolment.text.data()), enrolment.text.size());
  for (const Json& role : enrolment.roles) {
    const std::string name = role["role"].get<std::string>();
    if (!signatures.contains(name) || !signatures[name].is_string() ||
        !verify_signature(role["public_key"].get<std::string>(), bytes, signatures[name].get<std::string>()))
      return failure(401, "SIGNATURE_INVALID");
    ++verified_;
  }
  Json devices = Json::array();
  for (const Json& role : enrolment.roles) {
    DeviceEntry entry;
    entry.id = random_uuid();
    // Registering a key again names the device it registered before.
    for (const auto& [id, known] : devices_)
      if (known.public_key == role["public_key"] && known.kind == role["role"]) entry = known;
    entry.label = enrolment.label;
    entry.platform = enrolment.platform;
    entry.kind = role["role"].get<std::string>();
    entry.public_key = role["public_key"].get<std::string>();
    entry.fingerprint = key_fingerprint(entry.public_key);
    devices_[entry.id] = entry;
    devices.push_back(device_json(entry));
  }
  bool grant = false;
  switch (register_fault_) {
    case RegisterFault::none:
      break;
    case RegisterFault::extra_device: {
      Json extra = devices[0];
      extra["id"] = random_uuid();
      extra["kind"] = "both";
      devices.push_back(std::move(extra));
      break;
    }
    case RegisterFault::two_of_a_kind:
      devices.back()["kind"] = devices[0]["kind"];
      break;
    case RegisterFault::upper_case_id: {
      std::string id = devices[0]["id"].get<std::string>();
      for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      devices[0]["id"] = id;
      break;
    }
    case RegisterFault::session_grant:
      grant = true;
      break;
  }
  return success({{"host_session_grant", grant}, {"devices", std::move(devices)}});
}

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
  if (!device.native_capabilities.is_null()) json["native_capabilities"] = device.native_capabilities;
  return json;
}

Reply BackendStandIn::capabilities(DeviceEntry& me, const Json& body) {
  static const std::set<std::string> kMembers{"transport_version", "native_role", "native_id", "transport_engines",
                                              "host_initiated_requests"};
  if (!body.is_object() || body.size() != kMembers.size()) return failure(400, "INVALID_REQUEST");
  for (const auto& [key, value] : body.items())
    if (kMembers.count(key) == 0) return failure(400, "INVALID_REQUEST");
  me.native_capabilities = body;
  return success({{"device_id", me.id}, {"host_session_grant", false}, {"native_capabilities", body}});
}

Reply BackendStandIn::create_access(const DeviceEntry& me, const Json& body) {
  const auto text = [&body](const char* key) { return body.contains(key) && body[key].is_string(); };
  if (!body.is_object() || !text("pairing_id") || !text("transport_engine") || !body.contains("scopes") ||
      !body["scopes"].is_array() || (body.contains("stream_intent_id") && !text("stream_intent_id")))
    return failure(400, "INVALID_REQUEST");
  const Json* pairing = nullptr;
  for (const Json& entry : pairings_)
    if (entry.is_object() && entry.value("id", Json()) == body["pairing_id"] &&
        entry.value("requester_id", Json()) == Json(me.id) && entry.value("revoked_at", Json(false)).is_null())
      pairing = &entry;
  if (pairing == nullptr || pairing->value("internet_enabled", Json()) != Json(true))
    return failure(404, "PAIRING_NOT_FOUND");
  AccessRequest request;
  request.id = random_uuid();
  request.requester_id = me.id;
  request.target_id = pairing->value("target_id", "");
  request.state = created_state_;
  request.expires_at = platform::wallNow() + 60s;
  request.transport_engine = body["transport_engine"].get<std::string>();
  request.pairing_id = body["pairing_id"].get<std::string>();
  request.generation = pairing->value("generation", 0);
  request.input_devices = pairing->value("input_devices", 0);
  request.scopes = body["scopes"];
  request.stream_intent_id = body.value("stream_intent_id", "");
  access_[request.id] = request;
  return success({{"request_id", request.id},
                  {"state", request.state},
                  {"host_session_grant", false},
                  {"expires_at", time_text(request.expires_at)}});
}

Reply BackendStandIn::access_action(const DeviceEntry& me, const std::string& path, const Json& body) {
  constexpr std::string_view kPrefix = "/v1/access-requests/";
  const std::string rest = path.substr(kPrefix.size());
  const auto slash = rest.find('/');
  if (slash == std::string::npos) return failure(404, "NOT_FOUND");
  const auto found = access_.find(rest.substr(0, slash));
  if (found == access_.end()) return failure(404, "ACCESS_REQUEST_NOT_FOUND");
  AccessRequest& request = found->second;
  if (me.id != request.requester_id && me.id != request.target_id) return failure(403, "FORBIDDEN");
  const std::string action = rest.substr(slash + 1);
  if (action == "end") {
    request.state = "ended";
    return success({{"state", "ended"}});
  }
  if (action == "grant" || action == "decline") {
    if (me.id != request.target_id) return failure(403, "FORBIDDEN");
    if (request.state != "pending") return failure(409, "ACCESS_REQUEST_NOT_PENDING");
    if (action == "decline") {
      request.state = "denied";
      return success({{"state", "denied"}, {"host_session_grant", false}});
    }
    if (!body.is_object() || body.value("access_request_id", Json()) != Json(request.id))
      return failure(400, "INVALID_REQUEST");
    const Json descriptor = GrantDocuments::descriptor(body);
    request.state = "approved";
    request.session_binding = descriptor;
    return success({{"phase", "active"},
                    {"host_session_grant", false},
                    {"binding", descriptor["binding"]},
                    {"binding_digest", descriptor["binding_digest"]}});
  }
  if (action != "signaling-token") return failure(404, "NOT_FOUND");

  const auto side = [this](const std::string& id) {
    const DeviceEntry& device = devices_.at(id);
    const Json& native = device.native_capabilities;
    return GrantDocuments::Side{device.id, native.is_object() ? native.value("native_id", "") : "",
                                device.fingerprint, device.platform};
  };
  if (devices_.count(request.requester_id) == 0 || devices_.count(request.target_id) == 0)
    return failure(409, "DEVICE_NOT_READY");
  GrantDocuments documents(platform::wallNow());
  documents.access_request_id = request.id;
  documents.host = side(request.target_id);
  documents.player = side(request.requester_id);
  if (!request.pairing_id.empty()) {
    documents.pairing_id = request.pairing_id;
    documents.generation = request.generation;
    documents.input_devices = request.input_devices;
    documents.requested_scopes = request.scopes;
  }
  if (bend_grant_) bend_grant_(documents);
  return success(documents.grant(me.id == request.target_id ? internet::Role::host : internet::Role::player));
}

Reply BackendStandIn::observe() const {
  Json devices = Json::array();
  for (const auto& [id, device] : devices_) devices.push_back(device_json(device));
  for (const Json& extra : extra_devices_) devices.push_back(extra);
  Json requests = access_requests_;
  for (const auto& [id, request] : access_) {
    Json entry{{"request_id", request.id},
               {"state", request.state},
               {"requester_id", request.requester_id},
               {"target_id", request.target_id},
               {"expires_at", time_text(request.expires_at)},
               {"transport_engine", request.transport_engine}};
    if (request.session_binding) entry["session_binding"] = *request.session_binding;
    requests.push_back(std::move(entry));
  }
  return success({{"devices", std::move(devices)},
                  {"pairings", pairings_},
                  {"stream_intents", intents_},
                  {"access_requests", std::move(requests)}});
}

}  // namespace zyl::test::backend
