// The host session's start against the system's own receiver service on
// loopback, whose stream handler dials back the way the test scripts it:
// the handshake the receiver sees, the refusals, the feedback the session
// answers once running, and the receiver's user exit.
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/protocol/hello.hpp"
#include "stream-core/device-host/tests/host_session_fixture.hpp"
#include "stream-core/device-services/tests/receiver_service_support.hpp"
#include "stream-core/protocol/device_codec_capabilities.hpp"
#include "stream-core/protocol/feedback.hpp"
#include "stream-core/protocol/keep_alive.hpp"
#include "stream-core/security/packet_sealer.hpp"

namespace zyl::core::host_session_test {
namespace {

using namespace std::chrono_literals;
using Case = ZYLAppleHostError::Case;

// The receiver's settings in startReceiver ask for the same size, rate and bitrate, 3 Mbit/s there
// being 3'000'000 here. Change both together, or the two sides no longer ask for the same stream.
ZYLDeviceCodecProfile agreedProfile() {
  auto profile = ZYLDeviceCodecProfile::standard();
  profile.width = 640;
  profile.height = 360;
  profile.fps = 30;
  profile.bitrate = 3'000'000;
  return profile;
}

// The rows are the same for every generation, so publishing this again under another name changes
// nothing but the generation. That is how the tests act out a re-probe in the middle of a start.
// Codec 2 is the value the hello carries for H.264.
ZYLDeviceCodecCapabilities::Snapshot provenSnapshot(const std::string& generation) {
  const auto profile = agreedProfile();
  return {generation,
          {{2, "Encode", "Supported", "probed", profile, {}, std::nullopt},
           {2, "Decode", "Supported", "decoded", profile.decoderProfile(), {}, std::nullopt}}};
}

// The receiver's side of one stream: what it answers in the handshake,
// and what it saw.
struct ReceiverScript {
  // The ZCAP bytes for the session's token and the receiver's two ports.
  std::function<Bytes(std::uint64_t token, std::uint16_t video, std::uint16_t audio)> capability =
      [](std::uint64_t token, std::uint16_t video, std::uint16_t audio) {
        // The default answer is one the host accepts: UDP with a separate audio port, the ports of
        // the test's own sockets, and the token returned unchanged.
        ZYLCapability::Fields fields;
        fields.flags = ZYLCapabilityFlags::udp | ZYLCapabilityFlags::separateAudioPort;
        fields.videoPort = video;
        fields.audioPort = audio;
        fields.maximumDatagram = 1400;
        fields.sessionToken = token;
        return ZYLCapability(fields).encoded();
      };
  // Left empty, no marker is sent and the host is kept waiting on an open connection.
  Bytes ready{'Z', 'R', 'D', 'Y'};
  // When false, the receiver still accepts the request but never connects to the host.
  bool dialBack = true;
  // Runs on the receiver's thread once the host's key announcement has arrived and before the
  // capability goes out, so the host is in the middle of its handshake.
  std::function<void()> beforeCapability = [] {};
  std::function<void()> beforeReady = [] {};
};

// Runs a real receiver service whose stream handler records the request and lets a thread dial the
// host back. That thread hands over its results under the lock and signals when the handshake is
// done, so tests go through receiverEnd() before they use the key, the hello or the connection.
// The script is read without the lock and must be arranged before start().
class DeviceHostStart : public HostSessionTest {
 protected:
  // Each side has to trust the other's fingerprint before either connects, and the inventory has
  // to be there before a start looks for a proven encoder. RefusalTable calls this again for each
  // row, which also puts generation 1 back after a re-probe.
  void SetUp() override {
    test::trustDevice(*peers.clientStore, peers.server.fingerprint(), test::kReceiverID);
    test::trustDevice(*peers.serverStore, identity->fingerprint(), "phone-1");
    ZYLDeviceCodecCapabilities::publish(provenSnapshot("inventory|1"));
    startReceiver("127.0.0.1");
  }
  // The receiver service at `address`, its streaming settings, and the
  // record the session is started with.
  void startReceiver(const std::string& address) {
    // A port is picked on every call, so a test can stop the service and start another at a
    // different address.
    controlPort = test::freeControlPort();
    test::ReceiverHandlers handlers;
    handlers.media = ZYLReceiverMediaCapabilities(true, true, false, false, false, 1920, 1080, 60, 2, false, false);
    handlers.stream = [this](const ZYLIncomingStreamRequest& request) {
      {
        // Recorded before the dial-back begins, so the request is already there for lastCast()
        // when the host's session runs.
        std::lock_guard guard(lock);
        casts.push_back(request);
      }
      if (script.dialBack) {
        // The dial-back needs a thread of its own, because running it here would hold back the
        // acceptance the host is waiting for. Assigning to a jthread that is still running asks it
        // to stop and joins it first.
        receiverSide = std::jthread([this, request](std::stop_token) { dialBack(request); });
      }
      return ZYLIncomingStreamDecision::accepted();
    };
    // The access code here must match the one start() passes.
    service = test::makeReceiver(peers, controlPort, 0, std::move(handlers), std::make_shared<test::StateLog>(), "ABCD",
                                 address);
    service->start();
    ZYLReceiverStreamingSettings settings;
    settings.width = 640;
    settings.height = 360;
    settings.framesPerSecond = 30;
    settings.bitrateMbps = 3;
    settings.codec = "h264";
    service->updateStreamingSettings(settings);
    receiver.id = test::kReceiverID;
    receiver.name = "Living Room";
    receiver.address = address;
    receiver.controlPort = controlPort;
  }
  void TearDown() override {
    // The order matters. Ending the session first closes the host's side, so a dial-back still
    // waiting on it fails instead of sitting out its limits. The thread is joined next, after
    // which nothing else writes the control connection, and only then are that connection and the
    // service released.
    session->stopLocal();
    receiverSide = {};
    if (control) control->close();
    control.reset();
    if (service) service->stop();
    service.reset();
    ZYLDeviceCodecCapabilities::publish(std::nullopt);
  }

  // Blocks the calling thread until the stream runs, and throws if it does not. The defaults
  // describe a start that succeeds with the default script.
  ZYLIOSNativeProfile start(int audioChannels = 2, bool encrypted = true,
                            const std::optional<ZYLHostInvitationRequest>& invitation = std::nullopt,
                            std::stop_token stop = {}) {
    return session->start(receiver, "ABCD", "phone-1", name, agreedProfile(), ZYLVideoEncoderCodec::h264,
                          audioChannels, encrypted, invitation, stop);
  }

  // The receiver's dial-back and handshake, as scripted.
  void dialBack(const ZYLIncomingStreamRequest& request) {
    try {
      // The roles are reversed here: the host listens and the receiver is the one that connects,
      // to the address and port named in the request it accepted.
      auto connection = ZYLSecureConnection::connect(request.hostAddress, request.enginePort, peers.server,
                                                     peers.serverStore,
                                                     ZYLPeerTrustPolicy::local([](const std::string&) {}), 10s);
      // Five header bytes and the 16-byte session key. The steps must keep this order, as each
      // side waits for the other: announcement, capability, the 12-byte hello, marker.
      const Bytes announced = connection->receiveExactly(21, 10s);
      script.beforeCapability();
      // The ports come from the test's own sockets and are turned from network to host order,
      // since the capability takes plain numbers.
      connection->send(
          script.capability(request.transportToken, ntohs(addressOf(video).sin_port), ntohs(addressOf(audio).sin_port)));
      const Bytes hello = connection->receiveExactly(12, 10s);
      // The host has sent its hello and waits for the marker: a change made
      // here is one it must see before it calls the stream running.
      script.beforeReady();
      if (!script.ready.empty()) connection->send(script.ready);
      {
        // Stored together and only after the whole handshake, so a control connection that is set
        // means the key and the hello are complete. The marker has already gone out, so start()
        // can return on the test's thread before these are filled in.
        std::lock_guard guard(lock);
        keyAnnouncement = announced;
        helloBytes = hello;
        control = connection;
      }
      dialed.notify_all();
    } catch (const std::exception&) {
      // The session refused; the start reports why.
    }
  }

  // The receiver's end of the control connection once its handshake is done.
  std::shared_ptr<ZYLSecureConnection> receiverEnd() {
    std::unique_lock guard(lock);
    // The predicate is checked before waiting, so a handshake that finished earlier is not missed.
    // If none finishes in 10 s the result is null.
    dialed.wait_for(guard, 10s, [this] { return control != nullptr; });
    return control;
  }

  ZYLIncomingStreamRequest lastCast() {
    std::lock_guard guard(lock);
    // With no request recorded this is a default one, so tests that depend on the contents check
    // castCount() as well.
    return casts.empty() ? ZYLIncomingStreamRequest{} : casts.back();
  }

  std::size_t castCount() {
    std::lock_guard guard(lock);
    return casts.size();
  }

  // One feedback datagram, sealed on `channel`, from the receiver's `from` socket.
  void feedback(const Bytes& payload, std::uint64_t sequence, std::uint8_t channel = 3,
                const platform::UniqueFd* from = nullptr) {
    // Each call needs a sequence number not yet used on its channel, or the session treats the
    // datagram as a replay.
    const Bytes sealed = ZYLPacketSealer::seal(payload, sessionKey(), channel, sequence);
    // The datagram goes to the same port number as the control connection, this time over UDP. The
    // sending socket matters too: the session listens to the receiver's video port, and the same
    // bytes from the audio port are ignored.
    const sockaddr_in host = ZYLAppleHostSession::destination("127.0.0.1", lastCast().enginePort);
    ::sendto((from ? *from : video).get(), sealed.data(), sealed.size(), 0, reinterpret_cast<const sockaddr*>(&host),
             sizeof host);
  }
  Bytes sessionKey() {
    // Waits for the handshake before taking the lock. receiverEnd() locks the same mutex, which
    // must not be locked twice by one thread.
    receiverEnd();
    std::lock_guard guard(lock);
    // Skips the five header bytes, leaving 16 of the 21 for the key.
    return Bytes(keyAnnouncement.begin() + 5, keyAnnouncement.end());
  }
  // The next datagram on the video port that opens on `channel`, skipping others.
  std::optional<ZYLOpenedPacket> nextSealed(std::uint8_t channel) {
    // Keep-alives and other traffic share this port, so a datagram that does not open on the
    // wanted channel is dropped and the next one tried. Dropped ones are gone: a later call for
    // their channel will not find them. The search ends after 20 datagrams or 5 s of silence.
    for (int tries = 0; tries < 20; ++tries) {
      const auto datagram = receive(video, 5s);
      if (!datagram) return std::nullopt;
      try {
        return ZYLPacketOpener::open(*datagram, sessionKey(), channel);
      } catch (const std::exception&) {
      }
    }
    return std::nullopt;
  }

  std::uint16_t controlPort = 0;
  std::shared_ptr<ZYLReceiverService> service;
  ZYLDiscoveredReceiver receiver;
  std::string name = "Telepon Dina";
  // Arranged by the test before start(), then read by the receiver's thread.
  ReceiverScript script;
  std::mutex lock;
  std::vector<ZYLIncomingStreamRequest> casts;
  // The bytes ZKEY, a 1, and then the session key.
  Bytes keyAnnouncement;
  Bytes helloBytes;
  std::shared_ptr<ZYLSecureConnection> control;
  std::condition_variable dialed;
  // Declared last so that it is destroyed first: its join then comes before the mutex, the
  // condition variable and the script that the thread uses go away.
  std::jthread receiverSide;
};

TEST_F(DeviceHostStart, TheReceiverIsAskedConnectsAndIsToldTheAgreedStream) {
  const auto profile = start();
  EXPECT_EQ(profile.profile.width, 640);
  EXPECT_EQ(profile.encoderGeneration, "inventory|1");
  ASSERT_EQ(castCount(), 1u);
  const auto cast = lastCast();
  EXPECT_EQ(cast.hostName, name);
  EXPECT_EQ(cast.hostPlatform, "ios");
  EXPECT_EQ(cast.hostAddress, "127.0.0.1");
  EXPECT_EQ(cast.clientID, "phone-1");
  EXPECT_EQ(cast.width, 640);
  EXPECT_EQ(cast.framesPerSecond, 30);
  EXPECT_EQ(cast.nativeIOS, profile);
  // The token fits a signed 64-bit integer, and zero is ruled out as well.
  EXPECT_LT(cast.transportToken, 1ull << 63);
  EXPECT_NE(cast.transportToken, 0u);

  // start() may return a moment before the receiver's thread has stored what it read. The wait
  // also has to come before the lock below, which receiverEnd() takes itself.
  ASSERT_TRUE(receiverEnd());
  std::lock_guard guard(lock);
  ASSERT_EQ(keyAnnouncement.size(), 21u);
  EXPECT_EQ(Bytes(keyAnnouncement.begin(), keyAnnouncement.begin() + 5), (Bytes{'Z', 'K', 'E', 'Y', 1}));
  const ZYLHello hello = ZYLHello::parse(helloBytes);
  EXPECT_EQ(hello.width(), 640);
  EXPECT_EQ(hello.height(), 360);
  EXPECT_EQ(hello.framesPerSecond(), 30);
  EXPECT_EQ(hello.codec(), 2);
  EXPECT_EQ(hello.audioChannels(), 2);
  EXPECT_TRUE(hello.androidHost());
  EXPECT_TRUE(Testing::running(*session));
}

TEST_F(DeviceHostStart, RunningItAnswersPingsAndKeyFrameRequestsAndKeepsAlive) {
  // Started without encryption, which covers the media alone: keep-alives, pings and pongs below
  // are still sealed with the session key.
  start(2, false);
  const std::uint64_t token = lastCast().transportToken;
  const auto first = nextSealed(1);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->plaintext, ZYLKeepAlive(token).encoded());
  EXPECT_EQ(first->sequence, 1u) << "the first keep-alive is channel 1's first seal";

  // A ping gets its pong: byte 5 becomes 2, bytes 16..23 the host's uptime,
  // the receiver's time stays.
  const Bytes ping = ZYLFeedback::ping(token, 0x0102030405060708);
  // Feedback travels on channel 3 and the pong comes back on channel 4, each with its own sequence
  // numbers, so the first pong is number 1 although keep-alives have already been sealed.
  feedback(ping, 1);
  const auto pong = nextSealed(4);
  ASSERT_TRUE(pong);
  ASSERT_EQ(pong->plaintext.size(), 32u);
  EXPECT_EQ(pong->sequence, 1u);
  EXPECT_EQ(pong->plaintext[5], 2);
  EXPECT_EQ(Bytes(pong->plaintext.begin(), pong->plaintext.begin() + 5), Bytes(ping.begin(), ping.begin() + 5));
  EXPECT_EQ(Bytes(pong->plaintext.begin() + 6, pong->plaintext.begin() + 16), Bytes(ping.begin() + 6, ping.begin() + 16));
  EXPECT_EQ(Bytes(pong->plaintext.begin() + 24, pong->plaintext.end()), Bytes(ping.begin() + 24, ping.end()));

  // Ignored: a replay, a 40-byte ping, the audio port, channel 2, a 31-byte request.
  feedback(ping, 1);
  Bytes longPing = ping;
  longPing.resize(40);
  feedback(longPing, 2);
  feedback(ping, 3, 3, &audio);
  feedback(ping, 4, 2);
  Bytes request = ZYLFeedback::requestIDR(token, 0, 1);
  Bytes shortRequest(request.begin(), request.begin() + 31);
  feedback(shortRequest, 5);
  feedback(ZYLFeedback::ping(token, 9), 6);
  const auto answered = nextSealed(4);
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->sequence, 2u) << "only the last ping was answered";
  EXPECT_FALSE(session->consumeKeyFrameRequest());

  // The request gives no answer of its own, so a ping is sent after it from the same socket. Its
  // pong shows that the session has read past the request, and the flag can be checked without a
  // sleep.
  feedback(request, 7);
  feedback(ZYLFeedback::ping(token, 10), 8);
  ASSERT_TRUE(nextSealed(4));
  EXPECT_TRUE(session->consumeKeyFrameRequest());

  // Media goes out in the clear to the video port.
  session->sendVideo(frameOf(100), 0, true);
  bool media = false;
  // Keep-alives still arrive on this port and do not parse as clear media, so up to ten datagrams
  // are looked at before giving up.
  for (int tries = 0; tries < 10 && !media; ++tries) {
    const auto datagram = receive(video, 5s);
    ASSERT_TRUE(datagram);
    try {
      media = ZYLMediaDatagram::parse(*datagram, token).payload == frameOf(100);
    } catch (const std::exception&) {
    }
  }
  EXPECT_TRUE(media);
}

TEST_F(DeviceHostStart, TheReceiversUserExitEndsTheSessionWithSuccess) {
  std::promise<ZYLAppleHostSession::Termination> ended;
  // Set before the start, so an end that comes right after the stream begins cannot be missed.
  session->setTerminationHandler([&](const ZYLAppleHostSession::Termination& result) { ended.set_value(result); });
  start();
  const std::uint64_t token = lastCast().transportToken;
  // Eight fixed bytes followed by the token, most significant byte first, 16 in all. The loop
  // starts at shift 56 for the top byte and ends at 0 for the lowest.
  Bytes exit = {'Z', 'C', 'T', 'L', 2, 1, 1, 0};
  for (int shift = 56; shift >= 0; shift -= 8) exit.push_back(static_cast<std::uint8_t>(token >> shift));
  ASSERT_TRUE(receiverEnd());
  receiverEnd()->send(exit);
  auto result = ended.get_future();
  ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(result.get(), std::nullopt) << "success";
  EXPECT_TRUE(Testing::released(*session));
}

TEST_F(DeviceHostStart, OtherControlBytesEndTheSessionAsInvalid) {
  std::promise<ZYLAppleHostSession::Termination> ended;
  session->setTerminationHandler([&](const ZYLAppleHostSession::Termination& result) { ended.set_value(result); });
  start();
  ASSERT_TRUE(receiverEnd());
  // As long as a valid exit message, so it is the contents and not the length that the session
  // refuses.
  receiverEnd()->send(Bytes(16, 0x42));
  auto result = ended.get_future();
  ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(result.get(), ZYLAppleHostError::invalidSessionControl());
}

// Each row breaks one thing in an otherwise good start and names the error and the number of
// requests the receiver may have seen. The audio rows expect none, since those layouts are refused
// before the receiver is asked; the others fail during the handshake, after one request.
TEST_F(DeviceHostStart, RefusalTable) {
  const auto version = [](std::uint16_t wanted) {
    return [wanted](std::uint64_t token, std::uint16_t video, std::uint16_t audio) {
      ZYLCapability::Fields fields;
      fields.flags = ZYLCapabilityFlags::udp | ZYLCapabilityFlags::separateAudioPort;
      fields.videoPort = video;
      fields.audioPort = audio;
      fields.maximumDatagram = 1400;
      fields.sessionToken = token;
      Bytes bytes = ZYLCapability(fields).encoded();
      // The version is overwritten in the finished bytes, high byte first, so version 2 becomes 0
      // and 2 while every other field stays valid.
      bytes[4] = static_cast<std::uint8_t>(wanted >> 8);
      bytes[5] = static_cast<std::uint8_t>(wanted);
      return bytes;
    };
  };
  struct Row {
    const char* name;
    std::function<void(ReceiverScript&)> arrange;
    int audio;
    std::optional<Case> error;  // none: another error type, or success when `succeeds`
    bool succeeds;
    std::size_t casts;
  };
  const Row rows[] = {
      {"mono audio", [](auto&) {}, 1, Case::mediaUnavailable, false, 0},
      {"5.1 audio", [](auto&) {}, 6, Case::mediaUnavailable, false, 0},
      {"ZCAP version 2", [&](auto& t) { t.capability = version(2); }, 2, std::nullopt, true, 1},
      {"ZCAP version 1", [&](auto& t) { t.capability = version(1); }, 2, Case::invalidCapability, false, 1},
      {"ZCAP version 4", [&](auto& t) { t.capability = version(4); }, 2, Case::invalidCapability, false, 1},
      {"another token",
       [](auto& t) {
         auto standard = t.capability;
         t.capability = [standard](std::uint64_t token, std::uint16_t v, std::uint16_t a) {
           // Flipping the lowest bit always gives a different token, 6 becoming 7 and 7 becoming
           // 6. The original function is copied beforehand because this one takes its place.
           return standard(token ^ 1, v, a);
         };
       },
       2, Case::invalidCapability, false, 1},
      {"H.264 with noAVC",
       [](auto& t) {
         t.capability = [](std::uint64_t token, std::uint16_t v, std::uint16_t a) {
           ZYLCapability::Fields fields;
           // The receiver says it cannot take H.264 but can take HEVC. The start asked for H.264,
           // so the host has to refuse and not switch codec.
           fields.flags = ZYLCapabilityFlags::udp | ZYLCapabilityFlags::separateAudioPort | ZYLCapabilityFlags::noAVC |
                          ZYLCapabilityFlags::hevc;
           fields.videoPort = v;
           fields.audioPort = a;
           fields.maximumDatagram = 1400;
           fields.sessionToken = token;
           return ZYLCapability(fields).encoded();
         };
       },
       2, Case::invalidCapability, false, 1},
      {"re-probed before the capability",
       [](auto& t) { t.beforeCapability = [] { ZYLDeviceCodecCapabilities::publish(provenSnapshot("inventory|2")); }; },
       2, Case::invalidCapability, false, 1},
      {"re-probed while the host waits for the ready marker",
       [](auto& t) { t.beforeReady = [] { ZYLDeviceCodecCapabilities::publish(provenSnapshot("inventory|2")); }; },
       2, Case::streamStopped, false, 1},
      {"another ready marker", [](auto& t) { t.ready = {'Z', 'R', 'D', 'X'}; }, 2, Case::invalidCapability, false, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The fixture is already up when the loop begins, so each row first takes down what came
    // before. This joins the receiver's thread, after which the script and the list of requests
    // can be replaced.
    TearDown();
    script = ReceiverScript{};
    {
      std::lock_guard guard(lock);
      casts.clear();
    }
    // A session starts once in its life, so every row needs its own.
    session = ZYLAppleHostSession::create(identity, peers.clientStore);
    SetUp();
    // Arranged after the setup and before the start, when no dial-back is running yet.
    row.arrange(script);
    std::optional<Case> error;
    bool succeeded = false;
    try {
      start(row.audio);
      succeeded = true;
    } catch (const ZYLAppleHostError& failure) {
      // Another exception type leaves the error empty, which keeps it apart from a refusal by the
      // session.
      error = failure.kind();
    } catch (const std::exception&) {
    }
    EXPECT_EQ(succeeded, row.succeeds);
    if (!row.succeeds) {
      EXPECT_EQ(error, row.error);
      EXPECT_TRUE(Testing::released(*session)) << "a failed start closes the session";
    }
    EXPECT_EQ(castCount(), row.casts);
  }
}

TEST_F(DeviceHostStart, InvitationsMustNameThisReceiverAndBeCurrent) {
  // The pair is held, so only the invitation's own fields can refuse it.
  test::storeLocalHostPair(*peers.clientStore, test::kReceiverID, peers.server.fingerprint(), "Living Room");
  // Builds an invitation valid in everything but what the caller varies: the receiver's id, its
  // address, or how far ahead it expires. A negative time gives one that has already run out.
  const auto invitation = [&](std::string id, std::string address, std::chrono::seconds ahead) {
    ZYLHostInvitationRequest request;
    request.id = "intent-1";
    request.receiverID = std::move(id);
    request.receiverAddress = std::move(address);
    request.expiresAt = std::chrono::system_clock::now() + ahead;
    // Taken from the store on each call, so the invitation carries the pairing as the store holds
    // it now.
    request.localPeer = peers.clientStore->localRecord(test::kReceiverID, ZYLLocalRole::host);
    return request;
  };
  for (const auto& stale : {invitation("receiver-2", "127.0.0.1", 60s), invitation(test::kReceiverID, "127.0.0.9", 60s),
                            invitation(test::kReceiverID, "127.0.0.1", -1s)}) {
    session = ZYLAppleHostSession::create(identity, peers.clientStore);
    try {
      start(2, true, stale);
      ADD_FAILURE() << "started";
    } catch (const ZYLSecurityError& error) {
      EXPECT_EQ(error.kind(), ZYLSecurityError::Case::staleAuthorization);
    }
  }
  // All three were refused before a request went out.
  EXPECT_EQ(castCount(), 0u);

  // A current one gets past the check to the receiver, which refuses an
  // invitation it never made.
  session = ZYLAppleHostSession::create(identity, peers.clientStore);
  try {
    start(2, true, invitation(test::kReceiverID, "127.0.0.1", 60s));
    ADD_FAILURE() << "started";
  } catch (const ZYLControlError& error) {
    EXPECT_EQ(error.kind(), ZYLControlError::Case::rejected);
  }
}

// The receiver is asked at 127.0.0.2 and dials back from 127.0.0.1: the
// session key goes to no connection but the agreed receiver's.
TEST_F(DeviceHostStart, AConnectionFromAnotherAddressThanTheReceiversIsRefused) {
  service->stop();
  startReceiver("127.0.0.2");
  try {
    start();
    ADD_FAILURE() << "started";
  } catch (const ZYLAppleHostError& error) {
    EXPECT_EQ(error.kind(), ZYLAppleHostError::Case::invalidCapability);
  }
  ASSERT_EQ(castCount(), 1u) << "the receiver was asked";
  // The refused dial-back never finishes its handshake, so this waits the full 10 s before it
  // returns null.
  EXPECT_EQ(receiverEnd(), nullptr);
  std::lock_guard guard(lock);
  EXPECT_TRUE(keyAnnouncement.empty());
}

TEST_F(DeviceHostStart, OneStartPerSessionAndAControlPortWithoutAnAPIPortAbove) {
  start();
  // The refused second start leaves the first stream alone; the stop that follows is what ends it.
  EXPECT_EQ(hostError([&] { start(); }), Case::streamStopped) << "a second start";
  session->stop();
  EXPECT_EQ(hostError([&] { start(); }), Case::streamStopped) << "after stop";

  session = ZYLAppleHostSession::create(identity, peers.clientStore);
  // The API port is one above the control port, and 65535 + 1 does not fit in 16 bits: it would
  // wrap to 0. The start must refuse this and still close the session.
  receiver.controlPort = 65535;
  EXPECT_THROW(start(), ZYLControlError);
  EXPECT_TRUE(Testing::released(*session));
}

TEST_F(DeviceHostStart, AStartGivenUpByItsCallerEndsLocally) {
  std::stop_source giveUp;
  // The stop is requested from the receiver's thread while the start is waiting for the
  // capability, so it has to interrupt a wait already under way and not just be noticed at the
  // beginning.
  script.beforeCapability = [&] { giveUp.request_stop(); };
  EXPECT_THROW(start(2, true, std::nullopt, giveUp.get_token()), std::exception);
  EXPECT_TRUE(Testing::released(*session));
  // The receiver had been asked before the caller gave up.
  EXPECT_EQ(castCount(), 1u);
}

// Real time: the handshake's 6 s and the start's 12 s run on the transport's
// own timers.
class DeviceHostStartSlow : public DeviceHostStart {};

TEST_F(DeviceHostStartSlow, AReceiverThatNeverConnectsEndsTheStartAfterTwelveSeconds) {
  // The receiver accepts the request and then does nothing, so only the start's own limit can end
  // the wait.
  script.dialBack = false;
  std::promise<ZYLAppleHostSession::Termination> ended;
  session->setTerminationHandler([&](const ZYLAppleHostSession::Termination& result) { ended.set_value(result); });
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(hostError([&] { start(); }), Case::streamStopped);
  // Only the lower bound is checked; a busy machine may take longer.
  EXPECT_GE(std::chrono::steady_clock::now() - began, 12s);
  EXPECT_EQ(castCount(), 1u);
  auto result = ended.get_future();
  ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(result.get(), ZYLAppleHostError::streamStopped()) << "the handler set before the start hears it";
  EXPECT_TRUE(Testing::released(*session));
}

TEST_F(DeviceHostStartSlow, SixSecondsOfSilenceBeforeTheReadyMarkerFailTheStart) {
  // The receiver's end stays open, held by the fixture once the hello is read, so the host meets
  // silence and not a closed connection.
  script.ready = {};
  const auto began = std::chrono::steady_clock::now();
  // The error type tells the limits apart: a handshake that runs out fails in the transport, while
  // the start's 12 s limit reports streamStopped.
  EXPECT_THROW(start(), ZYLSecureTransportError);
  const auto took = std::chrono::steady_clock::now() - began;
  EXPECT_GE(took, 6s);
  EXPECT_LT(took, 12s) << "the handshake's own limit, not the start's";
  EXPECT_TRUE(Testing::released(*session));
}

}  // namespace
}  // namespace zyl::core::host_session_test
