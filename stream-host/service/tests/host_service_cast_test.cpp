// Casting to a television receiver: the checks, the teardown of each
// failure, the launch and the media watchdog against the scripted worker
// and a scripted television app; and one cast end to end, from pairing by
// code to decoded frames, with the real worker on the synthetic sources and
// the system's own receiver service and stream receiver as the television.
#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.hpp"
#include "platform/display/fake_display_service.hpp"
#include "platform/keychain.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "stream-core/receiver/stream_receiver.hpp"
#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/secure-control/local_access.hpp"
#include "stream-host/secure-control/local_store.hpp"
#include "stream-host/secure-control/pairing_exchange.hpp"
#include "stream-host/secure-control/secure_control_error.hpp"
#include "stream-host/secure-control/tests/client_test_support.hpp"
#include "stream-host/secure-control/tests/paired_player.hpp"
#include "stream-host/secure-control/trust_store.hpp"
#include "stream-host/service/host_service_error.hpp"
#include "stream-host/service/tests/host_service_fixture.hpp"
#include "tests/support/television_receiver.hpp"

namespace zyl::host::host_service_test {
namespace {

namespace wire = smart::DesktopWire;
using platform::Json;

// The address given to every successful cast here, and also the host name under which the trust
// store holds the television's key, so the scripted and the real receiver are both looked up by
// it.
constexpr const char* kTV = "127.0.0.1";
// Compared word for word with both the status callback and the state's status. The 10 seconds in
// the text are the limit the watchdog test steps over by one millisecond.
constexpr const char* kNoMedia = "TV tidak membuka koneksi media dalam 10 detik";
// The ids are what the tests compare: 20 means the display is at its original 1440p, 21 means a
// cast has switched it to 1080p.
const platform::DisplayMode k1440{20, 2560, 1440, 60};
const platform::DisplayMode k1080{21, 1920, 1080, 60};

// "" on success, else "<kind> <code or word>: <description>".
std::string describe(std::exception_ptr error) {
  // The check has to come first, because rethrowing a null exception_ptr is undefined behaviour
  // and null is how a completion reports success.
  if (!error) return "";
  try {
    std::rethrow_exception(error);
  } catch (const platform::DomainFailure& failure) {
    // A launcher failure with domain ZYLTestLauncher and code 7 becomes "ZYLTestLauncher 7: Steam
    // tidak terpasang", so one string comparison covers domain, code and text.
    return failure.error().domain + " " + std::to_string(failure.error().code) + ": " + failure.error().description;
  } catch (const HostServiceError& failure) {
    return std::string("host ") + failure.what() + ": " + failure.description();
  } catch (const ZYLSecureControlError& failure) {
    return std::string("secure-control ") + failure.what() + ": " + failure.description();
  } catch (const smart::ZYLSmartError& failure) {
    // Smart and desktop errors carry no description into the result, so a refused cast reads just
    // "desktop unsupported".
    return "smart " + failure.code();
  } catch (const wire::Failure& failure) {
    return std::string("desktop ") + failure.what();
  } catch (const std::exception& failure) {
    // Handlers are tried in order, so this one stays last. Placed earlier it would catch any of
    // the types above that derive from std::exception, and their prefix and code would be lost.
    return std::string("other ") + failure.what();
  }
}

// A workspace whose open calls wait until the test completes them.
class WaitingWorkspace final : public platform::MacApplicationWorkspace {
 public:
  // Storing the completion without calling it holds the cast at its launch step, which lets a test
  // look at what has been sent to the television before it decides the result.
  void openApplication(const std::filesystem::path&, platform::OpenCompletion completion) override {
    pending.push_back(std::move(completion));
  }
  void openURL(const std::string&, platform::OpenCompletion completion) override {
    pending.push_back(std::move(completion));
  }
  platform::ApplicationHandle runningApplication(const std::string&) override { return nullptr; }
  // Answers the oldest waiting open call. There must be one, since front() on an empty vector is
  // undefined, so the caller first pumps until pending is filled.
  void fail(platform::DomainError error) {
    auto completion = std::move(pending.front());
    // Removed before it is called, so a completion that opens something else can append to pending
    // without disturbing the entry in use.
    pending.erase(pending.begin());
    completion(nullptr, std::move(error));
  }
  std::vector<platform::OpenCompletion> pending;
};

// A television app the test scripts: one TLS connection at a time on
// loopback, each answered by its request's path (status 0: closed
// unanswered). Keeps the requests' lines and the last cast body.
class ScriptedTelevision {
 public:
  struct Answer {
    int status = 200;
    std::string body;
  };

  // thread_ is the last member, so the acceptor, the lock and the answers are built before serve()
  // touches them. The lambda holds its own shared pointer to the TLS parameters, and the jthread
  // supplies the stop token.
  explicit ScriptedTelevision(const test::HostIdentity& identity)
      : thread_([this, parameters = identity.parameters()](std::stop_token stop) { serve(stop, parameters); }) {}

  // A television that accepts a cast. Tests replace single answers and put them back from this
  // table, so a path a test overrides in a loop needs an entry here.
  static std::map<std::string, Answer> defaults() {
    return {
        {"/v1/info", {200, R"({"product":"ZYL Stream TV","protocolVersion":2,"device":"Den TV"})"}},
        {"/v1/capabilities",
         {200, R"({"device":"Den TV","apiLevel":2,"h264":{"supported":true},"hevc":{"supported":true}})"}},
        {"/v1/status", {200, R"({"state":"ready"})"}},
        {"/v1/zyl-cast", {200, R"({"status":"starting"})"}},
        {"/v1/stop", {202, R"({"status":"stopping"})"}},
    };
  }

  std::uint16_t port() const { return acceptor_.port(); }
  // Takes effect from the next request, because serve() looks the answer up under the same lock
  // after it has read the request.
  void answer(const std::string& path, Answer answer) {
    std::lock_guard guard(lock_);
    answers_[path] = std::move(answer);
  }
  // Returns a copy, so a test can walk the list while the serving thread appends to it.
  std::vector<std::string> requests() const {
    std::lock_guard guard(lock_);
    return requests_;
  }
  // Matches method and path exactly, as in "POST /v1/stop". It takes its copy through requests()
  // and must not hold lock_ itself, as the mutex is not recursive.
  std::size_t count(const std::string& line) const {
    const auto seen = requests();
    return static_cast<std::size_t>(std::count(seen.begin(), seen.end(), line));
  }
  // Empty until the first cast request, and afterwards it keeps the latest body even when a later
  // cast sends none. Tests therefore check the request count before they rely on it.
  std::optional<Json> castBody() const {
    std::lock_guard guard(lock_);
    return cast_;
  }

 private:
  // The header is read byte by byte up to the blank line, so no body bytes are consumed before
  // their number is known. The body then follows in a single read.
  static std::string readRequest(ZYLTLSConnection& connection) {
    std::string request;
    while (!request.ends_with("\r\n\r\n")) request += test::textOf(connection.readDesktopFrameBytes(1));
    if (const auto length = request.find("Content-Length: "); length != std::string::npos) {
      // 16 is the length of "Content-Length: ", and stoll stops at the carriage return after the
      // digits. Without that header the request is taken to have no body.
      const auto count = std::stoll(request.substr(length + 16));
      if (count > 0) request += test::textOf(connection.readDesktopFrameBytes(count));
    }
    return request;
  }

  void serve(std::stop_token stop, const std::shared_ptr<ZYLTLSParameters>& parameters) {
    while (!stop.stop_requested()) {
      // The short timeout lets an idle loop look at the stop token again after about 50 ms. A
      // longer one would delay the destructor, which joins this thread.
      auto accepted = acceptor_.accept(50ms);
      if (!accepted) continue;
      // Inside the loop, so a failed handshake or a client that hangs up costs only that
      // connection. An exception leaving the thread function would end the whole test process.
      try {
        ZYLTLSConnection connection(std::move(accepted), parameters);
        connection.start(10s);
        const std::string request = readRequest(connection);
        // "POST /v1/stop HTTP/1.1" gives the line "POST /v1/stop", which is recorded, and from it
        // the path "/v1/stop", which selects the answer.
        const std::string line = request.substr(0, request.find(" HTTP/1.1"));
        const std::string path = line.substr(line.find(' ') + 1);
        Answer answer;
        {
          std::lock_guard guard(lock_);
          // Recorded before anything is sent back, so once the service has its reply the test can
          // count the request, and connections closed unanswered are counted too.
          requests_.push_back(line);
          if (path == "/v1/zyl-cast") cast_ = platform::parseJson(request.substr(request.find("\r\n\r\n") + 4));
          // A path without an entry gets a default Answer from operator[], which means status 200
          // with an empty body.
          answer = answers_[path];
        }
        // Leaving the try block destroys the connection, so the caller sees it end without a
        // response, as with a television that cannot be reached.
        if (answer.status == 0) continue;
        // The length comes from the body actually sent, and the connection is announced as closing
        // because the loop serves a single request on each one.
        connection.send(test::bytesOf("HTTP/1.1 " + std::to_string(answer.status) +
                                      " X\r\nContent-Length: " + std::to_string(answer.body.size()) +
                                      "\r\nConnection: close\r\n\r\n" + answer.body),
                        10s);
      } catch (const std::exception&) {
      }
    }
  }

  test::LoopbackAcceptor acceptor_;
  mutable std::mutex lock_;
  std::map<std::string, Answer> answers_ = defaults();
  std::vector<std::string> requests_;
  std::optional<Json> cast_;
  std::jthread thread_;  // last: stopped first
};

// A test calls launch() once, then cast() or start() as often as it needs. Between successful
// casts it calls finishActivity(), because a cast whose activity is still claimed makes the next
// one fail as "in use".
class HostServiceCast : public HostServiceFixture {
 protected:
  HostServiceCast() {
    (void)test::loadedHostIdentity();
    // Removes the stored trust entries, so a television paired by an earlier test is not already
    // known. The pairing test depends on this to prove that the code was used.
    platform::Keychain().deletePassword(ZYLTrustStore::service(), ZYLTrustStore::kAccount);
    // Several expected messages are compared word for word in English, such as "Receiver is in use
    // by Kitchen", so the language cannot be left to the machine's setting.
    HostLocalization::select(HostLanguagePreference::english);
    auto display = platform::FakeDisplayService::active(lease_test::kDisplay, 0, 0, 2560, 1440);
    display.mode = k1440;
    displays->set({display});
    // Offering both modes gives a 1920×1080 stream a mode to switch to, while the display starts
    // at 1440p, so both the switch and the restore are visible in the mode id.
    displays->setModes(lease_test::kDisplay, {k1440, k1080});
  }
  ~HostServiceCast() override {
    // The service belongs to the base class but its callbacks read members of this class, which
    // are destroyed before the base. Releasing it here ends those calls while the members still
    // exist.
    releaseService();
    HostLocalization::select(HostLanguagePreference::automatic);
  }

  // A 1920×1080 H.264 display stream that switches the display and puts it
  // back afterwards.
  static StreamProfile castProfile() {
    StreamProfile profile = displayProfile();
    profile.videoCodec = StreamVideoCodec::h264;
    profile.source.nativeWidth = 2560;
    profile.source.nativeHeight = 1440;
    // With these two settings a successful cast moves the display from mode 20 to mode 21, and its
    // teardown has to bring back 20. A test that must not touch the display uses keepCurrent.
    profile.displayConfiguration = StreamDisplayConfiguration::matchStream;
    profile.restoreDisplayAfterStreaming = true;
    return profile;
  }

  // A started service armed for the television, calling it at `receiverPort`
  // (the scripted one without).
  void launch(const char* worker = ZYL_ENGINE_FAKE_WORKER, std::uint16_t receiverPort = 0) {
    auto settings = options();
    settings.workerExecutable = worker;
    // Port 0 selects the scripted television. A real receiver passes its own port, which also
    // turns off the key authorization at the end of launch().
    settings.receiverPort = receiverPort ? receiverPort : tv.port();
    settings.displays = displays;
    settings.workspace = workspace;
    // Counts its own calls and answers 0 until the call numbered moveAt, then 1. With moveAt at 3
    // the first two reads give 0 and the third gives 1; the default maximum is out of reach, so
    // the generation stays at 0.
    settings.system.trustGeneration = [this]() -> std::uint64_t { return ++generationReads >= moveAt ? 1 : 0; };
    // The signed value leaves room for a failing generator: -1 yields no number, while 0 and above
    // are passed on unchanged.
    settings.system.castRandom = [this] { return drawn.load() < 0 ? std::nullopt : std::optional<std::uint64_t>(drawn.load()); };
    service = HostService::create(std::move(settings));
    service->armForReceiver("K7Q2", castProfile(), ReceiverConnectionMode::physicalTV);
    // The callbacks are installed before start(), so nothing the service reports while starting is
    // missed by the recorded lists.
    service->setOnStatus([this](const std::string& text) { statuses.push_back(text); });
    service->setOnSessionEnded([this] { ++sessionsEnded; });
    service->setOnApplicationState([this](const MacApplicationSessionState& state) { applicationStates.push_back(state); });
    service->start();
    // The scripted television is known by its key; a real one pairs by code.
    if (!receiverPort) ZYLTrustStore::shared().authorize("scripted-tv", host.fingerprint(), kTV, std::nullopt);
  }

  // The defaults describe a cast that succeeds against the default answers, so a test only changes
  // what it is about. Epoch 0 equals the generation reported until moveAt is reached.
  struct Cast {
    StreamProfile profile = castProfile();
    ReceiverConnectionMode mode = ReceiverConnectionMode::physicalTV;
    bool takeover = false;
    std::string launchMode = "desktop";
    std::optional<std::uint64_t> epoch = 0;
  };
  // Starts a cast; its outcome appears once the main queue delivered it.
  std::shared_ptr<std::optional<std::string>> start(const Cast& cast) {
    // Three states share one value: no value means not answered yet, an empty string means
    // success, other text is the error. It is shared, so a completion that arrives after the test
    // stopped waiting still has somewhere to write.
    auto outcome = std::make_shared<std::optional<std::string>>();
    service->cast(kTV, "K7Q2", cast.profile, cast.mode, cast.takeover, cast.launchMode, cast.epoch,
                  [outcome](std::exception_ptr error) {
                    EXPECT_FALSE(outcome->has_value()) << "a second completion";
                    *outcome = describe(error);
                  });
    return outcome;
  }
  std::string cast() { return cast(Cast{}); }
  std::string cast(const Cast& cast) {
    const auto outcome = start(cast);
    // If the wait runs out, this records a failure and the function returns "no answer", so the
    // caller's comparison fails readably instead of reading an empty optional.
    EXPECT_TRUE(pumpUntil([&] { return outcome->has_value(); }));
    // Late duplicates would show up here.
    mainQueue.runPending();
    return outcome->value_or("no answer");
  }

  std::optional<EngineIPCCommand> lastConfigure() const {
    std::optional<EngineIPCCommand> last;
    // The worker's command list keeps growing over all casts of a test, so the scan runs to the
    // end and the latest configure wins.
    for (auto& command : workerCommands()) {
      if (command.action == "configure") last = command;
    }
    return last;
  }
  // Expects the display to exist and to have a mode, as the constructor arranges.
  std::uint32_t displayMode() { return displays->display(lease_test::kDisplay)->mode->id; }
  // The activity is given back and the display restored.
  void expectTornDown() {
    EXPECT_EQ(service->activity(), std::nullopt);
    EXPECT_EQ(displayMode(), k1440.id);
  }

  // A member rather than a local, so the pairing library's variable is set before launch() creates
  // the service and stays set for the whole test.
  const test::ScopedEnvironment library_{std::string(ZYLPairingExchange::kLibraryVariable), ZYL_PAIRING_LIBRARY};
  std::shared_ptr<platform::FakeDisplayService> displays = std::make_shared<platform::FakeDisplayService>();
  std::shared_ptr<WaitingWorkspace> workspace = std::make_shared<WaitingWorkspace>();
  // Built from the base fixture's host identity, which is why launch() can authorize it under
  // host.fingerprint().
  ScriptedTelevision tv{host};
  // Atomic, like the two values below, because the service's hooks read them wherever a cast is
  // running while the test changes them between casts.
  std::atomic<std::uint64_t> generationReads = 0;
  std::atomic<std::uint64_t> moveAt = UINT64_MAX;
  std::atomic<std::int64_t> drawn = 0x1234'5678'9abc;  // negative: the generator fails
  std::vector<std::string> statuses;
  int sessionsEnded = 0;
  std::vector<MacApplicationSessionState> applicationStates;
};

TEST_F(HostServiceCast, ASecondCastWhileOneRunsIsRefusedAndLeavesTheFirst) {
  launch();
  ASSERT_EQ(cast(), "");
  const auto first = service->activity();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->address, kTV);
  EXPECT_EQ(first->accessCode, "K7Q2");
  // The number of actions so far, used as a starting point: sessionActions(commands) then reports
  // only what the second cast caused.
  const auto commands = workerActions().size();
  EXPECT_EQ(cast(), "secure-control unavailable: Host sedang digunakan");
  EXPECT_EQ(service->activity(), first);
  EXPECT_EQ(sessionActions(commands), std::vector<std::string>{});
  // Still one request in total, so the refusal came before the television was asked for a second
  // cast.
  EXPECT_EQ(tv.count("POST /v1/zyl-cast"), 1u);
}

TEST_F(HostServiceCast, APendingDesktopRequestRefusesTheCastAsUnsupported) {
  launch();
  // Opened with the service's own host id, fingerprint and folder, so the pairing written here is
  // one the service will find when the player asks for the desktop.
  ZYLLocalStore store(service->hostID(), host.fingerprint(), "host", storeRoot());
  test::HostIdentity player;
  const auto record = zyl::test::acceptPlayer(store, player.fingerprint());
  Json request = wire::envelope("requestSession", "player-1");
  request["receiverName"] = "Laptop";
  request["clientRequestId"] = std::string(32, 'c');
  request["sourceId"] = "default";
  request["sourceGeneration"] = lease_test::record().geometry.generation();
  request["scopes"] = Json{{"video", true}, {"audio", true}, {"input", false}};
  const DesktopHostPeer peer{record.id, record.key, "127.0.0.1", 0, "127.0.0.1", std::nullopt, record, ""};
  const std::string status = service->desktop()->handle(request, peer, false, 0).value("status", "");
  // Whether the request waits for the user or is granted at once depends on the broker's policy.
  // Either way the broker is busy, which is the precondition being set up.
  ASSERT_TRUE(status == "pending" || status == "approved") << status;
  ASSERT_TRUE(service->desktop()->busy());

  EXPECT_EQ(cast(), "desktop unsupported");
  const auto activity = service->activity();
  EXPECT_TRUE(!activity || activity->accessCode.empty()) << "no cast was claimed";
  // Not even the info request went out, so the broker is consulted before the first contact with
  // the television.
  EXPECT_EQ(tv.requests(), std::vector<std::string>{});
}

TEST_F(HostServiceCast, TheReceiversAnswersAndTheProfileDecide) {
  launch();
  struct Case {
    const char* name;
    std::map<std::string, ScriptedTelevision::Answer> answers;
    std::function<void(Cast&)> adjust;
    std::string expected;
    std::optional<bool> takeoverSent;  // none: no cast request went out
  };
  // The client id differs from this host's id and the state is not ready, which together make the
  // television count as taken. The host name supplies "Kitchen" in the expected message.
  const std::string other = R"({"state":"starting","activeClientId":"host-other","activeHost":"Kitchen"})";
  // A row lists only the answers that differ from the defaults and, where needed, a change to the
  // request. "limitation" is a marker for the loop, which then checks only the ZYLHost 11 prefix
  // and not the wording.
  const Case cases[] = {
      {"a newer protocol", {{"/v1/info", {200, R"({"product":"ZYL Stream TV","protocolVersion":3})"}}}, {},
       "ZYLHost 3: TV tidak kompatibel dengan ZYL Protocol v2", std::nullopt},
      {"another product", {{"/v1/info", {200, R"({"product":"Other TV","protocolVersion":2})"}}}, {},
       "ZYLHost 3: TV tidak kompatibel dengan ZYL Protocol v2", std::nullopt},
      {"capabilities it cannot state", {{"/v1/capabilities", {200, R"({"device":"Den TV"})"}}}, {},
       "ZYLHost 10: Receiver TV perlu diperbarui agar capability stream dapat diperiksa", std::nullopt},
      {"a decoder too small",
       {{"/v1/capabilities",
         {200, R"({"device":"Den TV","apiLevel":2,"h264":{"supported":true,"maxWidth":1280,"maxHeight":720},)"
               R"("hevc":{"supported":false}})"}}},
       {}, "limitation", std::nullopt},
      {"HDR with full range before the 4:4:4 and upscaler rules", {},
       [](Cast& c) {
         // The profile breaks several rules at once, so the expected text also fixes their order:
         // the full range conflict must be reported before the 4:4:4 or the upscaler one.
         c.profile.dynamicRange = StreamDynamicRange::hdr;
         c.profile.colorRange = StreamColorRange::full;
         c.profile.chromaSampling = StreamChromaSampling::yuv444;
         c.profile.scalingProcessor = StreamScalingProcessor::metalFXSpatial;
       },
       "ZYLHost 12: Full range is not available with HDR yet", std::nullopt},
      {"another client starting", {{"/v1/status", {200, other}}}, {},
       "host receiverBusy: Receiver is in use by Kitchen", std::nullopt},
      {"another client starting, taken over", {{"/v1/status", {200, other}}}, [](Cast& c) { c.takeover = true; }, "",
       true},
      {"an unreachable status", {{"/v1/status", {0, ""}}}, {}, "", false},
      {"a status that is not an object", {{"/v1/status", {200, "[1]"}}}, {}, "", false},
      {"the receiver refuses the cast", {{"/v1/zyl-cast", {409, R"({"error":"takeover_denied"})"}}}, {},
       "host takeoverDenied: The takeover request was denied on the receiver", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [path, answer] : c.answers) tv.answer(path, answer);
    // Requests and worker actions pile up across the rows on one service, so each row is judged by
    // the difference from these two counts.
    const auto casts = tv.count("POST /v1/zyl-cast");
    const auto commands = workerActions().size();
    Cast request;
    if (c.adjust) c.adjust(request);
    const std::string outcome = cast(request);
    if (c.expected == "limitation") {
      EXPECT_TRUE(outcome.starts_with("ZYLHost 11: ")) << outcome;
    } else {
      EXPECT_EQ(outcome, c.expected);
    }
    // Tests whether takeoverSent has a value, not what it holds: false still means that one cast
    // request went out, carrying requestTakeover false.
    EXPECT_EQ(tv.count("POST /v1/zyl-cast") - casts, c.takeoverSent ? 1u : 0u);
    if (c.takeoverSent) {
      EXPECT_EQ(tv.castBody()->at("requestTakeover"), *c.takeoverSent);
    }
    // On success the session stays configured and the display is at 1080p. On failure the commands
    // show how far it got: a 409 from the television leaves configure, endConfigured, arm, while
    // an incompatible one leaves only the last two.
    if (outcome.empty()) {
      EXPECT_EQ(service->activity()->address, kTV);
      EXPECT_EQ(sessionActions(commands), std::vector<std::string>{"configure"});
      EXPECT_EQ(displayMode(), k1080.id);
      // Gives up the claim, since the next row would otherwise be refused as already in use.
      service->finishActivity(std::nullopt);
    } else {
      // The passive arm comes back where a session may have been set up.
      EXPECT_EQ(sessionActions(commands), c.takeoverSent ? (std::vector<std::string>{"configure", "endConfigured", "arm"})
                                                         : (std::vector<std::string>{"endConfigured", "arm"}));
      expectTornDown();
    }
    // Restores just the overridden paths, so a row cannot inherit the previous row's answers.
    for (const auto& [path, answer] : c.answers) tv.answer(path, ScriptedTelevision::defaults().at(path));
  }
}

TEST_F(HostServiceCast, AnEmulatorGetsTheLightProfileOverLoopbackWithoutReceiverLimits) {
  launch();
  // Limits that would refuse the full profile on a television.
  tv.answer("/v1/capabilities",
            {200, R"({"device":"Emulator","apiLevel":2,"h264":{"supported":true,"maxWidth":1280,"maxHeight":720},)"
                  R"("hevc":{"supported":false}})"});
  Cast request;
  request.mode = ReceiverConnectionMode::adbEmulator;
  // Far above what is expected in the end, so the 30 fps in the body shows that the emulator's
  // profile replaces the requested one rather than merely passing it through.
  request.profile.fps = 120;
  ASSERT_EQ(cast(request), "");
  const Json body = *tv.castBody();
  // The whole object is compared, so an added or missing field fails as well. The token travels as
  // decimal text: 0x123456789abc is sent as "20015998343868".
  EXPECT_EQ(body, (Json{{"hostAddress", "127.0.0.1"},
                        {"port", 48300},
                        {"scalingMode", "fit"},
                        {"mouseMode", "desktopAbsolute"},
                        {"clientId", service->hostID()},
                        {"hostName", HostService::wireHostName(discoveryHostName())},
                        {"touchControlMode", "auto"},
                        {"gamepadAvailable", false},
                        {"hostPlatform", "linux"},
                        {"transportToken", std::to_string(0x1234'5678'9abcull)},
                        {"width", 1280},
                        {"height", 720},
                        {"fps", 30},
                        {"hdr", false},
                        {"colorRange", "limited"},
                        {"requestTakeover", false}}));
  const auto configure = lastConfigure();
  ASSERT_TRUE(configure && configure->profile);
  // The worker must get the number the receiver was given, since the two sides of the stream are
  // matched by it.
  EXPECT_EQ(configure->token, 0x1234'5678'9abcull);
  EXPECT_EQ(configure->profile->bitrateMbps, 6);
  EXPECT_EQ(configure->profile->videoCodec, StreamVideoCodec::h264);
  EXPECT_EQ(configure->profile->dynamicRange, StreamDynamicRange::sdr);
  // The emulator's display is left alone.
  EXPECT_EQ(displayMode(), k1440.id);

  // Ends the emulator's cast so that the next call is judged by the receiver's limits and not
  // refused because an activity is running. With 1280×720 as the decoder's maximum, the 1080p
  // request then fails.
  service->finishActivity(std::nullopt);
  request.mode = ReceiverConnectionMode::physicalTV;
  EXPECT_TRUE(cast(request).starts_with("ZYLHost 11: ")) << "the same limits refuse a television";
}

TEST_F(HostServiceCast, TheSessionTokenComesFromTheGeneratorWithZeroAndOneAsOne) {
  launch();
  struct Case {
    std::int64_t drawn;
    std::string outcome;
    std::optional<std::string> token;
  };
  // A draw of 0 is raised to 1, while 1 and 2 pass unchanged. With -1 there is no number at all,
  // and the cast must fail before a request reaches the television.
  const Case cases[] = {
      {0, "", "1"},
      {1, "", "1"},
      {2, "", "2"},
      {-1, "secure-control unavailable: Gagal membuat token sesi", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.drawn);
    drawn = c.drawn;
    const auto casts = tv.count("POST /v1/zyl-cast");
    EXPECT_EQ(cast(), c.outcome);
    // Asserted rather than expected, because castBody() keeps the last body and would otherwise
    // show the token of an earlier row.
    ASSERT_EQ(tv.count("POST /v1/zyl-cast") - casts, c.token ? 1u : 0u);
    if (c.token) {
      EXPECT_EQ(tv.castBody()->at("transportToken"), *c.token);
    }
    service->finishActivity(std::nullopt);
  }
}

TEST_F(HostServiceCast, TheTrustGenerationMovingAtAnyCheckpointRevokesAndUndoesWhatWasSetUp) {
  launch();
  // Built from the error object itself, so the test follows a change in its wording and fixes only
  // which error is reported.
  const std::string revoked = "secure-control " +
                              std::string(ZYLSecureControlError::accessRevoked().what()) + ": " +
                              ZYLSecureControlError::accessRevoked().description();
  using Commands = std::vector<std::string>;
  struct Case {
    const char* checkpoint;
    std::uint64_t read;  // the read of the generation that sees it moved
    std::string outcome;
    Commands commands;
    bool castSent;
  };
  // Each row moves the generation one read later, and the expected commands grow with the work
  // already done. The first two fail before the worker is involved; read 7 comes after the cast
  // and ends the session without arming again. Moving it at read 8 changes nothing, so a complete
  // cast makes at most seven reads.
  const Case cases[] = {
      {"the start", 1, revoked, {}, false},
      {"after preparing the application", 2, revoked, {}, false},
      {"the start of the work", 3, revoked, {"endConfigured", "arm"}, false},
      {"before the token", 4, revoked, {"endConfigured", "arm"}, false},
      {"after configuring the worker", 5, revoked, {"configure", "endConfigured", "arm"}, false},
      {"after the cast request", 6, revoked, {"configure", "endConfigured", "arm"}, true},
      {"before the launch", 7, revoked, {"configure", "endConfigured"}, true},
      {"nowhere", 8, "", {"configure"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.checkpoint);
    const auto commands = workerActions().size();
    const auto casts = tv.count("POST /v1/zyl-cast");
    // The counter runs on from earlier casts. Reset here, c.read counts from this cast's first
    // checkpoint.
    generationReads = 0;
    moveAt = c.read;
    EXPECT_EQ(cast(), c.outcome);
    EXPECT_EQ(sessionActions(commands), c.commands);
    EXPECT_EQ(tv.count("POST /v1/zyl-cast") - casts, c.castSent ? 1u : 0u);
    if (c.outcome.empty()) {
      service->finishActivity(std::nullopt);
    } else {
      expectTornDown();
    }
  }
}

TEST_F(HostServiceCast, AFailedLaunchStopsTheCastAsQuittingDoesAndReportsTheError) {
  launch();
  Cast request;
  // The desktop mode used elsewhere opens nothing; this one goes through the workspace, where its
  // completion waits for the test.
  request.launchMode = "steam_big_picture";
  const auto outcome = start(request);
  ASSERT_TRUE(pumpUntil([&] { return !workspace->pending.empty(); }));
  // The television has accepted the cast by the time the application is opened, so the failure
  // below has a remote session to undo.
  ASSERT_EQ(tv.count("POST /v1/zyl-cast"), 1u);
  workspace->fail(platform::DomainError{"ZYLTestLauncher", 7, "Steam tidak terpasang"});
  ASSERT_TRUE(pumpUntil([&] { return outcome->has_value(); }));
  EXPECT_EQ(**outcome, "ZYLTestLauncher 7: Steam tidak terpasang");
  // Undoing the cast includes telling the television, once, to stop; otherwise it would go on
  // waiting for a stream.
  EXPECT_EQ(tv.count("POST /v1/stop"), 1u);
  ASSERT_FALSE(applicationStates.empty());
  EXPECT_EQ(applicationStates.back(), MacApplicationSessionState::failed("Steam tidak terpasang"));
  expectTornDown();
}

TEST_F(HostServiceCast, WithoutAMediaConnectionTheWatchdogEndsTheSessionUnlessANewerCastCame) {
  // Set before launch(), because a child process takes its environment when it is started and
  // would not see a later change.
  test::ScopedEnvironment idle("ZYL_FAKE_WORKER_IDLE", "1");
  launch();
  // Starts at the present time, so deadlines already taken from the real clock stay in the future
  // until the test moves it.
  platform::ScopedTestClock clock(platform::monotonicNow());
  ASSERT_EQ(cast(), "");
  const auto id = service->activity()->id;
  const auto commands = workerActions().size();
  EXPECT_EQ(displayMode(), k1080.id);

  // One millisecond past the ten second limit, so the result does not depend on how the exact
  // boundary is treated.
  clock.advance(10s + 1ms);
  ASSERT_TRUE(pumpUntil([&] { return sessionsEnded == 1; }));
  EXPECT_EQ(statuses, std::vector<std::string>{kNoMedia});
  EXPECT_EQ(service->state().current()->status, kNoMedia);
  EXPECT_EQ(sessionActions(commands), (std::vector<std::string>{"endConfigured", "arm"}));
  EXPECT_EQ(displayMode(), k1440.id);
  // It never answers the cast and leaves the activity claimed.
  EXPECT_EQ(service->activity()->id, id);

  // A newer cast silences the earlier one's watchdog.
  service->finishActivity(std::nullopt);
  // The earlier cast starts at 0 s and the newer one at 5 s. The next step brings the clock to
  // 10.001 s, past the first deadline but only 5.001 s into the second, so no session may end yet.
  ASSERT_EQ(cast(), "");
  clock.advance(5s);
  service->finishActivity(std::nullopt);
  ASSERT_EQ(cast(), "");
  clock.advance(5s + 1ms);
  // A real pause, as the test clock does not wait for threads: a watchdog that wrongly fired gets
  // time to queue its report before the count is checked.
  std::this_thread::sleep_for(1s);
  mainQueue.runPending();
  EXPECT_EQ(sessionsEnded, 1);
  // Now 10.001 s have passed since the newer cast, so its own watchdog ends the session. Two
  // statuses in all means the silenced one added none.
  clock.advance(5s);
  ASSERT_TRUE(pumpUntil([&] { return sessionsEnded == 2; }));
  EXPECT_EQ(statuses.size(), 2u);
}

TEST_F(HostServiceCast, StoppingACastWhoseReceiverNeverConnectedGivesTheActivityBack) {
  test::ScopedEnvironment idle("ZYL_FAKE_WORKER_IDLE", "1");
  launch();
  ASSERT_EQ(cast(), "");
  // Waits for the stop to be answered but leaves the answer itself unchecked; what counts
  // afterwards is whether the activity is still claimed.
  const auto stop = [&](const std::string& address) {
    std::optional<std::string> stopped;
    service->stop(address, "K7Q2", [&](std::exception_ptr error) { stopped = describe(error); });
    EXPECT_TRUE(pumpUntil([&] { return stopped.has_value(); }));
  };

  stop("127.0.0.2");  // another receiver's stop leaves this cast alone
  ASSERT_TRUE(service->activity());
  EXPECT_EQ(service->activity()->address, kTV);

  stop(kTV);
  EXPECT_EQ(service->activity(), std::nullopt);
  EXPECT_EQ(cast(), "") << "the host casts again";
}

// The television's side: the stream receiver the receiver service's
// stream handler starts (on a thread of its own, so the cast request is
// answered at once) and its stop handler stops.
struct TelevisionPlayer {
  std::mutex lock;
  std::shared_ptr<core::ZYLStreamReceiver> receiver;
  std::jthread starting;
  std::string failure;
  std::atomic<int> frames = 0;

  // The receiver is assigned only after the player exists, because its configuration refers to the
  // player, so it can still be null here.
  ~TelevisionPlayer() {
    if (receiver) receiver->stop();
  }
  void start(const core::ZYLIncomingStreamRequest& request) {
    std::lock_guard guard(lock);
    // The request is copied into the thread, since the handler's reference need not outlive the
    // handler, which returns at once.
    starting = std::jthread([this, request] {
      try {
        receiver->start(request,
                        {false, core::ZYLStreamPlaybackOptions::FramePacing::lowestLatency, 30, false, false},
                        core::UUID{{9}}, std::nullopt, true);
      } catch (const std::exception& error) {
        // Kept as text for the test's failure message. An exception leaving this thread would end
        // the process instead of failing the frame check.
        std::lock_guard guard(lock);
        failure = error.what();
      }
    });
  }
};

TEST_F(HostServiceCast, ACastPairsByCodeAndTheTelevisionDecodesTheStreamUntilItIsStopped) {
  auto player = std::make_shared<TelevisionPlayer>();
  // Given to both the receiver service, which announces it, and the stream receiver, which
  // decodes, so the host cannot be promised something the decoder side does not share.
  const core::ZYLReceiverMediaCapabilities media{true, false, false, false, false, 1920, 1080, 60, 2, false, false};
  test::TelevisionReceiver television(
      {.stream =
           [weak = std::weak_ptr<TelevisionPlayer>(player)](const core::ZYLIncomingStreamRequest& request) {
             if (const auto owner = weak.lock()) owner->start(request);
             return core::ZYLIncomingStreamDecision::accepted();
           },
       .stop =
           [weak = std::weak_ptr<TelevisionPlayer>(player)](std::optional<std::uint64_t> token) {
             // A weak pointer, like in the other handlers, so that they do not keep the player
             // alive; the frame handler would otherwise form a cycle through the receiver the
             // player owns. A stop after the player is gone answers false.
             const auto owner = weak.lock();
             return owner && owner->receiver->stop(token);
           },
       .media = media});
  core::ZYLStreamReceiver::Configuration configuration;
  // The stream receiver uses the same identity and trust store as the receiver service, so a host
  // paired over the service's connection is also recognised on the media connection.
  configuration.identity = television.identity();
  configuration.trustStore = television.sharedTrust();
  configuration.mediaCapabilities = media;
  configuration.permission = [] { return true; };
  configuration.frameHandler = [weak = std::weak_ptr<TelevisionPlayer>(player)](const core::ZYLVideoFrame::Ptr&) {
    if (const auto owner = weak.lock()) ++owner->frames;
  };
  // Must be set before the cast starts, because both the stream and the stop handler call through
  // it without a check.
  player->receiver = core::ZYLStreamReceiver::create(std::move(configuration));
  // The non-zero port means launch() authorizes no key, so the cast has to pair with the code
  // before it can go on.
  launch(ZYL_CAST_TEST_WORKER, television.apiPort());

  Cast request;
  request.profile.width = 640;
  request.profile.height = 360;
  request.profile.fps = 30;
  request.profile.bitrateMbps = 4;
  // The fixture's display offers only 1440p and 1080p, so there is no 640×360 mode to match. The
  // native size is set to that of the worker's synthetic screen.
  request.profile.displayConfiguration = StreamDisplayConfiguration::keepCurrent;
  request.profile.source.nativeWidth = 1920;
  request.profile.source.nativeHeight = 1080;
  request.epoch = std::nullopt;
  moveAt = UINT64_MAX;
  ASSERT_EQ(cast(request), "");
  // The constructor cleared the trust store and launch() added nothing, so this entry can only
  // come from the pairing during the cast.
  EXPECT_EQ(ZYLTrustStore::shared().fingerprint(kTV), television.fingerprint()) << "paired by its code";
  ASSERT_EQ(television.count("stream"), 1u);
  const auto calls = television.log();
  EXPECT_NE(std::find(calls.begin(), calls.end(),
                      "stream " + service->hostID() + " " + HostService::wireHostName(discoveryHostName())),
            calls.end())
      << testing::PrintToString(calls);

  // Several frames rather than one show that decoding continues past the first picture. The
  // message is put together only on failure and takes the lock because the starting thread may
  // write the error text.
  ASSERT_TRUE(pumpUntil([&] { return player->frames.load() >= 10; })) << [&] {
    std::lock_guard guard(player->lock);
    return "the television decoded " + std::to_string(player->frames.load()) + " frames; " + player->failure +
           "; worker: " + testing::PrintToString(statuses);
  }();

  std::optional<std::string> stopped;
  service->stop(kTV, "K7Q2", [&](std::exception_ptr error) { stopped = describe(error); });
  ASSERT_TRUE(pumpUntil([&] { return stopped.has_value(); }));
  EXPECT_EQ(*stopped, "");
  const auto log = television.log();
  // The stopped state has to appear in the television's own log, which shows that the stop reached
  // it and was not just completed on the host.
  EXPECT_NE(std::find_if(log.begin(), log.end(), [](const std::string& entry) {
              return entry.starts_with("state ") && entry.ends_with(" Streaming stopped");
            }), log.end()) << testing::PrintToString(log);
  EXPECT_EQ(television.count("stop"), 1u);
}

}  // namespace
}  // namespace zyl::host::host_service_test
