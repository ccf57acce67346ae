// Players' "desktop" envelopes over mutual TLS on the control port: the
// stream intent the host user allowed gates the request before it reaches
// the broker, and every refusal ends the exchange without a reply line.
#include <algorithm>
#include <atomic>
#include <functional>
#include <future>

#include "platform/clock.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-host/codecs/runtime_video_capabilities.hpp"
#include "stream-host/secure-control/local_access.hpp"
#include "stream-host/secure-control/local_store.hpp"
#include "stream-host/service/tests/host_service_fixture.hpp"

namespace zyl::host::host_service_test {
namespace {

namespace wire = smart::DesktopWire;
using platform::Json;

// Fixture for one player paired in the host's local store. A test registers an intent with
// allow(), sends an envelope over a fresh TLS connection with send(), and then reads the outcome
// in three places: the reply line, the broker's leases through clients(), and the intent's own
// entry through localIntent().
class HostServiceLocal : public HostServiceFixture {
 protected:
  // The service is launched first because the store is opened with its hostID(). The record is
  // then written under the same storeRoot(), with the player's real key fingerprint, so the
  // identity send() connects with is the one on record.
  void SetUp() override {
    launch({}, displayProfile());
    store = std::make_unique<ZYLLocalStore>(service->hostID(), host.fingerprint(), "host", storeRoot());
    // The epoch and the binding are read from the store that accepts the record, so they agree
    // with its present state. Inputs are bit masks: 3 is granted to this player and 7 is what the
    // host could offer.
    record = store->accept(ZYLLocalRecord::parse(Json{{"version", 3},
                                                      {"id", "player-1"},
                                                      {"key", player.fingerprint()},
                                                      {"name", "Ruang tamu"},
                                                      {"address", "127.0.0.1"},
                                                      {"platform", "linux"},
                                                      {"peerRole", "player"},
                                                      {"localRole", "host"},
                                                      {"pairId", std::string(32, '1')},
                                                      {"revision", std::string(32, '2')},
                                                      {"inputDevices", ZYLLocalInputFlags::json(3)},
                                                      {"autoJoin", false},
                                                      {"revoked", false},
                                                      {"remoteRevision", ""},
                                                      {"availableInputs", ZYLLocalInputFlags::json(7)},
                                                      {"epoch", store->epoch()}}),
                           store->binding("player-1"));
  }

  // A started service armed with `profile`, replacing any earlier one.
  void launch(const std::function<void(HostService::Options&)>& adjust, const StreamProfile& profile) {
    // The earlier service is released and the work it left on the main queue is run before its
    // successor exists, so that old callbacks do not land in the middle of the next case.
    releaseService();
    mainQueue.runPending();
    auto settings = options();
    // The geometry is computed afresh on each call, which lets a test change the display under a
    // running service by storing a new dpiShift. The display number follows the caller; the other
    // values come from the shared test record.
    settings.system.geometry = [this](std::uint32_t display) {
      auto geometry = lease_test::record().geometry;
      geometry.display = display;
      geometry.dpi += dpiShift.load();
      return geometry;
    };
    // The adjustment comes after the defaults, so a test can replace any setting, the geometry
    // above included. An empty function, as SetUp passes, is skipped.
    if (adjust) adjust(settings);
    service = HostService::create(std::move(settings));
    // The service is armed before it starts, so the passive display profile is already in place
    // when the first envelope arrives.
    service->armForReceiver("ABCD", profile, ReceiverConnectionMode::physicalTV);
    service->start();
  }

  // Builds the payload of a session request. Its source generation comes from the unshifted test
  // record and not from the service, so the request goes on describing the original display after
  // dpiShift has moved.
  Json session(const std::string& client) const {
    Json document = wire::envelope("requestSession", "player-1");
    document["receiverName"] = "Laptop";
    document["clientRequestId"] = client;
    document["sourceId"] = "default";
    document["sourceGeneration"] = lease_test::record().geometry.generation();
    document["scopes"] = Json{{"video", true}, {"audio", true}, {"input", true}};
    return document;
  }

  // Sends one "desktop" envelope; the reply line, or none when the host
  // ended the exchange.
  std::optional<Json> send(const Json& payload, const std::string& intent, int inputs) {
    // One changing digit gives successive envelopes different identifiers of 32 characters. The
    // first send makes requests 1, so they are 31 ones followed by 1, and 31 twos followed by 1.
    // The digit wraps, so the eleventh send of a test would repeat the first.
    const std::string n = std::to_string(++requests % 10);
    Json envelope = ZYLLocalAccess::envelope("desktop", std::string(31, '1') + n, std::string(31, '2') + n, "player-1", "player",
                                             service->hostID(), host.fingerprint());
    // The pair id and revision come from the accepted record, so the pairing part is valid in each
    // call. What a test varies is the payload, the input mask and the intent; an empty intent
    // string means the request names none.
    envelope.update({{"pairId", record.pairId},
                     {"revision", record.revision},
                     {"payload", payload},
                     {"inputDevices", ZYLLocalInputFlags::json(inputs)},
                     {"streamIntent", intent}});
    ZYLTLSConnection connection("127.0.0.1", *service->controlPort(), player.parameters(host.fingerprint()));
    connection.start(10s);
    // The exchange is line based: the newline completes the request, and the answer is read as one
    // line of up to 65536 bytes.
    connection.send(test::bytesOf(envelope.dump() + "\n"), 10s);
    // Only the read and the parse are guarded. A failure to connect or to send still throws into
    // the test, so a broken setup is not mistaken for a refusal, whereas a closed connection, a
    // timeout or an unparsable line counts as no reply.
    try {
      const auto line = test::textOf(connection.readLine(65536, 10s));
      if (line.empty()) return std::nullopt;
      return Json::parse(line);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }

  // Lists the client request ids of the leases the broker holds. An empty list after a refusal
  // shows that the request was stopped before the broker made a lease for it.
  std::vector<std::string> clients() {
    std::vector<std::string> ids;
    for (const auto& lease : service->desktop()->snapshots(false)) ids.push_back(lease.clientID);
    return ids;
  }

  // Registers an intent for the paired player with input mask 3 and a deadline 60 seconds ahead on
  // the uptime clock. The desktop source is captured at this moment, so a display change made
  // afterwards no longer matches the intent.
  void allow(const std::string& intent) {
    service->registerLocalIntent(intent, record, service->currentDesktopSource(), platform::uptimeSeconds() + 60, 3);
  }

  test::HostIdentity player;
  std::unique_ptr<ZYLLocalStore> store;
  ZYLLocalRecord record;
  // Added to the dpi of the test geometry. It is atomic because the service may read it from its
  // own threads while the test writes it.
  std::atomic<int> dpiShift = 0;
  int requests = 0;
};

TEST_F(HostServiceLocal, ARequestMatchingItsIntentReachesTheBrokerAndBindsTheIntent) {
  const std::string intent(32, 'e');
  const std::string client(32, 'c');
  allow(intent);
  const auto reply = send(session(client), intent, 3);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->at("state"), "authorized");
  EXPECT_EQ(reply->at("payload").value("clientRequestId", ""), client);
  EXPECT_EQ(clients(), std::vector<std::string>{client});
  // An accepted request leaves its client id on the intent. The refusal test below relies on this
  // same field staying empty.
  EXPECT_EQ(service->localIntent(intent)->client, client);
}

// Nothing is registered here and the envelope carries an empty intent. The intent check applies to
// requests that name one, so this request is accepted on the pairing alone.
TEST_F(HostServiceLocal, WithoutAnIntentTheRequestGoesStraightToTheBroker) {
  const std::string client(32, 'c');
  const auto reply = send(session(client), "", 3);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->at("payload").value("clientRequestId", ""), client);
  EXPECT_EQ(clients(), std::vector<std::string>{client});
}

TEST_F(HostServiceLocal, RefusedIntentsEndTheExchangeAndNeverReachTheBroker) {
  struct Case {
    const char* name;
    std::string intent;
    int inputs;
    int dpiShift;
  };
  // Each row breaks one condition of the accepted request: an id that was not registered, input
  // mask 1 where the intent allows 3, or a display whose dpi has moved by 48 since the intent was
  // registered.
  const Case cases[] = {
      {"unknown intent", std::string(32, 'f'), 3, 0},
      {"other inputs", std::string(32, 'e'), 1, 0},
      {"display changed since", std::string(32, 'e'), 3, 48},
  };
  // Registered once, while dpiShift is still 0, so that the last row finds a geometry different
  // from the one the intent recorded.
  allow(std::string(32, 'e'));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dpiShift = c.dpiShift;
    EXPECT_EQ(send(session(std::string(32, 'c')), c.intent, c.inputs), std::nullopt);
    EXPECT_TRUE(clients().empty());
    // The intent stays unbound after a refusal. That also lets the next row start from the same
    // state without registering it again.
    EXPECT_EQ(service->localIntent(std::string(32, 'e'))->client, std::nullopt);
  }
}

// A later first stream purges intents long past their deadline, but not
// one bound to a session that is still approved.
TEST_F(HostServiceLocal, AnApprovedSessionsIntentOutlivesItsGraceWhenAnotherIsRegistered) {
  // The test clock is installed before the first allow(), so the deadlines and the later advance
  // are measured on the same clock.
  platform::ScopedTestClock clock;
  const std::string bound(32, 'e');
  const std::string unused(32, 'd');
  allow(bound);
  allow(unused);
  // The session's start waits behind the gate: it stays approved meanwhile.
  struct Gate {
    // The destructor opens the gate, so it also opens when an ASSERT leaves the test early.
    // Otherwise the lifecycle work would stay blocked while the fixture is torn down.
    std::promise<void> open;
    ~Gate() { open.set_value(); }
  } gate;
  // The block goes in before the request is sent; the start that the approval queues therefore has
  // to wait behind it.
  HostServiceDesktopTestAccess::block(*service, gate.open.get_future().share());
  const auto reply = send(session(std::string(32, 'c')), bound, 3);
  ASSERT_TRUE(reply.has_value());
  ASSERT_EQ(reply->at("payload").value("status", ""), "approved") << reply->dump();

  // Both intents were given 60 seconds. Adding the grace and one more second puts the clock just
  // beyond the point where an unused intent may be kept, whatever the grace constant is.
  clock.advance(60s + std::chrono::seconds(static_cast<int>(LocalIntentTable::kGraceSeconds)) + 1s);
  // Registering another intent is what triggers the purge; moving the clock alone is not relied on
  // to drop anything.
  allow(std::string(32, 'f'));
  EXPECT_TRUE(service->localIntent(bound).has_value()) << "the live session's intent was dropped";
  // The unused intent is the control: its absence proves that the purge ran, so the bound one was
  // kept on purpose and not because nothing was cleaned up.
  EXPECT_FALSE(service->localIntent(unused).has_value());
}

// Adds connection capability requests to the local player. launchWith() replaces the service from
// SetUp with one whose engine, displays and encoder evidence are scripted; document() sends a
// request and returns its payload, and evidence shows what the service asked for on the way.
class HostServiceCapabilities : public HostServiceLocal {
 protected:
  // The arguments of the latest evidence call, with a running count. A test that loops over cases
  // resets it, so that the count covers one case.
  struct Evidence {
    Json request;
    RuntimeCodecProfile trial;
    std::uint16_t allowed = 0;
    bool rtp = false;
    int calls = 0;
  };

  // A complete, acceptable request for the paired player and this host, with the size and rate
  // left to the caller. The test of bad requests starts from it and changes one field at a time.
  Json capabilityRequest(std::int64_t width, std::int64_t height, std::int64_t fps) const {
    return Json{{"product", "ZYL Stream Receiver"}, {"protocolVersion", 3},     {"desktopVersion", 3},
                {"command", "connectionCapabilities"}, {"capabilityVersion", 5}, {"codec", "auto"},
                {"receiverId", "player-1"},      {"hostId", service->hostID()}, {"sessionWidth", width},
                {"sessionHeight", height},       {"sessionFps", fps},         {"bitDepth", 8},
                {"bitrateMbps", 20},             {"lowLatency", true},        {"hdr", false},
                {"chroma444", false}};
  }

  // A service on that engine, refresh rate (none: unreadable) and armed
  // codec whose encoder evidence is recorded; it proves nothing unless
  // `answer` gives another report.
  void launchWith(ZYLStreamEngine engine, std::optional<double> refresh, StreamVideoCodec codec,
                  bool remoteInput = true) {
    auto profile = displayProfile();
    profile.videoCodec = codec;
    profile.remoteInputEnabled = remoteInput;
    launch(
        [&](HostService::Options& settings) {
          settings.desktop.selectedEngine = [engine] { return engine; };
          // Without a refresh rate the display service lists no displays at all, which is how the
          // unreadable case is produced.
          settings.displays = refresh ? lease_test::displays(*refresh)
                                      : std::make_shared<platform::FakeDisplayService>(
                                            std::vector<platform::DisplayDescription>{});
          // Stands in for the encoder inspection. It captures the fixture, so a test can set or
          // replace answer after the launch and the running service uses the new one on its next
          // request.
          settings.system.evidence = [this](const Json& request, const std::string&, const std::string&, bool rtp,
                                            StreamEncoderMode, const RuntimeCodecProfile& trial,
                                            std::uint16_t allowed) {
            // The new value is built before it is assigned, so evidence.calls on the right is
            // still the previous count and the total survives the replacement.
            evidence = Evidence{request, trial, allowed, rtp, evidence.calls + 1};
            return answer ? answer() : Json::object();
          };
          // Read at call time, so a test can end or resume the inspection without launching the
          // service again.
          settings.system.codecsInspecting = [this] { return inspecting.load(); };
        },
        profile);
  }

  // A report the document accepts: ready desktop, one encoder row.
  Json provenEvidence() const {
    // The binding names the test display and the one encoder row is marked "Supported". Changing
    // that one word is enough to turn this into a report that has proven no encoder.
    const Json row{{"profile",
                    {{"width", 1920}, {"height", 1080}, {"fps", 60}, {"bitDepth", 8}, {"bitrate", 20'000'000},
                     {"lowLatency", true}, {"hdr", false}, {"chroma444", false}}},
                   {"encoders", Json::array({{{"codec", "hevc"}, {"support", "Supported"}}})}};
    return Json{{"capabilityVersion", 1},
                {"hostId", service->hostID()},
                {"status", "ok"},
                {"desktop", {{"state", "ready"}, {"binding", std::to_string(lease_test::kDisplay)}}},
                {"mediaProfiles", Json::array({row})}};
  }

  // The document of a capability request that must be answered.
  Json document(std::int64_t width = 1920, std::int64_t height = 1080, std::int64_t fps = 60) {
    const auto reply = send(capabilityRequest(width, height, fps), "", 3);
    if (!reply) {
      // A missing reply is recorded as a failure, and an empty object goes back so that the
      // caller's value() checks can still run with their defaults.
      ADD_FAILURE() << "no reply";
      return Json::object();
    }
    return reply->at("payload");
  }

  // Names come out in the object's own order. The expected lists are in alphabetical order, which
  // is how the JSON object iterates, so an added or dropped field shows up as a plain mismatch.
  static std::vector<std::string> keys(const Json& object) {
    std::vector<std::string> names;
    for (const auto& item : object.items()) names.push_back(item.key());
    return names;
  }

  // Written inside the service's callback and read by the tests after send() has returned.
  Evidence evidence;
  // While this is empty the evidence callback returns an empty object, which proves no codec.
  std::function<Json()> answer;
  std::atomic<bool> inspecting{false};
};

TEST_F(HostServiceCapabilities, TheTrialFollowsTheEngineTheArmedCodecAndTheDisplay) {
  struct Case {
    const char* name;
    ZYLStreamEngine engine;
    StreamVideoCodec codec;
    std::optional<double> refresh;
    std::int64_t fps;
    std::uint16_t allowed;
  };
  // Each case asks for 3840x2160 at 120 fps, and the trial uses the display's 2560x1440. Smart
  // keeps 120 on a 60 Hz display and native H.264 gets 60 on a 144 Hz one. Native HEVC and
  // automatic take the lower of 120 and the refresh: 144 gives 120, 90 gives 90, 59.94 gives 60.
  // An unreadable refresh also gives 60. In the mask H.264 is 2 and HEVC is 8, so automatic is 10.
  const Case cases[] = {
      {"smart", ZYLStreamEngine::smart, StreamVideoCodec::h264, 60, 120, 2},
      {"native H.264", ZYLStreamEngine::native, StreamVideoCodec::h264, 144, 60, 2},
      {"native HEVC 144 Hz", ZYLStreamEngine::native, StreamVideoCodec::hevc, 144, 120, 8},
      {"native automatic 90 Hz", ZYLStreamEngine::native, StreamVideoCodec::automatic, 90, 90, 10},
      {"native HEVC 59.94 Hz", ZYLStreamEngine::native, StreamVideoCodec::hevc, 59.94, 60, 8},
      {"native HEVC unreadable", ZYLStreamEngine::native, StreamVideoCodec::hevc, std::nullopt, 60, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Engine, displays and armed codec belong to the launch, so each case needs its own service.
    launchWith(c.engine, c.refresh, c.codec);
    const auto reply = send(capabilityRequest(3840, 2160, 120), "", 3);
    ASSERT_TRUE(reply.has_value());
    // Evidence that proves nothing answers the error document, not a failure.
    EXPECT_EQ(reply->at("payload").value("status", ""), "codec_unverified");
    ASSERT_EQ(evidence.calls, 1);
    // The bitrate is in bits per second here, so the 20 Mbps of the request becomes 20'000'000.
    // The last field is true for the smart engine alone.
    const RuntimeCodecProfile trial{2560, 1440, c.fps, 8, 20'000'000, true, false, false,
                                    c.engine == ZYLStreamEngine::smart};
    EXPECT_EQ(evidence.trial, trial);
    EXPECT_EQ(evidence.allowed, c.allowed);
    // The evidence request is a document of its own, with its own command and version 1. The
    // desktop version of the player's request must not leak into it.
    EXPECT_EQ(evidence.request.value("command", ""), "encoderCapabilities");
    EXPECT_EQ(evidence.request.value("capabilityVersion", 0), 1);
    EXPECT_FALSE(evidence.request.contains("desktopVersion"));
    // Cleared so that the next case again expects exactly one call.
    evidence = {};
  }
}

TEST_F(HostServiceCapabilities, ProvenEvidenceGivesTheWholeDocument) {
  // A 90 Hz display with HEVC armed makes the rate limit distinguishable from the 60 fps that the
  // request asks for.
  launchWith(ZYLStreamEngine::native, 90, StreamVideoCodec::hevc);
  answer = [this] { return provenEvidence(); };
  const Json reply = document(1920, 1080, 60);
  ASSERT_EQ(reply.value("status", ""), "ok") << reply;
  EXPECT_EQ(reply.value("command", ""), "connectionCapabilities");
  EXPECT_EQ(reply.value("capabilityVersion", 0), 5);
  EXPECT_EQ(reply.value("hostId", ""), service->hostID());
  EXPECT_EQ(reply.at("codecEvidence"), provenEvidence());

  // The desktop, media and extensions sections each repeat these five fields. The helper adds a
  // section's own names and sorts the result to match the order of keys().
  const std::vector<std::string> header{"desktopVersion", "hostId", "product", "protocolVersion", "status"};
  const auto with = [&](std::vector<std::string> more) {
    more.insert(more.end(), header.begin(), header.end());
    std::sort(more.begin(), more.end());
    return more;
  };
  const Json& desktop = reply.at("desktop");
  EXPECT_EQ(keys(desktop), with({"busy", "desktopConsentRequired", "sources"}));
  EXPECT_EQ(desktop.at("busy"), false);
  EXPECT_EQ(desktop.at("desktopConsentRequired"), false);
  ASSERT_EQ(desktop.at("sources").size(), 1u);
  // The source reports the display's real size, while the request asked for 1920x1080 and the
  // media limits further down go up to 3840x2160.
  EXPECT_EQ(desktop.at("sources")[0].at("width"), 2560);
  EXPECT_EQ(desktop.at("sources")[0].at("height"), 1440);

  const Json& media = reply.at("media");
  EXPECT_EQ(keys(media), with({"adaptiveFps", "fpsSanityLimit", "maxBitrateMbps", "maxFps", "maxHeight", "maxWidth",
                               "mediaPolicyVersion", "rtpCodecMask", "streamEngine", "uncapped"}));
  EXPECT_EQ(media.at("maxFps"), 90) << "the display's refresh caps a native HEVC session";
  EXPECT_EQ(media.at("maxWidth"), 3840);
  EXPECT_EQ(media.at("maxHeight"), 2160);
  EXPECT_EQ(media.at("maxBitrateMbps"), 100);
  EXPECT_EQ(media.at("fpsSanityLimit"), 1000);
  EXPECT_EQ(media.at("rtpCodecMask"), 0) << "no smart session can be masked yet";
  EXPECT_EQ(media.at("streamEngine"), "native");
  EXPECT_EQ(media.at("adaptiveFps"), false);
  EXPECT_EQ(media.at("uncapped"), false);

  const Json& extensions = reply.at("extensions");
  EXPECT_EQ(keys(extensions), with({"availableScopes", "capabilityPort", "capabilityVersion", "gamepadAvailable",
                                    "limits"}));
  EXPECT_EQ(extensions.at("capabilityVersion"), 2);
  EXPECT_EQ(extensions.at("limits"), (Json{{"frameBytes", 65536}, {"normalDesktopOnly", true}}));

  // The stamp names what the document was built from: the display's
  // geometry, the desktop, the inventory and the armed profile.
  const Json& snapshot = reply.at("snapshot");
  EXPECT_EQ(keys(snapshot), (std::vector<std::string>{"desktopBinding", "encoderSettingsHash", "inventoryContext",
                                                      "inventoryGeneration", "sourceGeneration"}));
  EXPECT_EQ(snapshot.at("sourceGeneration"), desktop.at("sources")[0].at("generation"));
  EXPECT_EQ(snapshot.at("desktopBinding"), std::to_string(lease_test::kDisplay));
  EXPECT_EQ(snapshot.at("inventoryGeneration"),
            std::to_string(RuntimeVideoCapabilities::inventoryIdentity().second));
  // A second identical request must give an equal stamp; otherwise the comparison after the re-arm
  // would prove nothing.
  EXPECT_EQ(document(1920, 1080, 60).at("snapshot"), snapshot) << "nothing changed, same stamp";

  // The codec is set again because displayProfile() starts from the defaults. With the new bitrate
  // the armed profile differs while the display and the inventory do not, so the settings hash has
  // to move and the other two values have to stay.
  auto rearmed = displayProfile();
  rearmed.videoCodec = StreamVideoCodec::hevc;
  rearmed.bitrateMbps = 40;
  service->armForReceiver("ABCD", rearmed, ReceiverConnectionMode::physicalTV);
  const Json moved = document(1920, 1080, 60).at("snapshot");
  EXPECT_NE(moved.at("encoderSettingsHash"), snapshot.at("encoderSettingsHash"));
  EXPECT_EQ(moved.at("sourceGeneration"), snapshot.at("sourceGeneration"));
  EXPECT_EQ(moved.at("inventoryContext"), snapshot.at("inventoryContext"));
}

// While the first inspection runs and has proven no encoder, the player is
// told to wait; an encoder already proven, or an inspection that is over,
// gives the document.
TEST_F(HostServiceCapabilities, AnInspectionThatHasProvenNothingYetAnswersCodecPending) {
  launchWith(ZYLStreamEngine::native, 60, StreamVideoCodec::hevc);
  // The same report with its only encoder still "Checking", so the cases differ in the proof and
  // not in the shape of the evidence.
  const auto unproven = [this] {
    Json report = provenEvidence();
    report["mediaProfiles"][0]["encoders"][0]["support"] = "Checking";
    return report;
  };
  struct Case {
    const char* name;
    bool inspecting;
    bool proven;
    const char* status;
  };
  // The last row shows that the wait ends with the inspection: the evidence still proves no
  // encoder, yet the status is "ok".
  const Case cases[] = {
      {"inspecting, nothing proven", true, false, "codec_pending"},
      {"inspecting, an encoder proven", true, true, "ok"},
      {"inspection over", false, false, "ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    inspecting = c.inspecting;
    // The lambda refers to the loop's current case, so it is replaced in each round before
    // document() uses it.
    answer = [&] { return c.proven ? provenEvidence() : unproven(); };
    const Json reply = document();
    EXPECT_EQ(reply.value("status", ""), c.status) << reply;
    if (std::string_view(c.status) == "codec_pending") {
      // The waiting answer still carries the capability version and the host id, which ties it to
      // the request and to this host.
      EXPECT_EQ(reply.value("capabilityVersion", 0), 5);
      EXPECT_EQ(reply.value("hostId", ""), service->hostID());
    }
  }
}

TEST_F(HostServiceCapabilities, AProfileReArmedWhileGatheringAnswersSnapshotChanged) {
  launchWith(ZYLStreamEngine::native, 60, StreamVideoCodec::hevc);
  // The callback runs while the document is being gathered, so re-arming here changes the profile
  // between the start and the end of one request. The evidence itself is good, which leaves the
  // changed profile as the only reason to withhold the document.
  answer = [this] {
    auto rearmed = displayProfile();
    rearmed.videoCodec = StreamVideoCodec::hevc;
    rearmed.fps = 30;
    service->armForReceiver("ABCD", rearmed, ReceiverConnectionMode::physicalTV);
    return provenEvidence();
  };
  const Json reply = document();
  EXPECT_EQ(reply.value("status", ""), "snapshot_changed") << reply;
  EXPECT_FALSE(reply.contains("snapshot"));
  // One call means the service reports the change and does not gather a second time by itself.
  EXPECT_EQ(evidence.calls, 1);
}

TEST_F(HostServiceCapabilities, TheInputsOnOfferFollowTheAvailableMask) {
  struct Case {
    const char* name;
    bool remoteInput;
    bool trusted;
    bool gamepads;
    std::int64_t port;
    bool input;
    bool gamepad;
  };
  // The leading number is the available input mask: 3 for pointer and keyboard, 4 for controllers,
  // 7 for both. Any nonzero mask opens the port and the input scope, so controllers alone are
  // enough. With remote input off the mask is 0 although both kinds are ready.
  const Case cases[] = {
      {"0: remote input off", false, true, true, 0, false, false},
      {"3: pointer and keyboard", true, true, false, 48302, true, false},
      {"4: controllers only", true, false, true, 48302, true, true},
      {"7: everything", true, true, true, 48302, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The worker's environment and the trusted flag are set before the launch, so the service and
    // the worker it starts see the values of this case.
    test::ScopedEnvironment gamepads("ZYL_FAKE_WORKER_GAMEPADS", c.gamepads ? "ready" : "unavailable");
    trusted = c.trusted;
    launchWith(ZYLStreamEngine::native, 60, StreamVideoCodec::hevc, c.remoteInput);
    answer = [this] { return provenEvidence(); };
    const Json reply = document();
    ASSERT_EQ(reply.value("status", ""), "ok") << reply;
    const Json& extensions = reply.at("extensions");
    EXPECT_EQ(extensions.at("capabilityPort"), c.port);
    EXPECT_EQ(extensions.at("availableScopes"), (Json{{"video", true}, {"audio", true}, {"input", c.input}}));
    EXPECT_EQ(extensions.at("gamepadAvailable"), c.gamepad);
  }
}

TEST_F(HostServiceCapabilities, BadRequestsEndTheExchangeBeforeAnyEvidence) {
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
  };
  // Each change spoils one field of a request that is otherwise accepted. Width 3841 is one pixel
  // above the 3840 maximum that the document advertises.
  const Case cases[] = {
      {"width 3841", [](Json& r) { r["sessionWidth"] = 3841; }},
      {"fps 23", [](Json& r) { r["sessionFps"] = 23; }},
      {"another receiver", [](Json& r) { r["receiverId"] = "player-2"; }},
      {"another capability version", [](Json& r) { r["capabilityVersion"] = 4; }},
  };
  launchWith(ZYLStreamEngine::native, 60, StreamVideoCodec::hevc);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json request = capabilityRequest(1920, 1080, 60);
    c.change(request);
    EXPECT_EQ(send(request, "", 3), std::nullopt);
  }
  // The count is checked once after the loop and covers all the cases, since evidence is not reset
  // between them.
  EXPECT_EQ(evidence.calls, 0);
}

// The service is armed for an application source, so there is no display to describe. The player
// gets no reply at all, unlike the error documents that other failures produce.
TEST_F(HostServiceCapabilities, WithoutADisplayArmThereIsNoDocument) {
  auto profile = displayProfile();
  profile.source.mode = StreamSourceMode::application;
  launch({}, profile);
  EXPECT_EQ(send(capabilityRequest(1920, 1080, 60), "", 3), std::nullopt);
}

}  // namespace
}  // namespace zyl::host::host_service_test
