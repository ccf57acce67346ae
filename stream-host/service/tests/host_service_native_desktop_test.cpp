// Native desktop sessions as the broker drives them: a local player's
// request is approved at once, the host service configures the scripted
// worker and calls the player's receiver API, played here by a TLS server
// with the player's identity that the host has paired with.
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "smart-client/desktop/desktop_replies.hpp"
#include "stream-host/secure-control/local_access.hpp"
#include "stream-host/secure-control/local_store.hpp"
#include "stream-host/secure-control/tests/paired_player.hpp"
#include "stream-host/engine/network/discovery_responder.hpp"
#include "stream-host/secure-control/tests/client_test_support.hpp"
#include "stream-host/service/tests/host_service_fixture.hpp"

namespace zyl::host {
namespace host_service_test {
namespace {

namespace wire = smart::DesktopWire;
using platform::Json;
using Access = HostServiceDesktopTestAccess;

// The player's receiver API: one request per connection over mutual TLS
// as the player (any client key, recorded), answered by `answer`.
class ScriptedReceiver {
 public:
  // One parsed request. The head keeps its closing blank line, the body is empty when the length
  // is 0, and clientKey is empty when the peer presented no key.
  struct Request {
    std::string method;
    std::string path;
    std::string head;
    std::string body;
    std::string clientKey;
  };
  using Answer = std::function<std::string(const Request&)>;

  // The thread accepts and serves connections one after another. It waits at most 50 ms per
  // accept, so a stop request is noticed soon even when nobody connects.
  ScriptedReceiver(const test::HostIdentity& identity, Answer answer)
      : answer_(std::move(answer)), thread_([this, parameters = identity.parameters()](std::stop_token stop) {
          while (!stop.stop_requested()) {
            auto accepted = acceptor_.accept(50ms);
            if (accepted) serve(ZYLTLSConnection(std::move(accepted), parameters));
          }
        }) {}

  std::uint16_t port() const { return acceptor_.port(); }
  // Returns a copy made under the lock, so a test can walk through it while the server thread adds
  // further requests.
  std::vector<Request> requests() const {
    std::lock_guard lock(lock_);
    return requests_;
  }
  std::vector<std::string> paths() const {
    std::vector<std::string> paths;
    for (const auto& request : requests()) paths.push_back(request.method + " " + request.path);
    return paths;
  }

 private:
  void serve(ZYLTLSConnection&& connection) {
    try {
      connection.start(10s);
      Request request;
      while (!request.head.ends_with("\r\n\r\n")) request.head += test::textOf(connection.readDesktopFrameBytes(1));
      // For "GET /v1/info HTTP/1.1" the first space is at 3 and the last at 12. The method is the
      // first 3 characters, and the path starts at 4 and is 12 - 3 - 1 = 8 long.
      const auto line = request.head.substr(0, request.head.find("\r\n"));
      request.method = line.substr(0, line.find(' '));
      request.path = line.substr(line.find(' ') + 1, line.rfind(' ') - line.find(' ') - 1);
      // The value starts 16 characters after the match, the length of "Content-Length: ", and the
      // number ends at the line break. The header is looked up in requests without a body too,
      // where it has to say 0.
      const auto length = std::stoll(request.head.substr(request.head.find("Content-Length: ") + 16));
      if (length > 0) request.body = test::textOf(connection.readDesktopFrameBytes(length));
      request.clientKey = connection.peerFingerprint().value_or("");
      {
        // The request is recorded before the answer is sent, so a host that has its reply can be
        // checked at once. The lock is released first, so the answer function and the send do not
        // hold up readers.
        std::lock_guard lock(lock_);
        requests_.push_back(request);
      }
      connection.send(test::bytesOf(answer_(request)), 10s);
    } catch (const std::exception&) {
      // The host gave up; what it sent is recorded.
    }
  }

  const Answer answer_;
  test::LoopbackAcceptor acceptor_;
  mutable std::mutex lock_;
  std::vector<Request> requests_;
  // Declared last: the acceptor, the lock and the list exist before the thread starts, and on
  // destruction the thread is stopped and joined before they go away.
  std::jthread thread_;
};

// The length is taken from the actual body, so oversized and non-JSON bodies still arrive as
// well-formed HTTP and it is their content the host has to reject.
std::string http(int status, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A ready player's "/v1/info".
Json readyInfo() {
  Json info = wire::envelope("info", "player-1");
  // The envelope helper writes a command, which an info reply does not carry. The key is removed
  // because the host accepts no extra keys in this document.
  info.erase("command");
  info["status"] = "ready";
  return info;
}

// The acknowledgement of a start message.
Json acknowledgement(const std::string& startBody) {
  const Json start = Json::parse(startBody);
  Json ack = wire::envelope("ack", "player-1");
  ack.erase("command");
  ack.erase("receiverId");
  ack["status"] = "accepted";
  // The session and its generation are echoed from the start message. The host compares both, so
  // an acknowledgement of some other start does not count.
  ack["sessionId"] = start.at("sessionId");
  ack["authorizationGeneration"] = start.at("authorizationGeneration");
  return ack;
}

// A player that answers as the Part expects, with `change` applied to the
// info or the acknowledgement document before it goes out.
ScriptedReceiver::Answer player(std::function<void(Json& info)> info = {}, std::function<void(Json& ack)> ack = {}) {
  // Both changes are captured by value because the returned function outlives this call. Any path
  // other than "/v1/info" is treated as the start message and its body is parsed as one.
  return [info, ack](const ScriptedReceiver::Request& request) {
    if (request.path == "/v1/info") {
      Json document = readyInfo();
      if (info) info(document);
      return http(200, document.dump());
    }
    Json document = acknowledgement(request.body);
    if (ack) ack(document);
    return http(200, document.dump());
  };
}

// How a start ended, as outcome() derives it: started leaves an approved lease that is not
// stopping, abandoned means the worker was sent "desktopStop", and refused is an end without that
// command.
enum class Outcome { started, refused, abandoned };

const char* name(Outcome outcome) {
  switch (outcome) {
    case Outcome::started: return "started";
    case Outcome::refused: return "refused";
    case Outcome::abandoned: return "abandoned";
  }
  return "";
}

// Drives one native session from approval to its end. requestSession() makes the broker approve
// and queue a start, settle() waits until the lifecycle queue has run it, and the result is read
// from the worker's log, the broker's lease and the calls ScriptedReceiver recorded.
// startService() has to come first, since the other helpers use the service and the pairing
// record.
class HostServiceNativeDesktop : public HostServiceFixture {
 protected:
  void SetUp() override {
    (void)test::loadedHostIdentity();  // the identity the receiver calls present
  }

  // A started service on the scripted worker, with a display passive arm
  // and the player paired in its local store.
  void startService(ScriptedReceiver& receiver) {
    // The old service goes before its log is deleted, so that its worker does not write to the
    // file meant for the next one. An empty log lets the counts start from zero in each row of a
    // table test.
    releaseService();
    std::filesystem::remove(logPath());
    auto settings = options();
    settings.identity = [] () -> const ZYLDeviceIdentity& { return ZYLDeviceIdentity::loaded(); };
    // The service and pair() open the same default root, which is how the service learns of a
    // player paired through a separate store object.
    settings.localStoreRoot = ZYLLocalStore::defaultRoot();
    // The receiver listens on a port of its own, so the service has to be pointed at it each time
    // a new receiver is made.
    settings.receiverPort = receiver.port();
    service = HostService::create(std::move(settings));
    service->armForReceiver("ABCD", displayProfile(), ReceiverConnectionMode::physicalTV);
    service->start();
    // Pairing needs the host id, so it waits until the service exists. It is done once; later
    // starts in the same test reuse the record.
    if (!record) record = pair();
  }

  ZYLLocalRecord pair() {
    ZYLLocalStore store(service->hostID(), ZYLDeviceIdentity::loaded().publicKeyHash(), "host");
    return test::acceptPlayer(store, playerIdentity.fingerprint());
  }

  // The peer as the control port would describe it, built from the stored record. The record must
  // exist, so this is valid after startService().
  DesktopHostPeer peer() const { return DesktopHostPeer{"player-1", record->key, "127.0.0.1", 0, "127.0.0.1", std::nullopt, *record, ""}; }

  // A local request, approved on arrival; its start is queued.
  Json requestSession(std::optional<Json> media = std::nullopt) {
    // Hands the document straight to the broker and skips the TLS connection. The request id is
    // new on each call, so repeated calls are separate requests and not retries of one.
    Json document = wire::envelope("requestSession", "player-1");
    document["receiverName"] = "Laptop";
    document["clientRequestId"] = wire::nonce();
    document["sourceId"] = "default";
    document["sourceGeneration"] = lease_test::record().geometry.generation();
    document["scopes"] = Json{{"video", true}, {"audio", true}, {"input", false}};
    if (media) document["media"] = *media;
    return service->desktop()->handle(document, peer(), false, 0);
  }

  // Waits for the queued start and the stop it may have asked for.
  void settle() {
    // The first wait lets the queued start finish. That start may itself queue a stop, which lands
    // behind the first marker, so a second wait is needed to see its effect.
    Access::onLifecycle(*service, [] {});
    Access::onLifecycle(*service, [] {});
  }

  DesktopHostLease lease() {
    const auto leases = service->desktop()->snapshots(false);
    // These tests expect exactly one lease. With none, the failure is recorded and a default lease
    // is returned in place of an access to an empty list.
    EXPECT_EQ(leases.size(), 1u);
    return leases.empty() ? DesktopHostLease{} : leases.back();
  }

  Outcome outcome() {
    const auto actions = workerActions();
    const bool stopped = std::count(actions.begin(), actions.end(), "desktopStop") > 0;
    const auto current = lease();
    // The stop command is checked before the lease: once the worker was told to stop, the start
    // was given up, whatever state the lease has reached by now.
    if (stopped) return Outcome::abandoned;
    if (current.state == DesktopLeaseState::approved && !current.stopping) return Outcome::started;
    return Outcome::refused;
  }

  // Counts an action in the worker's log since the last startService(). Tests that expect another
  // arm take the number beforehand and compare the difference.
  int count(const std::string& action) const {
    const auto actions = workerActions();
    return static_cast<int>(std::count(actions.begin(), actions.end(), action));
  }

  // Stops as the host's window does. The answer comes back on the main queue, so the queue has to
  // be pumped while waiting. A wait that times out records a failure and returns false. The lease
  // must carry an authorization.
  bool stopFromUI(const DesktopHostLease& of) {
    std::optional<bool> stopped;
    service->stopDesktopFromUI(of.authorization->session, of.authorization->generation,
                               [&](bool value) { stopped = value; });
    EXPECT_TRUE(pumpUntil([&] { return stopped.has_value(); }));
    return stopped.value_or(false);
  }

  // One "desktop" envelope from the paired player over the control port;
  // the broker's reply document.
  Json overControlPort(const Json& document) {
    const std::string nonce = wire::nonce();
    Json envelope = ZYLLocalAccess::envelope("desktop", wire::nonce(), nonce, "player-1", "player", service->hostID(),
                                             ZYLDeviceIdentity::loaded().publicKeyHash());
    envelope["pairId"] = record->pairId;
    envelope["revision"] = record->revision;
    envelope["payload"] = document;
    // The envelope offers no inputs and names no stream intent, so the request is judged on the
    // pairing and on its payload.
    envelope["inputDevices"] = ZYLLocalInputFlags::json(0);
    envelope["streamIntent"] = "";
    ZYLTLSConnection connection("127.0.0.1", *service->controlPort(),
                                playerIdentity.parameters(ZYLDeviceIdentity::loaded().publicKeyHash()));
    connection.start(10s);
    connection.send(test::bytesOf(envelope.dump() + "\n"), 10s);
    // Nothing is caught here: a refused exchange throws and fails the test, since the callers
    // expect an answer. A reply without a payload becomes an empty object.
    return Json::parse(test::textOf(connection.readLine(65536, 10s))).value("payload", Json::object());
  }

  test::HostIdentity playerIdentity;
  std::optional<ZYLLocalRecord> record;
};

TEST_F(HostServiceNativeDesktop, APlayersRequestOverTheControlPortIsCalledBackAndItsStopReArmsTheWorker) {
  ScriptedReceiver receiver(playerIdentity, player());
  startService(receiver);
  Json request = wire::envelope("requestSession", "player-1");
  request.update({{"receiverName", "Laptop"},
                  {"clientRequestId", wire::nonce()},
                  {"sourceId", "default"},
                  {"sourceGeneration", lease_test::record().geometry.generation()},
                  {"scopes", {{"video", true}, {"audio", false}, {"input", false}}}});
  const Json approved = overControlPort(request);
  ASSERT_EQ(approved.value("status", ""), "approved") << approved.dump();
  settle();
  EXPECT_EQ(outcome(), Outcome::started);
  ASSERT_EQ(receiver.paths(), (std::vector<std::string>{"GET /v1/info", "POST /v1/zyl-cast"}));
  // The player must be called back with the token it was given on approval. The two defaults
  // differ, so a token missing on both sides would not pass as equal.
  EXPECT_EQ(Json::parse(receiver.requests()[1].body).value("transportToken", ""), approved.value("transportToken", "?"));

  // This one document is sent twice with the same action id. The first reply still says "approved"
  // because the stop is only under way; the second reports "stopped", and the worker has seen a
  // single "desktopStop".
  Json stop = wire::envelope("stopSession", "player-1");
  stop.update({{"sessionId", approved.at("sessionId")},
               {"authorizationGeneration", approved.at("authorizationGeneration")},
               {"actionId", wire::nonce()}});
  const int arms = count("arm");
  EXPECT_EQ(overControlPort(stop).value("status", ""), "approved") << "stopping";
  settle();
  EXPECT_EQ(lease().state, DesktopLeaseState::stopped);
  EXPECT_EQ(overControlPort(stop).value("status", ""), "stopped");
  EXPECT_EQ(count("desktopStop"), 1);
  // One more arm after the stop: the worker goes back to waiting for the receiver it was armed for
  // before the session.
  EXPECT_EQ(count("arm"), arms + 1);
  EXPECT_FALSE(service->activity());
}

TEST_F(HostServiceNativeDesktop, AStartConfiguresTheWorkerRecordsTheActivityAndCallsThePlayerBack) {
  ScriptedReceiver receiver(playerIdentity, player());
  startService(receiver);
  std::vector<std::string> hooks;
  // The three callbacks write to one list, so their order can be checked as well as their values.
  service->setOnDesktopProfile([&](const StreamProfile& profile) {
    hooks.push_back("profile " + std::to_string(profile.width) + "x" + std::to_string(profile.height));
  });
  service->setOnRemoteCastAccepted([&](const std::string& address, const std::string& name, const std::string& kind) {
    hooks.push_back("accepted " + address + " " + name + " " + kind);
  });
  service->setActivityChanged([&] { hooks.push_back("activity"); });

  ASSERT_EQ(requestSession().value("status", ""), "approved");
  settle();
  EXPECT_EQ(outcome(), Outcome::started);
  const auto started = lease();

  // The worker got the authorization with the desktop profile.
  const auto commands = workerCommands();
  const auto configure = std::find_if(commands.begin(), commands.end(),
                                      [](const EngineIPCCommand& c) { return c.action == "desktopConfigure"; });
  ASSERT_NE(configure, commands.end());
  EXPECT_EQ(configure->desktop->generation, started.authorization->generation);
  // The request named no media profile, so these values come from the armed display profile.
  EXPECT_EQ((std::array{configure->profile->width, configure->profile->height, configure->profile->fps,
                        configure->profile->bitrateMbps}),
            (std::array<std::int64_t, 4>{1920, 1080, 60, 20}));
  EXPECT_EQ(configure->profile->desktopAudioAllowed, true);
  // The request's scopes were audio on and input off, and the worker's profile has to reflect
  // both.
  EXPECT_FALSE(configure->profile->remoteInputEnabled);

  // The player was asked who it is, then told to connect, as this host.
  ASSERT_EQ(receiver.paths(), (std::vector<std::string>{"GET /v1/info", "POST /v1/zyl-cast"}));
  const auto requests = receiver.requests();
  for (const auto& request : requests) {
    // The host identifies itself by its TLS key and the two device headers. The check further down
    // makes sure that no Authorization header is sent along with them.
    EXPECT_EQ(request.clientKey, ZYLDeviceIdentity::loaded().publicKeyHash());
    EXPECT_NE(request.head.find("X-Zyl-Device-Id: " + service->hostID() + "\r\n"), std::string::npos);
    EXPECT_NE(request.head.find("X-Zyl-Device-Name: " + HostService::wireHostName(discoveryHostName()) + "\r\n"),
              std::string::npos);
    EXPECT_EQ(request.head.find("Authorization:"), std::string::npos);
  }
  EXPECT_NE(requests[1].head.find("Content-Type: application/json\r\n"), std::string::npos);
  const Json start = Json::parse(requests[1].body);
  // The start message has to pass the wire parser, which throws on a document it does not accept;
  // the fields below are then compared one by one.
  EXPECT_NO_THROW(wire::callback(start, wire::kInputScope));
  EXPECT_EQ(start.value("hostAddress", ""), "127.0.0.1");
  EXPECT_EQ(start.value("hostPlatform", ""), "linux");
  EXPECT_EQ(start.value("sessionId", ""), started.authorization->session);

  // The session is the host's activity, shown to the window.
  const auto activity = service->activity();
  ASSERT_TRUE(activity);
  EXPECT_EQ((std::array{activity->address, activity->accessCode, activity->name}),
            (std::array<std::string, 3>{"127.0.0.1", "", "Laptop"}));
  EXPECT_EQ(Access::desktopGeneration(*service), started.authorization->generation);
  // The window reads the activity from the published state, so it has to appear there with the
  // same id and not just in the service's own getter.
  ASSERT_TRUE(service->state().current()->activity);
  EXPECT_EQ(service->state().current()->activity->id, activity->id);
  // The broker's own changes also reach activityChanged; the start's three come together.
  const std::vector<std::string> announced = {"profile 1920x1080", "accepted 127.0.0.1 Laptop desktop", "activity"};
  // The search looks for the three entries as an unbroken run anywhere in the list, so other
  // "activity" entries before or after them do no harm.
  EXPECT_TRUE(pumpUntil([&] { return std::search(hooks.begin(), hooks.end(), announced.begin(), announced.end()) != hooks.end(); }));
  service->setActivityChanged({});  // the stop calls it from the lifecycle queue

  // The host user stops it: the worker ends it, the activity ends, the
  // worker is armed for the last receiver again.
  bool ended = false;
  service->setOnSessionEnded([&] { ended = true; });
  const int arms = count("arm");
  EXPECT_TRUE(stopFromUI(started));
  EXPECT_EQ(lease().state, DesktopLeaseState::stopped);
  EXPECT_FALSE(service->activity());
  EXPECT_FALSE(Access::desktopGeneration(*service));
  EXPECT_EQ(count("arm"), arms + 1);
  const auto actions = workerActions();
  // The right side is one past the last arm. With arm, desktopConfigure, desktopStop, arm the test
  // is 2 < 4; without the arm after the stop it would be 2 < 1 and fail.
  EXPECT_LT(std::find(actions.begin(), actions.end(), "desktopStop") - actions.begin(),
            std::find(actions.rbegin(), actions.rend(), "arm").base() - actions.begin());
  // The end of the session is announced through the main queue, so the test pumps it before it
  // looks at the published state.
  EXPECT_TRUE(pumpUntil([&] { return ended; }));
  EXPECT_FALSE(service->state().current()->activity);
}

TEST_F(HostServiceNativeDesktop, TheMediaProfileReachesTheWorker) {
  ScriptedReceiver receiver(playerIdentity, player());
  startService(receiver);
  // These values differ from the armed 1920x1080 at 60 fps and 20 Mbps, so the comparison shows
  // that the request's media profile won over the passive one.
  const Json media = smart::DesktopMediaProfile(1280, 720, 30, 12, "normal", "hevc").json();
  ASSERT_EQ(requestSession(media).value("status", ""), "approved");
  settle();
  EXPECT_EQ(outcome(), Outcome::started);
  for (const auto& command : workerCommands()) {
    if (command.action != "desktopConfigure") continue;
    EXPECT_EQ((std::array{command.profile->width, command.profile->height, command.profile->fps,
                          command.profile->bitrateMbps}),
              (std::array<std::int64_t, 4>{1280, 720, 30, 12}));
    EXPECT_EQ(command.profile->videoCodec, StreamVideoCodec::hevc);
  }
}

TEST_F(HostServiceNativeDesktop, EveryWayAStartCanEnd) {
  struct Row {
    const char* name;
    ScriptedReceiver::Answer answer;
    // Environment variables that script the worker for this row.
    std::vector<std::pair<const char*, const char*>> worker;
    bool activityBound;
    Outcome expected;
    std::vector<std::string> calls;  // what the player's API was asked
  };
  const std::vector<std::string> both = {"GET /v1/info", "POST /v1/zyl-cast"};
  const std::vector<std::string> info = {"GET /v1/info"};
  const auto answering = [](int status, std::string body) {
    return [status, body](const ScriptedReceiver::Request&) { return http(status, body); };
  };
  // The calls column shows how far each start got: nothing when the configuration fails or a cast
  // is bound, the info request alone when that answer is rejected, and both when the
  // acknowledgement decides. The 403 row carries a valid info body, so the status alone ends it,
  // and the oversized body is one byte over the limit.
  const std::vector<Row> rows = {
      {"acknowledged", player(), {}, false, Outcome::started, both},
      {"worker refuses the configuration", player(), {{"ZYL_FAKE_WORKER_REFUSE", "desktopConfigure"}}, false,
       Outcome::refused, {}},
      {"worker silent on the configuration", player(), {{"ZYL_FAKE_WORKER_LATE", "desktopConfigure:3000"}}, false,
       Outcome::abandoned, {}},
      {"a cast already bound", player(), {}, true, Outcome::abandoned, {}},
      {"info with an extra key", player([](Json& i) { i["extra"] = 1; }), {}, false, Outcome::abandoned, info},
      {"info not ready", player([](Json& i) { i["status"] = "busy"; }), {}, false, Outcome::abandoned, info},
      {"info of another receiver", player([](Json& i) { i["receiverId"] = "player-2"; }), {}, false,
       Outcome::abandoned, info},
      {"info status 403", answering(403, readyInfo().dump()), {}, false, Outcome::abandoned, info},
      {"info not JSON", answering(200, "ready"), {}, false, Outcome::abandoned, info},
      {"info over 16 KiB", answering(200, std::string(wire::limit + 1, ' ')), {}, false, Outcome::abandoned, info},
      {"ack of another generation", player({}, [](Json& a) { a["authorizationGeneration"] = std::string(32, 'a'); }),
       {}, false, Outcome::abandoned, both},
      {"ack of another session", player({}, [](Json& a) { a["sessionId"] = std::string(32, 'a'); }), {}, false,
       Outcome::abandoned, both},
      {"ack not accepted", player({}, [](Json& a) { a["status"] = "pending"; }), {}, false, Outcome::abandoned, both},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::unique_ptr<test::ScopedEnvironment>> environment;
    // Set before the service starts its worker and kept until the end of the row, so one row's
    // script does not reach the next.
    for (const auto& [key, value] : row.worker) environment.push_back(std::make_unique<test::ScopedEnvironment>(key, value));
    ScriptedReceiver receiver(playerIdentity, row.answer);
    startService(receiver);

    // The gate holds the lifecycle queue between approval and start. This gives the row with a
    // bound cast a definite moment to bind it; without the gate the start might already have run.
    std::promise<void> gate;
    Access::block(*service, gate.get_future().share());
    ASSERT_EQ(requestSession().value("status", ""), "approved");
    if (row.activityBound) Access::bind(*service, HostSessionBinding{"cast-1", "10.0.0.9", "ABCD", "TV"});
    gate.set_value();
    settle();

    EXPECT_EQ(name(outcome()), name(row.expected));
    // The worker is asked to configure in each row, even where a cast is already bound, so every
    // failure here comes after that command was sent.
    EXPECT_EQ(count("desktopConfigure"), 1);
    EXPECT_EQ(receiver.paths(), row.calls);
    // A start that recorded its activity leaves it to the stop, which ends it.
    if (row.activityBound) EXPECT_EQ(service->activity()->id, "cast-1");
    else EXPECT_FALSE(service->activity() && row.expected != Outcome::started);
  }
}

TEST_F(HostServiceNativeDesktop, StartsThatCannotBeginCompleteFalseBeforeTheWorkerIsAsked) {
  ScriptedReceiver receiver(playerIdentity, player());
  startService(receiver);
  // A normal start comes first, to obtain a real lease. The altered copies below are then handed
  // directly to the start step, past the broker.
  ASSERT_EQ(requestSession().value("status", ""), "approved");
  settle();
  const auto approved = lease();
  ASSERT_EQ(count("desktopConfigure"), 1);

  // Three conditions are broken in turn: the lease has an authorization, its generation is the
  // current one, and the service has a passive arm. The arm goes last because dropping it would
  // affect the other attempts too.
  auto withoutAuthorization = approved;
  withoutAuthorization.authorization.reset();
  // The optional tells a start that completed with false from one that did not complete at all.
  EXPECT_EQ(Access::start(*service, withoutAuthorization), std::optional<bool>(false));
  auto superseded = approved;
  superseded.authorization->generation = std::string(32, 'e');
  EXPECT_EQ(Access::start(*service, superseded), std::optional<bool>(false));
  Access::dropPassiveArm(*service);
  EXPECT_EQ(Access::start(*service, approved), std::optional<bool>(false));
  // The one configuration is that of the first start; the three failed attempts added none.
  EXPECT_EQ(count("desktopConfigure"), 1);
}

TEST_F(HostServiceNativeDesktop, AStopCountsOnlyWhatTheWorkerConfirms) {
  // The worker refuses "desktopStop" and names the owner below.
  const std::string named(32, 'b');
  struct Row {
    const char* name;
    std::string owner;
    bool ownGeneration;  // the stopped lease has the owner's generation
    bool stopped;
  };
  // A refused stop makes the service ask who owns the worker. Another owner means this session is
  // gone, so the stop counts. The same generation means it is still running. An empty answer
  // proves neither and is treated as not stopped.
  const std::vector<Row> rows = {
      {"owner of another generation", named, false, true},
      {"owner of the same generation", named, true, false},
      {"no owner", "", false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    test::ScopedEnvironment refuse("ZYL_FAKE_WORKER_REFUSE", "desktopStop");
    test::ScopedEnvironment owner("ZYL_FAKE_WORKER_OWNER", row.owner);
    ScriptedReceiver receiver(playerIdentity, player());
    startService(receiver);
    ASSERT_EQ(requestSession().value("status", ""), "approved");
    settle();
    const auto started = lease();
    const auto activity = service->activity();
    const int arms = count("arm");

    // The real generation is not known when the worker's script is set, so the match is made from
    // the other side: a copy of the lease takes the scripted owner's generation. It is passed to
    // the service directly because the broker holds no such generation.
    if (row.ownGeneration) {
      auto same = started;
      same.authorization->generation = row.owner;
      EXPECT_EQ(Access::stop(*service, same), row.stopped);
    } else {
      EXPECT_EQ(stopFromUI(started), row.stopped);
    }
    // The question is asked once per stop, whatever the answer.
    EXPECT_EQ(count("desktopOwnership"), 1);
    if (row.stopped) {
      EXPECT_EQ(lease().state, DesktopLeaseState::stopped);
      EXPECT_FALSE(service->activity());
      EXPECT_EQ(count("arm"), arms + 1);
    } else {
      // After an unconfirmed stop the lease, the activity and the generation all stay and nothing
      // is armed, so the session the worker may still be running is not forgotten or overwritten.
      EXPECT_EQ(lease().state, DesktopLeaseState::approved);
      EXPECT_EQ(service->activity(), activity);
      EXPECT_EQ(Access::desktopGeneration(*service), started.authorization->generation);
      EXPECT_EQ(count("arm"), arms);
    }
  }
}

// After a worker loss the approved session ends only when the worker now
// serves another desktop generation.
TEST_F(HostServiceNativeDesktop, AfterAWorkerLossOnlyASessionTheWorkerNoLongerServesEnds) {
  struct Row {
    const char* name;
    std::string owner;  // what "desktopOwnership" names
    bool ends;
  };
  // With "configured" the scripted worker names the generation it was last configured with. The
  // last row matters most: an empty answer is no proof that the session was replaced, so it is
  // kept.
  const std::vector<Row> rows = {
      {"the session's own generation", "configured", false},
      {"another generation", std::string(32, 'b'), true},
      {"no generation", "", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    test::ScopedEnvironment owner("ZYL_FAKE_WORKER_OWNER", row.owner);
    ScriptedReceiver receiver(playerIdentity, player());
    startService(receiver);
    ASSERT_EQ(requestSession().value("status", ""), "approved");
    settle();
    ASSERT_EQ(name(outcome()), name(Outcome::started));

    // The loss is reported by hand, and settle() then waits for the ownership question and for
    // anything the answer sets off.
    Access::workerLost(*service);
    settle();
    EXPECT_EQ(count("desktopOwnership"), 1);
    const auto after = lease();
    if (row.ends) {
      // The lease ends as failed and not as stopped, since nobody asked for this end.
      EXPECT_EQ(after.state, DesktopLeaseState::failed);
    } else {
      EXPECT_EQ(after.state, DesktopLeaseState::approved);
      EXPECT_FALSE(after.stopping);
    }
  }
}

TEST_F(HostServiceNativeDesktop, AStopOfAnotherGenerationLeavesTheActivityAndArmsNothingWhileARequestIsLive) {
  ScriptedReceiver receiver(playerIdentity, player());
  startService(receiver);
  ASSERT_EQ(requestSession().value("status", ""), "approved");
  settle();
  const auto started = lease();
  const auto activity = service->activity();
  ASSERT_TRUE(activity);
  const int arms = count("arm");

  // A copy of the live lease with another generation. Stopping it succeeds, but the current
  // session's activity and generation must stay, because they are cleared only for the generation
  // they belong to.
  auto older = started;
  older.authorization->generation = std::string(32, 'c');
  EXPECT_TRUE(Access::stop(*service, older));
  EXPECT_EQ(service->activity(), activity);
  EXPECT_EQ(Access::desktopGeneration(*service), started.authorization->generation);
  EXPECT_EQ(count("arm"), arms) << "the live request still holds the worker";

  // Without an authorization there is no generation to stop, so the result is false and not an
  // empty success.
  auto unauthorized = started;
  unauthorized.authorization.reset();
  EXPECT_FALSE(Access::stop(*service, unauthorized));
}

// The ids match no lease. The window still gets its answer, so a caller waiting for the callback
// does not hang, and the worker is not contacted.
TEST_F(HostServiceNativeDesktop, AStopFromTheWindowOfAnUnknownSessionIsFalse) {
  ScriptedReceiver receiver(playerIdentity, player());
  startService(receiver);
  std::optional<bool> stopped;
  service->stopDesktopFromUI(std::string(32, 'a'), std::string(32, 'b'), [&](bool value) {
    // The callback has to arrive on the main queue in this failing case too, since window code may
    // rely on that.
    EXPECT_TRUE(platform::MainQueue::isCurrent());
    stopped = value;
  });
  ASSERT_TRUE(pumpUntil([&] { return stopped.has_value(); }));
  EXPECT_FALSE(*stopped);
  EXPECT_EQ(count("desktopStop"), 0);
}

}  // namespace
}  // namespace host_service_test
}  // namespace zyl::host
