// Each way the stand-in answers as a backend would where it used to take
// anything, shown on the request that departs: sent by the real engine and
// its client where they can be made to send it, over raw HTTPS otherwise.
#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/base64.hpp"
#include "platform/clock.hpp"
#include "platform/https/https_client.hpp"
#include "smart-bridge/contract/origins.hpp"
#include "smart-client/internet/tests/broker_pair.hpp"
#include "smart-client/internet/tests/eventually.hpp"
#include "tests/support/backend/backend_stand_in.hpp"
#include "tests/support/backend/backend_time.hpp"
#include "tests/support/backend/canonical_json.hpp"
#include "tests/support/backend/device_key.hpp"
#include "tests/support/backend/grant_documents.hpp"
#include "tests/support/backend/https_backend_server.hpp"

namespace zyl::test::backend {
namespace {

using namespace std::chrono_literals;
using platform::Json;
using smart::test::accountValue;
using smart::test::BrokerPair;
using smart::test::eventually;

// "status WORD", or the status alone for an answer without an error word.
std::string said(long status, const std::string& code) {
  // The table tests compare this text whole, so its form is fixed: said(409, "HOST_OFFLINE") gives
  // "409 HOST_OFFLINE" and said(200, "") gives "200", without a trailing space.
  return code.empty() ? std::to_string(status) : std::to_string(status) + " " + code;
}

// A paired host and player of one installation, both brokers published,
// with the stand-in also behind HTTPS for the requests no client sends.
class World {
 public:
  // `forms` goes to the pair, which decides how the backend writes its times. readyToConnect()
  // runs in the constructor body, so the HTTPS server and client below are already built when the
  // brokers start talking to the backend.
  explicit World(std::vector<TimeForm> forms = {TimeForm::fraction}) : pair(true, std::move(forms)) {
    pair.readyToConnect();
  }

  // What one raw HTTPS request brought back. `body` is null when the response had no content, so
  // at() on it throws instead of yielding an empty value.
  struct Answer {
    long status = 0;
    Json body;
    std::string said() const {
      // The namespace is spelled out because this member hides the free said() of the same name. A
      // null body, or one without "error", leaves the code empty and the status stands alone.
      return backend::said(status, body.is_object() && body.contains("error") ? body["error"].value("code", "") : "");
    }
  };

  // The request is built from exactly what is passed, so malformed ones can be sent too. An empty
  // `bearer` sends no Authorization header at all. No body and an empty body differ: std::nullopt
  // carries neither body nor content type, while "" is still a body and gets the type unless
  // `typed` is false.
  Answer send(const std::string& method, const std::string& path, const std::string& bearer,
              std::optional<std::string> body, bool typed = true) const {
    platform::HttpsRequest request{method, std::string(internet::origin) + path, {}, std::move(body)};
    if (!bearer.empty()) request.headers.emplace_back("Authorization", "Bearer " + bearer);
    if (typed && request.body) request.headers.emplace_back("Content-Type", "application/json");
    const platform::HttpsResponse response = client.perform(request, 10s);
    // Parsing is skipped for an empty response, which is not a JSON text; it becomes a null value
    // instead.
    return {response.status, response.body.empty() ? Json() : platform::parseJson(response.body)};
  }
  Answer post(const std::string& path, const std::string& bearer, const Json& body) const {
    // Goes out with a body and its JSON content type in every case. Requests that need a missing,
    // raw or untyped body have to use send() directly.
    return send("POST", path, bearer, platform::writeJsonSorted(body));
  }

  // A bearer token of `device`, signed in over raw HTTPS.
  std::string sign_in(const std::string& device, const DeviceKey& key) const {
    // Signing in takes two requests: the challenge returns a base64 message, and the token request
    // returns its id with a signature over the decoded bytes. If either step is refused, "data" is
    // missing and at() throws, so a test never goes on with an empty bearer by accident.
    const Answer challenge = post("/v1/auth/challenges", "", {{"device_id", device}});
    const auto message = platform::base64Decode(challenge.body.at("data").at("message").get<std::string>());
    // What is signed is the decoded message, not its base64 text; `key` has to be the one
    // registered for `device`.
    const Answer token = post("/v1/auth/token", "",
                              {{"challenge_id", challenge.body.at("data").at("challenge_id")}, {"signature", key.sign(*message)}});
    return token.body.at("data").at("access_token");
  }
  // Every call signs in again with two further requests, so a test that needs the same bearer
  // several times keeps the result.
  std::string host_bearer() const { return sign_in(pair.hostId, pair.hostKey); }
  std::string player_bearer() const { return sign_in(pair.playerId, pair.playerKey); }

  // A registration payload of one host role with `key`.
  static Json payload(const std::string& public_key) {
    // In the array below, the outermost braces are the argument list of array(), and the next pair
    // is its one element. That element becomes an object because all its entries are pairs
    // starting with a string.
    return {{"label", "Stranger"},
            {"platform", "linux"},
            {"roles", Json::array({{{"role", "host"}, {"native_id", "native-stranger"}, {"public_key", public_key}}})}};
  }
  // A device of another installation, registered and signed in over raw HTTPS.
  struct Stranger {
    // Generated with the struct. The payload's public key, the registration signature and the
    // sign-in all have to come from this one key.
    DeviceKey key;
    std::string id;
    std::string bearer;
  };
  // Registers in the same challenge-and-sign manner as a sign-in, then signs in with the id just
  // received. The signature is filed under "host" because that is the one role payload() names.
  Stranger stranger() const {
    Stranger made;
    const Answer challenge = post("/v1/devices/registration-challenges", "", payload(made.key.public_key()));
    const auto message = platform::base64Decode(challenge.body.at("data").at("message").get<std::string>());
    const Answer registered = post("/v1/devices/register", "",
                                   {{"challenge_id", challenge.body.at("data").at("challenge_id")},
                                    {"signatures", {{"host", made.key.sign(*message)}}}});
    // The payload registers a single role, so its device is the first and only entry that matters
    // here.
    made.id = registered.body.at("data").at("devices").at(0).at("id");
    made.bearer = sign_in(made.id, made.key);
    return made;
  }

  // A request of the player to the host, put at the backend directly.
  std::string put(platform::WallTime expires, const char* state = "pending") {
    // Storing the record without an engine's request lets a test begin in a state that would
    // otherwise need waiting: put(wallNow() - 1s) is pending and already past its expiry, and
    // put(wallNow() + 60s, "ended") is over but not expired.
    AccessRequest request;
    request.id = random_uuid();
    request.requester_id = pair.playerId;
    request.target_id = pair.hostId;
    request.state = state;
    request.expires_at = expires;
    pair.backend.put_access_request(request);
    return request.id;
  }
  // The player's connect to the host; its id once the host has started too.
  std::string connect() {
    // The call returns the request id at once, while the host learns of the attempt later. Waiting
    // for the host's "started" event lets callers such as commit() look up the host's attempt
    // straight away.
    const std::string id = pair.player->call({{"op", "connect"}, {"peer", pair.hostJson}, {"extras", 4}});
    std::vector<Json> events;
    // Throwing here names the real cause; going on would fail later on an attempt the host does
    // not have.
    if (!pair.drainUntil(*pair.host, events, [&] { return BrokerPair::findEvent(events, id, "started") != nullptr; }))
      throw std::runtime_error("the host never started the attempt");
    return id;
  }
  // Stops the host's account, so nothing it sends changes its device any more.
  void park_host() {
    // A weak pointer watches the account without keeping it alive. Dropping the two members gives
    // up this side's ownership, but work in progress may hold the account a little longer, hence
    // the wait for it to expire. Afterwards pair.host is null, so connect() and commit() can't be
    // used in this World; host_bearer() still can, as it needs just the id and key.
    const std::weak_ptr<smart::ZYLSmartAccount> account = pair.hostAccount;
    pair.host.reset();
    pair.hostAccount.reset();
    if (!eventually([&] { return account.expired(); })) throw std::runtime_error("the host account stays");
  }
  void change_host(const std::function<void(DeviceEntry&)>& change) {
    // The entry is copied, changed and stored back whole. The host's own account must not write
    // its device in between or afterwards, which is why connect_to() parks the host first.
    DeviceEntry entry = *pair.backend.device(pair.hostId);
    change(entry);
    pair.backend.add_device(entry);
  }

  // What the stand-in answered to the engine's last request to `path`.
  std::string answered(const std::string& path) const {
    // Stays in place if nothing is answered before the wait gives up, so the mismatch in the test
    // output says that the request never came.
    std::string answer = "(not sent)";
    // Requests with status 0 are passed over as not yet answered. Within one pass a later match
    // overwrites an earlier one, so the last answer wins. The wait ends at the first pass with a
    // match, so the path should be one that has no older answer, such as one with a fresh request
    // id, or the awaited request should be finished already.
    eventually([&] {
      for (const Request& request : pair.backend.requests())
        if (request.path == path && request.status != 0) answer = said(request.status, request.code);
      return answer != "(not sent)";
    });
    return answer;
  }

  // The order of these three members matters: the server refers to the pair's backend and the
  // client comes from the server. They are built in this order and destroyed in reverse, so
  // neither outlives what it uses.
  BrokerPair pair;
  HttpsBackendServer server{pair.backend};
  platform::HttpsClient client = server.client();
};

const std::string kAccessRequests = "/v1/access-requests";

std::string token_path(const std::string& id) { return kAccessRequests + "/" + id + "/signaling-token"; }

// The host commits a binding for a fresh attempt, changed by `bend` first.
std::string commit(World& world, const std::function<void(Json&)>& bend) {
  // Runs the host's half of a session up to the grant: connect, "ready", "attest", then "commit".
  // `bend` gets the finished binding, so with an empty `bend` the same path shows that the
  // unchanged binding is accepted, and any refusal comes from the change alone.
  const std::string id = world.connect();
  const auto attempt = world.pair.host->attempt(id);
  // No media connection exists here, so the two DTLS digests are made up. They have 64 characters,
  // the length of a SHA-256 in hex, and differ so that local and remote can't be confused.
  const Json rtc = attempt->call(
      {{"op", "ready"}, {"event", {{"local_dtls_sha256", std::string(64, 'd')}, {"remote_dtls_sha256", std::string(64, 'e')}}}});
  const Json media = GrantDocuments(platform::wallNow()).binding().at("media");
  Json binding = attempt->call(
      {{"op", "attest"}, {"grant", GrantDocuments::desktop_grant(rtc)}, {"media", media}, {"descriptor", nullptr}});
  // update() overwrites members of the same name, so the identity has to be merged before `bend`
  // runs; the other way round it could undo the change under test.
  binding.update(world.pair.bindingIdentity(id));
  bend(binding);
  world.pair.host->call({{"op", "commit"}, {"access", id}, {"binding", binding}});
  // The verdict is read from the backend's record of the grant request, since the commit call
  // itself returns nothing used here.
  return world.answered(kAccessRequests + "/" + id + "/grant");
}

// The installation registers its host role under `public_key`, through the engine.
std::string register_key(World& world, const std::string& public_key) {
  // Signs for the host whatever `public_key` says. The text under test need not belong to a usable
  // key, so the private half comes from here.
  const DeviceKey signer;
  // Hands the engine's requests to the backend in process, without HTTPS, and gives status and
  // body back in the shape the account expects.
  const auto http = [&world](const Json& description) {
    const Reply reply = world.pair.backend.handle(description.at("method").get<std::string>(),
                                                  description.at("path").get<std::string>(),
                                                  description.at("bearer").get<std::string>(), description.at("body"));
    return Json{{"status", reply.status}, {"body", reply.body}};
  };
  const auto account = [&](const std::string& role, const DeviceKey& key, const std::string& text) {
    // The signing callback captures `key` by reference, which binds it to the caller's `signer` or
    // `player` and not to the parameter. It stays valid after this lambda returns, but no longer
    // than those two keys live.
    return smart::ZYLSmartAccount::create(
        role, world.pair.folder.path() / "again" / role / "device.json",
        {{"native_id", "native-" + role}, {"fingerprint", key.fingerprint()}, {"public_key", text}},
        [&key](std::span<const std::uint8_t> message) { return *platform::base64Decode(key.sign(message)); }, http);
  };
  const DeviceKey player;
  auto host = account("host", signer, public_key);
  auto other = account("player", player, player.public_key());
  smart::ZYLSmartAccount::link(*host, *other);
  std::promise<void> done;
  // Both the error and the result are ignored, because a refused key is an expected outcome here.
  // The promise merely marks that activation has finished, so that its requests are in the
  // backend's record.
  smart::ZYLSmartAccount::activate(host, other, "Again", [&done](std::exception_ptr, Json) { done.set_value(); });
  done.get_future().wait();
  // The accounts sign with keys of this frame: gone before it is.
  const std::weak_ptr<smart::ZYLSmartAccount> host_gone = host, other_gone = other;
  // The last strong pointers of this function go here, after the weak ones were taken. The wait
  // below then covers owners elsewhere, such as a callback still running.
  host.reset();
  other.reset();
  if (!eventually([&] { return host_gone.expired() && other_gone.expired(); }))
    throw std::runtime_error("the accounts stay");
  return world.answered("/v1/devices/registration-challenges");
}

std::string p384_public_key() {
  // EVP_EC_gen returns a reference the caller must free. `key` is still used after the free, so
  // this relies on DeviceKey holding a reference or copy of its own.
  EVP_PKEY* generated = EVP_EC_gen("P-384");
  const DeviceKey key(generated);
  EVP_PKEY_free(generated);
  return key.public_key();
}

// 91 bytes with the P-256 header whose point lies off the curve.
std::string off_curve_public_key() {
  // A P-256 public key in this DER form has 26 header bytes, the 0x04 mark of an uncompressed
  // point, and two coordinates of 32 bytes: 26 + 1 + 64 = 91. Index 27 is thus the first
  // coordinate byte. Header, mark and length stay right, so a check of the form alone would accept
  // the result.
  std::vector<std::uint8_t> der = *platform::base64Decode(DeviceKey().public_key());
  for (std::size_t i = 27; i < der.size(); ++i) der[i] = 0x01;
  return platform::base64Encode(der);
}

Json capabilities() {
  // The baseline the backend accepts. Each table line changes one member of it, so a refusal can
  // be put down to that member.
  return {{"transport_version", 12},
          {"native_role", "host"},
          {"native_id", "native-host"},
          {"transport_engines", Json::array({"libwebrtc"})},
          {"host_initiated_requests", true}};
}

std::string put_capabilities(World& world, const std::function<void(Json&)>& bend) {
  // The body is sent as the host's device, so the role and native id in the baseline match the
  // sender until `bend` changes them.
  Json body = capabilities();
  bend(body);
  return world.send("PUT", "/v1/devices/me/internet-capabilities", world.host_bearer(), platform::writeJsonSorted(body))
      .said();
}

std::string ask_access(World& world, const Json& scopes) {
  // Sent raw so that `scopes` can hold words the engine would not choose; the rest of the request
  // stays valid.
  return world
      .post(kAccessRequests, world.player_bearer(),
            {{"pairing_id", BrokerPair::kPairing}, {"scopes", scopes}, {"transport_engine", "libwebrtc"}})
      .said();
}

// The player's connect to the host after `change` made the host unreachable.
std::string connect_to(World& world, const std::function<void(DeviceEntry&)>& change) {
  // The order is needed: with the host still running, its account could report itself again and
  // undo `change` before the player connects.
  world.park_host();
  world.change_host(change);
  // The refusal reaches the player as an exception, which doesn't tell the reason; that is taken
  // from the backend's record. A missing exception is noted as a failure, but the answer is still
  // returned for comparison.
  EXPECT_THROW(world.pair.player->call({{"op", "connect"}, {"peer", world.pair.hostJson}, {"extras", 4}}),
               std::exception);
  return world.answered(kAccessRequests);
}

bool lists(const Json& snapshot, const std::string& id) {
  for (const Json& device : snapshot.at("devices"))
    if (device.at("id") == id) return true;
  return false;
}

// Whether the player's observations list `id`: once it does, or over a
// second of observations that never do.
std::string player_lists(World& world, const std::string& id) {
  // Asks for a fresh observation through the player's account on each look, so what is tested is
  // what the engine makes of the backend's answer.
  const auto listed = [&] { return lists(accountValue(*world.pair.playerAccount, {{"op", "refresh"}}), id); };
  // Absence can't be shown by one look, as the device might appear in the next observation. A "not
  // listed" therefore costs the full second, while "listed" returns at once.
  const auto until = std::chrono::steady_clock::now() + 1s;
  while (std::chrono::steady_clock::now() < until)
    if (listed()) return "listed";
  return "not listed";
}

Json pairing_with(World& world, const std::string& peer) {
  // The player is the requester and `peer` the target, the same direction as the pairing of the
  // player with its host.
  return {{"id", random_uuid()},      {"target_id", peer},        {"requester_id", world.pair.playerId},
          {"generation", 1},          {"input_devices", 0},       {"internet_enabled", true},
          {"revoked_at", nullptr}};
}

// A table of scenarios, each reduced to a short text that is compared with the expected one. A
// line that should succeed often stands beside the refusals, which shows that the request is
// otherwise in order.
TEST(BackendStandIn, AnswersEachDepartureAsABackendWould) {
  struct Line {
    const char* departure;
    // Returns what was seen as text, whether a status line, a state or a few findings joined by
    // commas, so one comparison serves all lines.
    std::function<std::string(World&)> drive;
    const char* answer;
  };
  const Line lines[] = {
      // Observation: the account's devices and paired peers, the device's requests in their states.
      {"observe lists a device of another account", [](World& w) { return player_lists(w, w.stranger().id); },
       "not listed"},
      {"observe lists a paired device of another account",
       [](World& w) {
         const std::string peer = w.stranger().id;
         // The pairing is the one difference from the line before: the same kind of stranger goes
         // from "not listed" to "listed".
         w.pair.backend.set_pairings(Json::array({pairing_with(w, w.pair.hostId), pairing_with(w, peer)}));
         return player_lists(w, peer);
       },
       "listed"},
      {"observe lists a request of two other devices",
       [](World& w) {
         // Puts a real request between player and host in place first; without it the stranger's
         // empty list would prove nothing.
         w.connect();
         const Json data = w.send("GET", "/v1/observe", w.stranger().bearer, std::nullopt).body.at("data");
         return data.at("access_requests").empty() ? std::string("not listed") : std::string("listed");
       },
       "not listed"},
      {"observe lists a pending request past its expiry as pending",
       [](World& w) {
         // Stored as "pending" with its expiry a second ago. The observation has to report
         // "expired", so the state must be worked out from the time and not copied from the
         // record.
         const std::string id = w.put(platform::wallNow() - 1s);
         std::string state = "not listed";
         eventually([&] {
           const Json snapshot = accountValue(*w.pair.playerAccount, {{"op", "refresh"}});
           for (const Json& request : snapshot.at("access_requests"))
             if (request.at("request_id") == id) state = request.at("state");
           return state != "not listed";
         });
         return state;
       },
       "expired"},
      // "denied" is terminal: both sides end the declined request, and the player reads the decline.
      {"an end overwrites a decline",
       [](World& w) {
         const std::string id = w.connect();
         w.pair.host->call({{"op", "decline"}, {"access", id}});
         std::vector<Json> events;
         // The result of the wait is not checked: if the event never comes, findEvent() gives null
         // and the text below says "(never)". `closed` points into `events`, which must stay
         // unchanged while it is used.
         w.pair.drainUntil(*w.pair.player, events,
                           [&] { return BrokerPair::findEvent(events, id, "closed") != nullptr; });
         const Json* closed = BrokerPair::findEvent(events, id, "closed");
         const std::string end = kAccessRequests + "/" + id + "/end";
         std::set<std::string> ends;
         // The set is rebuilt on every pass and holds distinct answers. The wait ends once at
         // least two end requests have arrived and their answers come down to a single text.
         eventually([&] {
           ends.clear();
           for (const Request& request : w.pair.backend.requests())
             if (request.path == end && request.status != 0) ends.insert(said(request.status, request.code));
           return ends.size() == 1 && w.pair.backend.count(end) >= 2;
         });
         return (ends.empty() ? std::string("(no end)") : *ends.begin()) + ", " +
                w.pair.backend.access_request(id)->state + ", player closed " +
                (closed ? closed->at("event").value("reason", "") : "(never)");
       },
       "409 ACCESS_REQUEST_CLOSED, denied, player closed HOST_DECLINED"},
      // The signaling token: only for a live request, only to its parties, never outliving it.
      {"a token for a request of two other devices",
       [](World& w) { return w.post(token_path(w.put(platform::wallNow() + 60s)), w.stranger().bearer, Json::object()).said(); },
       "403 NOT_A_PARTY"},
      {"a token for an ended request",
       [](World& w) {
         // The expiry is still a minute ahead, so nothing but the "ended" state can cause the
         // refusal.
         return w.post(token_path(w.put(platform::wallNow() + 60s, "ended")), w.host_bearer(), Json::object()).said();
       },
       "409 ACCESS_REQUEST_CLOSED"},
      {"a token for an expired request",
       [](World& w) { return w.post(token_path(w.put(platform::wallNow() - 1s)), w.host_bearer(), Json::object()).said(); },
       "409 ACCESS_REQUEST_EXPIRED"},
      {"a token outliving its request",
       [](World& w) {
         // The short lifetime of 20 s makes the request's expiry the limit that counts. The times
         // must be in order, ICE credentials no later than the token and the token no later than
         // the request; a time that read_time() can't read counts as outliving it.
         const platform::WallTime expires = platform::wallNow() + 20s;
         const Json grant = w.post(token_path(w.put(expires)), w.host_bearer(), Json::object()).body.at("data").at("grant");
         const auto until = read_time(grant.at("expiresAt").get<std::string>());
         const auto ice = read_time(grant.at("iceExpiresAt").get<std::string>());
         return until && ice && *until <= expires && *ice <= *until ? std::string("within the request")
                                                                     : std::string("outlives it");
       },
       "within the request"},
      {"one room for two requests, one token for both sides",
       [](World& w) {
         // Both requests have the same two parties, so a room chosen by device or pairing instead
         // of by request would show up as "shared".
         const std::string first = w.put(platform::wallNow() + 60s);
         const std::string second = w.put(platform::wallNow() + 60s);
         const auto grant = [&w](const std::string& id, const std::string& bearer) {
           // The lambda returns by value, so the caller gets a copy and not a reference into the
           // answer, which is gone after this statement.
           return w.post(token_path(id), bearer, Json::object()).body.at("data").at("grant");
         };
         const std::string host = w.host_bearer();
         const Json host_first = grant(first, host);
         const Json player_first = grant(first, w.player_bearer());
         const Json host_second = grant(second, host);
         return std::string(host_first.at("roomId") == player_first.at("roomId") ? "one room per request"
                                                                                 : "a room per side") +
                (host_first.at("roomId") != host_second.at("roomId") ? ", each its own" : ", shared") +
                (host_first.at("token") != player_first.at("token") ? ", a token per side" : ", one token");
       },
       "one room per request, each its own, a token per side"},
      // The grant: the binding checked member by member, its digest the backend's own.
      {"a binding as the host composes it", [](World& w) { return commit(w, [](Json&) {}); }, "200"},
      {"a binding with a member more", [](World& w) { return commit(w, [](Json& b) { b["extra"] = 1; }); },
       "400 INVALID_BINDING"},
      {"a binding naming another player key",
       [](World& w) { return commit(w, [](Json& b) { b["player_fingerprint"] = std::string(64, 'a'); }); },
       "400 INVALID_BINDING"},
      {"a binding of another pairing generation",
       [](World& w) { return commit(w, [](Json& b) { b["pairing_generation"] = 8; }); }, "400 INVALID_BINDING"},
      {"a binding of another engine",
       [](World& w) { return commit(w, [](Json& b) { b["transport_engine"] = "other"; }); }, "400 INVALID_BINDING"},
      {"a binding of another lifetime",
       [](World& w) { return commit(w, [](Json& b) { b["session_lifetime"] = "until_closed"; }); },
       "400 INVALID_BINDING"},
      {"a binding expiring 123 s ahead",
       [](World& w) {
         // Whole seconds drop the fraction: with the clock at 10:00:00.123 the text says 10:02:03,
         // which is 122.877 s ahead and still refused as too far.
         return commit(w, [](Json& b) { b["expires_at"] = write_time(platform::wallNow() + 123s, TimeForm::whole); });
       },
       "400 INVALID_BINDING"},
      {"a binding expiring 2 s ahead",
       [](World& w) {
         // The near end of the range: by the same dropping of the fraction, the time written is at
         // most 2 s ahead, too soon to be accepted.
         return commit(w, [](Json& b) { b["expires_at"] = write_time(platform::wallNow() + 2s, TimeForm::whole); });
       },
       "400 INVALID_BINDING"},
      // Capabilities: version 12, the device's own role and native id, the one engine.
      {"capabilities as the engine publishes them", [](World& w) { return put_capabilities(w, [](Json&) {}); },
       "200"},
      {"capabilities of transport version 11",
       [](World& w) { return put_capabilities(w, [](Json& c) { c["transport_version"] = 11; }); },
       "400 INVALID_CAPABILITIES"},
      {"capabilities of the other role",
       [](World& w) { return put_capabilities(w, [](Json& c) { c["native_role"] = "player"; }); },
       "400 INVALID_CAPABILITIES"},
      {"capabilities of another native id",
       [](World& w) { return put_capabilities(w, [](Json& c) { c["native_id"] = "native-player"; }); },
       "400 INVALID_CAPABILITIES"},
      {"capabilities of two engines",
       [](World& w) {
         // The supported engine stays in the list, so the refusal is for the additional one and
         // not for a missing one.
         return put_capabilities(w, [](Json& c) { c["transport_engines"] = Json::array({"libwebrtc", "other"}); });
       },
       "400 INVALID_CAPABILITIES"},
      // Registration: exact members, a P-256 key in its one DER form, a known platform word.
      {"a registration with a P-384 key", [](World& w) { return register_key(w, p384_public_key()); },
       "400 INVALID_PUBLIC_KEY"},
      {"a registration with a point off the curve", [](World& w) { return register_key(w, off_curve_public_key()); },
       "400 INVALID_PUBLIC_KEY"},
      {"a registration for an unknown platform",
       [](World& w) {
         // A freshly generated key keeps the rest of the payload valid, leaving the platform word
         // as the sole reason to refuse.
         Json payload = World::payload(DeviceKey().public_key());
         payload["platform"] = "plan9";
         return w.post("/v1/devices/registration-challenges", "", payload).said();
       },
       "400 INVALID_PLATFORM"},
      {"a registration with a member more",
       [](World& w) {
         Json payload = World::payload(DeviceKey().public_key());
         payload["model"] = "desk";
         return w.post("/v1/devices/registration-challenges", "", payload).said();
       },
       "400 INVALID_REQUEST"},
      // HTTP: typed bodies, none on GET, no token before sign-in, no body is not {}.
      {"a heartbeat as a client sends it",
       [](World& w) { return w.send("POST", "/v1/devices/me/heartbeat", w.host_bearer(), "{}").said(); }, "200"},
      {"a body without its content type",
       [](World& w) { return w.send("POST", "/v1/devices/me/heartbeat", w.host_bearer(), "{}", false).said(); },
       "415 UNSUPPORTED_MEDIA_TYPE"},
      {"a GET with a body", [](World& w) { return w.send("GET", "/v1/observe", w.host_bearer(), "{}").said(); },
       "400 BODY_NOT_ALLOWED"},
      {"a sign-in challenge with a token",
       [](World& w) { return w.post("/v1/auth/challenges", w.host_bearer(), {{"device_id", w.pair.hostId}}).said(); },
       "400 UNEXPECTED_AUTHORIZATION"},
      {"an empty body for an empty object",
       [](World& w) { return w.send("POST", "/v1/devices/me/heartbeat", w.host_bearer(), "").said(); },
       "400 INVALID_JSON"},
      // Access requests: to a host that can answer, for scopes that exist.
      {"an access request for viewing", [](World& w) { return ask_access(w, Json::array({"audio", "screen"})); },
       "200"},
      {"an access request for video", [](World& w) { return ask_access(w, Json::array({"audio", "video"})); },
       "400 INVALID_SCOPES"},
      {"an access request to an offline host",
       [](World& w) { return connect_to(w, [](DeviceEntry& host) { host.online = false; }); }, "409 HOST_OFFLINE"},
      {"an access request to a host with internet access off",
       [](World& w) { return connect_to(w, [](DeviceEntry& host) { host.internet_enabled = false; }); },
       "409 HOST_INTERNET_DISABLED"},
  };
  for (const Line& line : lines) {
    // Every line gets a World of its own, because the scenarios stop hosts, replace pairings and
    // leave requests behind.
    World world;
    // A mismatch is reported with the line's name and the loop goes on. An exception thrown by
    // drive() ends the whole test, and the lines after it are not run.
    EXPECT_EQ(line.drive(world), line.answer) << line.departure;
  }
}

// Every time the answers carry, in each form a backend may write it, read
// by the engine from sign-in to a started attempt on both sides.
TEST(BackendStandIn, EveryTimeFormRunsThroughTheEngine) {
  // The fraction form is the default of World and so runs in the other tests. Here the other two
  // run alone, and then all three are mixed within one session.
  const std::vector<std::vector<TimeForm>> runs{
      {TimeForm::offset}, {TimeForm::whole}, {TimeForm::offset, TimeForm::fraction, TimeForm::whole}};
  for (const auto& forms : runs) {
    World world(forms);
    // Returning at all shows that the host read the times and started; the next lines check the
    // player's attempt and that its signaling token was granted.
    const std::string id = world.connect();
    EXPECT_NE(world.pair.player->attempt(id), nullptr) << forms.size();
    EXPECT_EQ(world.answered(token_path(id)), "200") << forms.size();
  }
}

TEST(BackendStandIn, ALenientBackendListsEveryAccessRequestToEveryDevice) {
  World world;
  const World::Stranger stranger = world.stranger();
  const std::string id = world.put(platform::wallNow() + 60s);
  // Observes anew on each call, so the same question can be put before and after the switch.
  const auto observed = [&] {
    return world.send("GET", "/v1/observe", stranger.bearer, std::nullopt).body.at("data").at("access_requests");
  };
  // Shows the strict behaviour first; the request is already stored, so the later listing comes
  // from the switch alone.
  EXPECT_TRUE(observed().empty());
  world.pair.backend.list_every_access_request(true);
  const Json listed = observed();
  // Has to stop the test on failure, since the lines below index the first element.
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].at("request_id"), id);
  EXPECT_EQ(listed[0].at("target_id"), world.pair.hostId);
  // Listing is all the leniency: the token still goes to the parties only.
  EXPECT_EQ(world.post(token_path(id), stranger.bearer, Json::object()).said(), "403 NOT_A_PARTY");
}

TEST(BackendStandIn, WritesItsOwnCanonicalJson) {
  // Chosen so that each writing rule shows. Names sort by byte value, so "B" comes before "a", and
  // nested objects are sorted while arrays keep their order. The number is 2^64 - 1, which a
  // detour through a double would change. The é comes out as its two UTF-8 bytes, and the control
  // characters stay escaped.
  const Json document = Json::parse(R"({"b":{"z":[1,-2,true,null],"a":"\u00e9\"\\\u0001\n"},"B":18446744073709551615,"a":""})");
  EXPECT_EQ(canonical_json(document), "{\"B\":18446744073709551615,\"a\":\"\",\"b\":{\"a\":\"\xc3\xa9\\\"\\\\\\u0001\\n\","
                                      "\"z\":[1,-2,true,null]}}");
  // The widely published SHA-256 test value for "abc", which checks the digest independently of
  // the JSON writer and fixes lowercase hex.
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(BackendStandIn, ReadsAndWritesEveryTimeForm) {
  const platform::WallTime time{std::chrono::seconds(1767323045) + 123456us};  // 2026-01-02T03:04:05.123456Z
  EXPECT_EQ(write_time(time, TimeForm::fraction), "2026-01-02T03:04:05.123456Z");
  EXPECT_EQ(write_time(time, TimeForm::whole), "2026-01-02T03:04:05Z");
  // The offset form gives local time, not a relabelled UTC: 03:04 plus 7 hours is 10:04, with the
  // fraction dropped.
  EXPECT_EQ(write_time(time, TimeForm::offset), "2026-01-02T10:04:05+07:00");
  const platform::WallTime whole = std::chrono::floor<std::chrono::seconds>(time);
  // The accepted texts all name the same instant; 22:04:05-05:00 on the 1st, for example, is
  // 27:04:05 UTC, which is 03:04:05 on the 2nd. The refused ones have an hour above 23, no zone, a
  // point without digits, a one-digit offset hour, and a well-formed date that is too early.
  const struct {
    const char* text;
    std::optional<platform::WallTime> read;
  } cases[] = {
      {"2026-01-02T03:04:05.123456Z", whole},
      {"2026-01-02T03:04:05Z", whole},
      {"2026-01-02T10:04:05+07:00", whole},
      {"2026-01-01T22:04:05-05:00", whole},
      {"2026-01-01T51:04:05Z", std::nullopt},
      {"2026-01-02T03:04:05", std::nullopt},
      {"2026-01-02T03:04:05.Z", std::nullopt},
      {"2026-01-02T03:04:05+7:00", std::nullopt},
      {"2019-12-31T23:59:59Z", std::nullopt},
  };
  // The fraction is dropped, as the engine drops it.
  for (const auto& c : cases) EXPECT_EQ(read_time(c.text), c.read) << c.text;
}


TEST(BackendStandIn, AnAccessRequestForAnAcceptedIntentConsumesIt) {
  World world;
  // The host invites, while the player decides and asks for access, so both bearers are needed;
  // each is fetched once and reused.
  const std::string host = world.host_bearer();
  const std::string player = world.player_bearer();
  const auto invite = [&](const std::string& id) {
    const Json body{{"id", id}, {"pairing_id", BrokerPair::kPairing}, {"source", {{"id", 1}}}, {"input_devices", 3}};
    EXPECT_EQ(world.post("/v1/stream-intents", host, body).said(), "200");
  };
  // Returns the id of the new access request. A refusal has no "data", so at() throws and the test
  // stops there.
  const auto ask = [&](const std::string& intent) {
    return world
        .post(kAccessRequests, player,
              {{"pairing_id", BrokerPair::kPairing},
               {"scopes", Json::array({"audio", "input", "screen"})},
               {"transport_engine", "libwebrtc"},
               {"stream_intent_id", intent}})
        .body.at("data")
        .value("request_id", "");
  };
  const std::string accepted = "0a0b0c0d-1e2f-4a3b-8c4d-000000000001";
  const std::string pending = "0a0b0c0d-1e2f-4a3b-8c4d-000000000002";
  invite(accepted);
  invite(pending);
  // The two intents differ in this step alone: the other one is never decided on.
  EXPECT_EQ(world.post("/v1/stream-intents/" + accepted + "/decision", player, {{"accept", true}}).said(), "200");

  const std::string access = ask(accepted);
  // The answer's id is not needed, but the request has to succeed: naming an undecided intent
  // doesn't refuse the access, it just leaves the intent as it was.
  ask(pending);
  const auto record = [&](const std::string& id) { return *world.pair.backend.stream_intent(id); };
  EXPECT_EQ(record(accepted).at("state"), "consumed");
  // Ties the intent to the very request that used it, not merely to some access.
  EXPECT_EQ(record(accepted).at("access_id"), access);
  // Only an intent its player accepted is bound to the access.
  EXPECT_EQ(record(pending).at("state"), "pending");
  EXPECT_TRUE(record(pending).at("access_id").is_null());
}

}  // namespace
}  // namespace zyl::test::backend
