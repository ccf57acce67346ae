// The session against the real host service in another process, inside a
// network namespace of the test's own: the player pairs through the real
// pairing requester (the host's user accepts), then asks the host for its
// connection capabilities through one request exchange.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <future>
#include <iostream>
#include <mutex>
#include <thread>

#include "platform/clock.hpp"
#include "platform/secure_random.hpp"
#include "smart-bridge/capability/capability_document.hpp"
#include "smart-bridge/negotiation/rtc_negotiation.hpp"
#include "smart-bridge/negotiation/tests/support/negotiation_documents.hpp"
#include "stream-core/desktop-session/local_desktop_session.hpp"
#include "stream-core/desktop-session/tests/support/receiver_api_double.hpp"
#include "stream-core/device-services/receiver_service.hpp"
#include "stream-core/device-services/tests/receiver_service_support.hpp"
#include "stream-core/pairing/device_pairing.hpp"
#include "stream-core/receiver/stream_receiver.hpp"
#include "stream-core/protocol/device_codec_capabilities.hpp"
#include "stream-core/local/local_pairing_requester.hpp"
#include "tests/support/host_peer/host_peer_test.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace {

using namespace zyl::core;
using namespace std::chrono_literals;
using zyl::platform::Json;

// The row starts from the standard decoder profile and only its size is changed, so the frame rate
// and the other values stay those of standard(). rtpH264High is assigned only when asked for and
// otherwise keeps its default, which keeps the plain H.264 row and the RTP one apart.
ZYLDeviceCodecResult decodeRow(std::uint32_t codec, bool rtpH264High = false) {
  ZYLDeviceCodecResult row;
  row.codec = codec;
  row.operation = "Decode";
  row.support = "Supported";
  row.profile = ZYLDeviceCodecProfile::standard().decoderProfile();
  row.profile.width = 1920;
  row.profile.height = 1080;
  if (rtpH264High) row.rtpH264High = true;
  return row;
}

// This device decodes every codec at 1080p60, H.264 also in its RTP test.
std::vector<ZYLDeviceCodecResult> decoders() { return {decodeRow(2), decodeRow(3), decodeRow(4), decodeRow(2, true)}; }

// The size and rate are the same 1920, 1080 and 60 that start() asks for below, so the display
// itself gives no ground to refuse or shrink the stream.
ZYLReceiverMediaCapabilities display() {
  return ZYLReceiverMediaCapabilities(true, true, true, false, false, 1920, 1080, 60, 2, false, false);
}

// The name of a refusal and its reason.
std::string rejection(const std::function<void()>& run) {
  // Turns the result into text so that a test can compare it in one line. The control error is
  // caught ahead of the general one to keep its status and text: a denied start reads "control 0
  // denied", and another exception gives just its what().
  try {
    run();
    return "ok";
  } catch (const ZYLControlError& error) {
    return "control " + std::to_string(error.status()) + " " + error.text();
  } catch (const std::exception& error) {
    return error.what();
  }
}

// The fixture shares one pairing among its helpers. pairWithHost() has to run first inside
// withHostPeer(), because it fills hostID, record and desk, which the two session helpers then
// read. The identity and the trust store are made once for each test and handed to every session
// of it, so the key that was paired is also the key that dials.
class LocalDesktopHostPeerInNetns : public zyl::test::HostPeerTest {
 protected:
  // Pairs with the running peer through the real requester (its user accepts).
  void pairWithHost() {
    // The id and the port come from the peer's ready document, not from constants: the tests start
    // the host with control port 0, so the port in use is known only from what the peer reports.
    hostID = ready.at("hostId");
    const auto port = ready.at("controlPort").get<std::uint16_t>();
    // Pairing blocks until the host's user has decided, and that decision is written by this
    // thread, so the requester needs a thread of its own. The lambda may capture locals by
    // reference because a future from std::async waits in its destructor, even when an ASSERT
    // below returns early.
    auto paired = std::async(std::launch::async, [&] {
      return ZYLLocalPairing::pair("127.0.0.1", port, hostID, "Desk", "linux", "player-1", "Player",
                                   ZYLLocalRole::player, *identity, store);
    });
    // The peer must have reported the request before the decision is written, or there would be
    // nothing yet to accept. The ASSERT macros also need a function that returns void, which is
    // why the results are left in fields.
    ASSERT_FALSE(awaitEvent("request").empty());
    host->write("decide accept\n");
    ASSERT_EQ(paired.wait_for(60s), std::future_status::ready);
    // get() rethrows what the requester threw, so a failed pairing surfaces here and not later as
    // a session with an empty record.
    record = paired.get();
    // The host entry is filled by hand, with no discovery involved. It has to name the same id and
    // port that were just paired, since the sessions dial from it.
    desk.id = hostID;
    desk.name = "Desk";
    desk.address = "127.0.0.1";
    desk.controlPort = port;
    desk.operatingSystem = "linux";
  }
  std::shared_ptr<ZYLLocalDesktopSession> publicSession() {
    return ZYLLocalDesktopSession::create(desk, record, "player-1", "Player", identity, store);
  }
  // The parts form, with this device's decoders and the smart engine's mask.
  std::shared_ptr<ZYLLocalDesktopSession> partsSession(std::uint16_t smartMask) {
    // The ordinary session serves as the source of the permission and the connection, so the parts
    // form still talks to the real host. Only the decoder evidence and the smart mask are
    // replaced.
    auto base = publicSession();
    ZYLLocalDesktopSession::Parts parts;
    parts.host = desk;
    parts.localID = "player-1";
    parts.localName = "Player";
    // The local key is the fingerprint of the identity that was paired, which keeps the parts in
    // step with the base session that dials.
    parts.localKey = identity->fingerprint();
    parts.permission = base->permission();
    parts.decodeEvidence = [] { return decoders(); };
    // With mask 0 the function stays unset, which stands for a device without the smart engine.
    // The parameter is captured by value because the function outlives this call.
    if (smartMask != 0) parts.smartCodecMask = [smartMask] { return smartMask; };
    // The closure holds its own shared pointer, so the base session lives as long as the session
    // that dials through it. The timeout and the stop token are passed on, which leaves the caller
    // in control of the wait.
    parts.dial = [base](ZYLLocalDesktopSession::Duration timeout, std::stop_token stop) {
      return base->dial(timeout, stop);
    };
    return ZYLLocalDesktopSession::create(std::move(parts));
  }
  // The tests share one request, 1920x1080 at 60 with codec "auto", which the rows of decoders()
  // cover. A refusal in a test therefore comes from the host or the engine under test and not from
  // the chosen settings.
  ZYLLocalDesktopMedia start(ZYLLocalDesktopSession& session) {
    return session.start(1920, 1080, 60, std::nullopt, "auto", false, display(), std::nullopt, {});
  }

  // Members are built in the order of their declaration and destroyed in reverse. The folder has
  // to stay first, because the next members take paths from it and must be gone before it is.
  zyl::test::TempFolder folder;
  // The variable has to be set before the identity and the trust store are built, so it stands
  // above them. It points the keychain directory into the temporary folder and away from the
  // user's own.
  zyl::test::ScopedEnvironment keys{"ZYL_KEYCHAIN_DIR", (folder.path() / "keychain").string()};
  std::string hostID;
  std::shared_ptr<ZYLDeviceIdentity> identity =
      std::make_shared<ZYLDeviceIdentity>("com.zyl.test.player", zyl::platform::Keychain(folder.path() / "player"));
  std::shared_ptr<ZYLTrustStore> store = ZYLTrustStore::create("com.zyl.test.player");
  // Empty until pairWithHost() stores the requester's result; its key is what later checks compare
  // with the host's.
  ZYLLocalTrustRecord record;
  ZYLDiscoveredHost desk;
};

TEST_F(LocalDesktopHostPeerInNetns, APairedPlayerGetsTheHostsConnectionCapabilities) {
  withHostPeer({"--control-port", "0"}, [&] {
    pairWithHost();
    // The key kept by the player must be the one the peer reports as its own, which shows that the
    // pairing recorded this host.
    EXPECT_EQ(record.key, ready.at("hostKey"));
    const auto session = publicSession();
    // The session supplies the command's own members and update() adds the question to them.
    // update() overwrites a member of the same name, so the values written here win.
    Json document = session->desktopCommand("connectionCapabilities");
    document.update(Json{{"capabilityVersion", 5}, {"codec", "auto"}, {"hostId", hostID}, {"sessionWidth", 1920},
                         {"sessionHeight", 1080}, {"sessionFps", 60}, {"bitDepth", 8}, {"bitrateMbps", 20},
                         {"lowLatency", true}, {"hdr", false}, {"chroma444", false}});
    const auto reply = session->exchange(document, false, std::nullopt, {});
    // checked() throws on a reply it does not accept for this host id, and the payload is printed
    // to show what was wrong.
    EXPECT_NO_THROW(zyl::internet::capability::checked(reply.payload, hostID, false)) << reply.payload.dump();
    // Asking for capabilities is only a question, so the reply must not grant any input device.
    EXPECT_EQ(reply.grantedInputs, ZYLLocalInputDevices{});
  });
}

}  // namespace

namespace {

TEST_F(LocalDesktopHostPeerInNetns, StartWaitsForTheHostUsersDecision) {
  // The optional lets the double be built inside the arguments function and still live until the
  // test ends. Its port has to be known before the host is launched, because the host receives it
  // on the command line.
  std::optional<zyl::test::ReceiverApiDouble> receiver;
  const auto arguments = [&]() -> std::vector<std::string> {
    receiver.emplace(*identity, "player-1");
    return {"--control-port", "0", "--local-consent", "ask", "--codecs", "proven", "--receiver-port",
            std::to_string(receiver->port())};
  };
  withHostPeer(arguments, [&] {
    pairWithHost();
    // Both decisions run against one pairing and one host process. Approval comes first and is
    // ended with "stop", so that the denied round meets a host with no running session.
    for (const bool approve : {true, false}) {
      SCOPED_TRACE(approve ? "approve" : "deny");
      // Each round gets a new session, since a session carries the lease of its own request. Mask
      // 0 keeps it on the native engine.
      const auto session = partsSession(0);
      // start() does not return before the decision, which this thread has still to send. The
      // future is declared after the session and is destroyed before it, so the captured reference
      // stays valid on an early return.
      auto started = std::async(std::launch::async, [&] { return start(*session); });
      ASSERT_FALSE(awaitEvent("desktopRequest").empty());
      // Nothing ends the wait but the decision.
      EXPECT_NE(started.wait_for(0s), std::future_status::ready);
      // The decision is written only after the peer has reported the request and the start has
      // been seen still waiting, so the result below can be put down to it.
      host->write(approve ? "approve\n" : "deny\n");
      ASSERT_EQ(started.wait_for(60s), std::future_status::ready);
      if (!approve) {
        // The refusal was thrown on the other thread; get() throws it again here, where
        // rejection() can turn it into text.
        EXPECT_EQ(rejection([&] { started.get(); }), "control 0 denied");
        continue;
      }
      // Declared outside the lambda because rejection() returns only text, and the media is needed
      // for the checks that follow.
      ZYLLocalDesktopMedia media;
      ASSERT_EQ(rejection([&] { media = started.get(); }), "ok");
      const auto lease = session->lease();
      ASSERT_TRUE(lease.has_value());
      EXPECT_EQ(lease->status, "approved");
      EXPECT_NE(media.request.enginePort, 0);
      // The port and the token must be those of the lease, as the stream has to reach the engine
      // that the host approved. The checks for zero beside them rule out two empty values that
      // merely agree.
      EXPECT_EQ(media.request.enginePort, lease->port);
      EXPECT_NE(media.request.transportToken, 0u);
      EXPECT_EQ(media.request.transportToken, lease->token);
      // In the media request the clientID member carries the host's id, not "player-1".
      EXPECT_EQ(media.request.clientID, hostID);
      EXPECT_EQ(media.request.width, 1920);
      EXPECT_FALSE(media.smart.has_value());
      host->write("stop\n");
      // Waiting for the event matters as much as sending the command: without it the next round
      // could ask while this session is still ending.
      EXPECT_FALSE(awaitEvent("stopped").empty());
    }
  });
}

TEST_F(LocalDesktopHostPeerInNetns, ASmartHostIsRefusedWithoutTheSmartEngine) {
  withHostPeer({"--control-port", "0", "--engine", "real", "--local-engine", "smart", "--codecs", "proven"}, [&] {
    pairWithHost();
    // The public form gets no decoder evidence from the test, so the rows are published for the
    // whole process. That leaves the missing engine as the reason for the refusal and not a lack
    // of decoders.
    ZYLDeviceCodecCapabilities::publish(ZYLDeviceCodecCapabilities::Snapshot{"test", decoders()});
    const auto session = publicSession();
    // The text is stored first and checked after the published rows are withdrawn, so a failed
    // check cannot leave them behind for another test.
    const std::string result = rejection([&] { start(*session); });
    ZYLDeviceCodecCapabilities::publish(std::nullopt);
    EXPECT_EQ(result, "control 0 ZYL Smart Engine unavailable");
    // The player refuses before it submits a desktop request, so the host's user is never asked
    // about a session that could not run.
    EXPECT_FALSE(session->submitted());
  });
}

}  // namespace

namespace {

TEST_F(LocalDesktopHostPeerInNetns, AnApprovedSmartSessionRelaysThePlayersNegotiationToTheHost) {
  withHostPeer({"--control-port", "0", "--engine", "real", "--local-engine", "smart", "--codecs", "proven"}, [&] {
    // GTEST_SKIP returns from this lambda, so nothing is paired or started when the peer reports
    // no smart support.
    if (!ready.value("smart", false)) GTEST_SKIP() << "the peer's WebRTC library did not load";
    pairWithHost();
    // 0x10A is 0x100 + 0x8 + 0x2, the bits of AV1, HEVC and H.264, so the smart engine is offered
    // with all three codecs. A value other than zero is also what makes partsSession() set the
    // mask function.
    const auto session = partsSession(0x10A);
    const ZYLLocalDesktopMedia media = start(*session);
    ASSERT_TRUE(media.smart.has_value());
    const auto& setup = *media.smart;
    const Json configuration = Json::parse(std::string(setup.configuration.begin(), setup.configuration.end()));
    // The configuration has to name the session the host approved, which ties the negotiation to
    // this lease.
    EXPECT_EQ(configuration.at("native_session_id"), session->lease()->sessionID);

    // The deadline of 60 s is longer than the 30 s of retries below, so the negotiation itself
    // does not expire while the host is still getting ready.
    zyl::desktop::RtcNegotiation negotiation(configuration, zyl::platform::monotonicNow() + 60s, [] { return true; });
    negotiation.push(zyl::test::negotiation::offer());
    const std::string frame = negotiation.request().dump();
    // The frame is built once and the same bytes are sent on each try, so a retry repeats the
    // offer and does not add a message.
    const Bytes request(frame.begin(), frame.end());
    // The host answers "not ready" until its side of the attempt exists.
    std::optional<Bytes> answer;
    const auto limit = zyl::platform::monotonicNow() + 30s;
    // An empty answer means "try again", so the loop pauses and repeats. The assignment runs
    // before the clock is read: an answer that arrives on the last try is kept, and after a
    // timeout the answer is still empty, which the next check reports.
    while (!(answer = setup.exchange(request)) && zyl::platform::monotonicNow() < limit)
      zyl::platform::sleepFor(100ms);
    ASSERT_TRUE(answer.has_value());
    const Json reply = Json::parse(std::string(answer->begin(), answer->end()));
    // The host must answer for the attempt this session opened, which is named by the session's
    // client id.
    EXPECT_EQ(reply.at("attempt_id"), session->clientID());
    EXPECT_EQ(reply.at("acknowledged"), 1);  // the host took the offer
    EXPECT_NO_THROW(negotiation.accept(reply)) << reply.dump();
    // One message was pushed and the host acknowledged 1, so nothing is left to send again.
    EXPECT_FALSE(negotiation.pending());
  });
}

}  // namespace

namespace {

// The session's adapter as the receiver service sees it, keeping what each
// acknowledgement answered.
class RecordingBound final : public ZYLBoundDesktopSession {
 public:
  explicit RecordingBound(std::shared_ptr<ZYLBoundDesktopSession> bound) : bound_(std::move(bound)) {}
  std::optional<std::string> receiverInfo(std::string_view key, std::string_view address) override {
    return bound_->receiverInfo(key, address);
  }
  std::optional<std::string> acknowledge(std::string_view body, std::string_view key,
                                         std::string_view address) override {
    // The real adapter is called before the lock is taken, so a slow acknowledgement does not hold
    // up a thread that waits in firstAnswer().
    auto answer = bound_->acknowledge(body, key, address);
    std::lock_guard lock(mutex_);
    // Refusals are stored too, as empty values; otherwise a refused callback would look like one
    // that never came.
    answers_.push_back(answer);
    changed_.notify_all();
    return answer;
  }
  void closePermission() override { bound_->closePermission(); }
  // The first acknowledgement's answer, once one was given.
  std::optional<std::optional<std::string>> firstAnswer(std::chrono::seconds within) {
    // The two levels of optional keep two failures apart: an empty outer value means no
    // acknowledgement came in time, an empty inner one means it came and was refused.
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, within, [this] { return !answers_.empty(); })) return std::nullopt;
    return answers_.front();
  }

 private:
  const std::shared_ptr<ZYLBoundDesktopSession> bound_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // Guarded by mutex_, in the order the answers were given, so front() stays the first even if the
  // host calls again.
  std::vector<std::optional<std::string>> answers_;
};

// Decoded frames of the stream: their sizes and when the first came.
struct FrameLog {
  // The lock is open to the test, which holds it while it reads sizes and first, because the frame
  // handler may still be adding frames.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<int, int>> sizes;
  // Has a meaning only once sizes is not empty.
  std::chrono::steady_clock::time_point first;

  void add(int width, int height) {
    std::lock_guard lock(mutex);
    // The test for empty has to come before the size is added, or the first frame's time would
    // never be taken.
    if (sizes.empty()) first = std::chrono::steady_clock::now();
    sizes.emplace_back(width, height);
    changed.notify_all();
  }
  bool waitFor(std::size_t count, std::chrono::seconds within) {
    std::unique_lock lock(mutex);
    // The comparison is "at least", since more frames can arrive between the notification and the
    // check.
    return changed.wait_for(lock, within, [&] { return sizes.size() >= count; });
  }
};

TEST_F(LocalDesktopHostPeerInNetns, AHostStartedNativeStreamIsAcknowledgedDecodedAndStopped) {
  std::uint16_t controlPort = 0;
  const auto arguments = [&]() -> std::vector<std::string> {
    // The port is picked when the arguments are built, and the outer variable keeps it for the
    // receiver service below. The host is given the next one: if the free port were 47000, the
    // host would be told 47001.
    controlPort = zyl::test::freeControlPort();
    return {"--control-port", "0", "--engine", "real", "--codecs", "proven", "--receiver-port",
            std::to_string(controlPort + 1)};
  };
  withHostPeer(arguments, [&] {
    pairWithHost();
    const auto receiver = ZYLReceiverService::create(
        identity, store, "player-1", "Player", "1.0", "ABCD", true, ZYLReceiverStreamingSettings{}, display(),
        controlPort, 0, {}, [](std::optional<std::uint64_t>) { return false; }, {}, {},
        [](const ZYLLocalPairingReview&) {}, [](const std::string&) {}, {},
        [](ZYLReceiverRuntimeState, const std::string&) {}, "127.0.0.1");
    // The receiver runs and the session is bound before start(), because the host may call back as
    // soon as it has approved. A callback that found no bound session could not be answered with
    // its lease.
    receiver->start();
    const auto session = partsSession(0);
    const auto bound = std::make_shared<RecordingBound>(session->boundSession());
    ASSERT_TRUE(receiver->bindDesktopSession(bound));

    // Shared with the frame handler, so the log stays alive as long as the receiver can still
    // deliver a frame.
    auto frames = std::make_shared<FrameLog>();
    ZYLStreamReceiver::Configuration configuration;
    configuration.identity = identity;
    configuration.trustStore = store;
    configuration.mediaCapabilities = display();
    // The key is copied into the policy, which accepts only a peer with the fingerprint recorded
    // at pairing. Throwing is how it refuses, so another host on the same address cannot feed the
    // stream.
    configuration.trustPolicy = ZYLPeerTrustPolicy::local([key = record.key](const std::string& fingerprint) {
      if (fingerprint != key) throw ZYLDevicePairingError::targetChanged();
    });
    configuration.permission = [] { return true; };
    configuration.frameHandler = [frames](const ZYLVideoFrame::Ptr& frame) { frames->add(frame->width(), frame->height()); };
    const auto streamReceiver = ZYLStreamReceiver::create(std::move(configuration));

    // Two moments are taken, before start() and after it returns, so the printed times separate
    // the request from the decoding. No decision is written in this test, as the host is started
    // without the "ask" option.
    const auto begun = std::chrono::steady_clock::now();
    const ZYLLocalDesktopMedia media = start(*session);
    const auto approved = std::chrono::steady_clock::now();
    ASSERT_FALSE(media.smart.has_value());
    std::promise<std::string> started;
    auto startedResult = started.get_future();
    UUID generation;
    // A random generation gives this start an identity of its own.
    zyl::platform::fillRandom(generation.bytes);
    // The thread's stop token goes into start(), so destroying or replacing the thread asks a
    // start in progress to end. The thread is declared after the promise it uses and is joined
    // before that promise goes away.
    std::jthread starting([&, generation](std::stop_token stop) {
      try {
        streamReceiver->start(media.request, {false, FramePacing::lowestLatency, 60, false, false}, generation, 30.0,
                              false, media, nullptr, stop);
        started.set_value("ok");
      } catch (const std::exception& error) {
        // An exception that left the thread function would end the whole process, so it is handed
        // over as text and fails the check below.
        started.set_value(error.what());
      }
    });
    ASSERT_EQ(startedResult.wait_for(60s), std::future_status::ready);
    ASSERT_EQ(startedResult.get(), "ok");
    ASSERT_TRUE(frames->waitFor(1, 60s));
    // Media is reported ready only after a frame was really decoded, not when the receiver's start
    // returned.
    session->markMediaReady({});
    {
      // The block ends the lock before the later waits. Holding it longer would block the handler
      // in add(), and no further frame could be counted.
      std::lock_guard lock(frames->mutex);
      const auto firstFrame = std::chrono::duration_cast<std::chrono::milliseconds>(frames->first - begun);
      const auto decoding = std::chrono::duration_cast<std::chrono::milliseconds>(frames->first - approved);
      std::cout << "start to the first decoded frame: " << firstFrame.count() << " ms (" << decoding.count()
                << " ms after start returned)\n";
      RecordProperty("startToFirstFrameMs", static_cast<int>(firstFrame.count()));
    }

    // The host's callback is acknowledged with the session's own lease.
    const auto answer = bound->firstAnswer(30s);
    ASSERT_TRUE(answer.has_value()) << "the host never called back";
    ASSERT_TRUE(answer->has_value()) << "the acknowledgement was refused";
    // The first star opens "a callback came" and the second "it was accepted"; the two checks
    // above make both valid.
    const Json accepted = Json::parse(**answer);
    const auto lease = session->lease();
    ASSERT_TRUE(lease.has_value());
    EXPECT_EQ(accepted.at("status"), "accepted");
    EXPECT_EQ(accepted.at("sessionId"), lease->sessionID);
    EXPECT_EQ(accepted.at("authorizationGeneration"), lease->generation);

    ASSERT_TRUE(frames->waitFor(10, 60s));
    {
      std::lock_guard lock(frames->mutex);
      // Each frame so far is checked, not just the last, so a stream that began at another size
      // would be noticed.
      for (const auto& [width, height] : frames->sizes) {
        EXPECT_EQ(width, media.request.width);
        EXPECT_EQ(height, media.request.height);
      }
    }

    // observe() returns when the session ends, so it runs on a thread of its own, and a full
    // second without a result shows that the session is alive.
    auto observed = std::async(std::launch::async, [&] { return session->observe({}); });
    EXPECT_EQ(observed.wait_for(1s), std::future_status::timeout);  // the session goes on
    EXPECT_EQ(session->stop(), ZYLLocalDesktopSession::End::stopped);
    // The host's own report is checked as well as the player's result, and by request id, so that
    // an ending of some other request does not count.
    const Json ended = awaitEvent("desktopEnded");
    EXPECT_EQ(ended.value("state", ""), "stopped") << ended.dump();
    EXPECT_EQ(ended.value("requestId", ""), lease->requestID);
    ASSERT_EQ(observed.wait_for(30s), std::future_status::ready);
    const auto end = observed.get();
    // observe() and stop() run on different threads, and the observer may see the end without
    // learning its cause, so both results are accepted.
    EXPECT_TRUE(end == ZYLLocalDesktopSession::End::unknown || end == ZYLLocalDesktopSession::End::stopped);

    streamReceiver->stop();
    // Assigning an empty jthread asks the old one to stop and joins it. This comes after the
    // stream was stopped and before the session is unbound, so no start is running when the
    // services go.
    starting = {};
    receiver->unbindDesktopSession(bound);
    receiver->stop();
  });
}

}  // namespace
