#pragma once
// An in-process stand-in for the internet backend, written from what the
// engine expects of it: registered devices with P-256 keys, signed challenge
// sign-in with bearer tokens, internet availability, heartbeat and
// observation, access requests with their grants, and scripted faults.
// Tests route an account's http callback to handle(). It is as strict as a
// backend: a request a real one would refuse is answered with the status
// and error word the real one would give, so a client that drifts fails
// its tests. Every request is recorded with its answer. Thread-safe.
#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <condition_variable>

#include "platform/clock.hpp"
#include "platform/json.hpp"
#include "tests/support/backend/backend_time.hpp"
#include "tests/support/backend/grant_documents.hpp"

namespace zyl::test::backend {

using platform::Json;

struct Reply {
  int status = 200;
  Json body;
  int retry_after = 0;
};

struct Request {
  std::string method;
  std::string path;
  std::string bearer;
  Json body;
  // What the stand-in answered: the status, and the error word of a refusal.
  int status = 0;
  std::string code{};
};

struct DeviceEntry {
  std::string id;  // lower-case UUID
  std::string label = "Workstation";
  std::string platform = "linux";
  std::string kind = "host";  // "host", "player" or "both"
  std::string public_key;     // base64 SPKI DER
  std::string fingerprint;
  bool online = true;
  bool internet_enabled = false;
  bool internet_allowed = true;
  // What the device's last capabilities PUT declared; null until then.
  Json native_capabilities;
  // Devices of one account see each other; empty: an account of its own.
  std::string account{};
  // The native id registered for the device's role, which its
  // capabilities must repeat.
  std::string native_id{};
};

// One internet access request from a player (requester) to a host (target).
struct AccessRequest {
  std::string id;  // lower-case UUID
  std::string requester_id;
  std::string target_id;
  std::string state = "pending";
  platform::WallTime expires_at{};
  std::string transport_engine = "libwebrtc";
  std::optional<Json> session_binding{};
  // What a player's POST asked for; a request put by a test leaves them
  // empty and its grants name the documents' own pairing.
  std::string pairing_id{};
  std::int32_t generation = 0;
  std::int32_t input_devices = 0;
  Json scopes{};
  std::string stream_intent_id{};
  // The signaling room of the request and each side's bearer token for it,
  // which every grant of the request carries; made for it when left empty.
  std::string room_id{};
  std::string host_token{};
  std::string player_token{};
};

// How the answer to a registration bends the truth.
enum class RegisterFault { none, extra_device, two_of_a_kind, upper_case_id, session_grant };

// What the next request to method and path gets instead of its answer.
struct Fault {
  std::string method{};
  std::string path{};
  int status = 0;  // 0 keeps the normal answer
  std::string code{};
  int retry_after = 0;
  platform::Nanoseconds delay{0};
  std::optional<Json> data{};  // replaces the answer's "data"
  // When valid, the handler waits for it first: a slow backend on a real clock.
  std::shared_future<void> release{};
};

// What it refuses, and how: a body without exactly its members 400
// "INVALID_REQUEST"; a token on a request made before sign-in 400
// "UNEXPECTED_AUTHORIZATION"; a registration for an unknown platform 400
// "INVALID_PLATFORM" or with a key other than a P-256 SubjectPublicKeyInfo
// 400 "INVALID_PUBLIC_KEY"; capabilities not the device's own 400
// "INVALID_CAPABILITIES"; an access request for unknown scopes 400
// "INVALID_SCOPES", over no live pairing 404 "PAIRING_NOT_FOUND", to a host
// offline 409 "HOST_OFFLINE" or taking no internet sessions 409
// "HOST_INTERNET_DISABLED"; an action by a device no party of the request
// 403 "NOT_A_PARTY", a grant or decline by its player 403 "NOT_THE_TARGET";
// any action on an expired request 409 "ACCESS_REQUEST_EXPIRED", a token or
// an end of a closed one 409 "ACCESS_REQUEST_CLOSED", a grant or decline of
// one no longer pending 409 "ACCESS_REQUEST_NOT_PENDING"; a binding that
// does not bind the request 400 "INVALID_BINDING"; a pairing code from a
// player 403 "NOT_A_HOST"; a code unknown, used, expired or the redeemer's
// own 404 "INVITATION_INVALID"; a change of a pairing by no party of it 403
// "NOT_A_PARTY", of none in force 404 "PAIRING_NOT_FOUND".
class BackendStandIn {
 public:
  // `origin` is the text the challenges carry on their second line.
  explicit BackendStandIn(std::string origin);

  void add_device(const DeviceEntry& device);
  std::optional<DeviceEntry> device(const std::string& id) const;
  void fail_next(Fault fault);
  // Every access token issued so far stops being known, as after a restart.
  void forget_tokens();

  // What observation lists besides the account's devices. The pairings are
  // listed as given; the devices they pair with the observing one are
  // listed among its devices.
  void set_pairings(Json pairings);
  // Listed raw, before the intents created through the routes below.
  void set_stream_intents(Json intents);
  // A stream intent created through POST "/v1/stream-intents", as it is now.
  std::optional<Json> stream_intent(const std::string& id) const;
  // Moves a created intent to any state (the other party or time acting),
  // naming the access that carries it when given.
  void set_stream_intent_state(const std::string& id, std::string state,
                               std::optional<std::string> access = std::nullopt);
  // A bearer token for a registered device, for clients whose engine is a
  // script and so never signs in; the device must exist.
  std::string issue_token(const std::string& device_id);
  void set_access_requests(Json requests);  // listed raw, before the ones below
  // Adds the request, or replaces the one of its id. Each device observes
  // the requests it is a party of, each in its state at that moment (a
  // pending or approved one past its expiry is "expired").
  void put_access_request(const AccessRequest& request);
  void remove_access_request(const std::string& id);
  std::optional<AccessRequest> access_request(const std::string& id) const;
  // The state a player's POST "/v1/access-requests" creates, and answers, from now on.
  void set_created_state(std::string state);
  // Changes the documents of every "signaling-token" grant before they are answered.
  void bend_grant(std::function<void(GrantDocuments&)> bend);
  // While held, observations wait: the accounts' last ones grow old.
  void hold_observation(bool held);
  void set_extra_devices(Json devices);  // appended raw to "devices"
  // A deliberately lenient backend: every device observes every access
  // request, whoever its parties are.
  void list_every_access_request(bool every);
  // The forms the answers write their times in, one form per answer, taken
  // in turn (fraction alone at first).
  void set_time_forms(std::vector<TimeForm> forms);

  // Bends the sign-in and registration challenge texts before they are encoded.
  void bend_challenge(std::function<std::string(std::string)> bend);
  // Applies to every registration answered from now on.
  void set_register_fault(RegisterFault fault);
  // When challenges and tokens expire, from the wall time of their issue.
  void set_challenge_expiry(std::function<platform::WallTime(platform::WallTime)> expiry);
  void set_token_expiry(std::function<platform::WallTime(platform::WallTime)> expiry);

  Reply handle(std::string_view method, std::string_view path, std::string_view bearer, const Json& body);

  std::vector<Request> requests() const;
  std::size_t count(std::string_view path) const;
  // Sign-ins whose signature verified against the device's registered key
  // over the challenge text this stand-in issued, and registration
  // signatures verified against the key submitted for their role.
  int verified_signatures() const;

  // Backend time text with microseconds: "YYYY-MM-DDTHH:MM:SS.ffffffZ".
  static std::string time_text(platform::WallTime time);

 private:
  struct Challenge {
    std::string device_id;
    std::string text;
    platform::WallTime expires_at;
  };
  // A registration challenge: its text and the roles it was issued for.
  struct Enrolment {
    std::string text;
    std::string label;
    std::string platform;
    Json roles;
    platform::WallTime expires_at;
  };
  struct Token {
    std::string device_id;
    platform::WallTime expires_at;
  };

  Reply answer(const std::string& method, const std::string& path, const std::string& bearer, const Json& body);
  Reply own_device(DeviceEntry& me, const std::string& method, const std::string& path, const Json& body);
  Reply challenge(const Json& body);
  Reply token(const Json& body);
  Reply observe(const DeviceEntry& me) const;
  Reply capabilities(DeviceEntry& me, const Json& body);
  Reply access_action(const DeviceEntry& me, const std::string& path, const Json& body);
  Reply create_intent(const DeviceEntry& me, const Json& body);
  Reply intent_action(const DeviceEntry& me, const std::string& path, const Json& body);
  Json observed_intents(const DeviceEntry& me) const;
  Reply create_access(const DeviceEntry& me, const Json& body);
  // Pairing by code (backend_pairing.cpp).
  Reply create_invitation(const DeviceEntry& me, const Json& body);
  Reply redeem_code(const DeviceEntry& me, const Json& body);
  Reply withdraw_request(const std::string& path, const Json& body);
  Reply pairing_action(const DeviceEntry& me, const std::string& method, const std::string& path, const Json& body);
  // An access request a player makes for an intent it accepted consumes
  // the intent, which then names the access.
  void consume_intent(const DeviceEntry& me, const AccessRequest& request);
  Reply signaling_token(const DeviceEntry& me, const AccessRequest& request);
  Reply grant(AccessRequest& request, const Json& binding);
  Reply registration_challenge(const Json& body);
  Reply enrol(const Json& body);
  std::optional<std::string> bearer_device(const std::string& bearer) const;
  Json device_json(const DeviceEntry& device) const;
  bool listed_to(const DeviceEntry& me, const DeviceEntry& device) const;
  std::string state_of(const AccessRequest& request) const;
  // The documents of a request's grants before a test bends them.
  GrantDocuments documents_of(const AccessRequest& request) const;
  std::string native_id_of(const DeviceEntry& device) const;
  // A time in the form of the answer being written.
  std::string time(platform::WallTime at) const;

  const std::string origin_;
  mutable std::mutex mutex_;
  std::map<std::string, DeviceEntry> devices_;
  std::map<std::string, Challenge> challenges_;
  std::map<std::string, Token> tokens_;
  std::map<std::string, Enrolment> enrolments_;
  RegisterFault register_fault_ = RegisterFault::none;
  std::deque<Fault> faults_;
  std::vector<Request> requests_;
  Json pairings_ = Json::array();
  // Codes a host created; each pairs once, until it expires.
  struct Invitation {
    std::string id;
    std::string code;
    std::string host_id;
    int input_devices = 0;
    platform::WallTime expires_at;
    bool used = false;
  };
  std::vector<Invitation> invitations_;
  Json intents_ = Json::array();
  // Created intents in creation order; "expires_at" is kept as a time.
  struct Intent {
    Json record;
    platform::WallTime expires_at;
  };
  std::vector<Intent> created_intents_;
  Json access_requests_ = Json::array();
  std::map<std::string, AccessRequest> access_;
  std::string created_state_ = "pending";
  std::function<void(GrantDocuments&)> bend_grant_;
  bool observation_held_ = false;
  std::condition_variable observation_released_;
  Json extra_devices_ = Json::array();
  bool every_access_request_ = false;
  std::vector<TimeForm> time_forms_{TimeForm::fraction};
  std::size_t answers_ = 0;
  TimeForm answer_form_ = TimeForm::fraction;
  std::function<std::string(std::string)> bend_;
  std::function<platform::WallTime(platform::WallTime)> challenge_expiry_;
  std::function<platform::WallTime(platform::WallTime)> token_expiry_;
  int verified_ = 0;
};

// A fresh random lower-case UUID.
std::string random_uuid();

}  // namespace zyl::test::backend
