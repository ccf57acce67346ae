// Pairing by code in the host role against the system's own receiver
// service on loopback: the code dialogue's outcomes, a replaced key,
// cancellation, the target chosen from the scan and the messages.
#include "stream-core/pairing/device_pairing.hpp"
#include "stream-core/security/tests/support/tls_test_peers.hpp"
#include "stream-ui/coordinator/tests/free_control_port.hpp"
#include "stream-ui/coordinator/tests/incoming_stream_support.hpp"
#include "stream-ui/coordinator/tests/silent_listener.hpp"
#include "tests/support/television_receiver.hpp"

namespace zyl::ui {
namespace {

using T = ZYLMobileCoordinatorTesting;
using platform::Json;

// The code the receiver is set up with and the one a right attempt sends. Tests use "ZZZZ" as the
// wrong one.
constexpr const char* kCode = "AB2D";
// The device id in the scan. The card, the stored access code and the selection are all looked up
// by it.
constexpr const char* kTV = "tv-living-room";

zyl::test::TelevisionReceiver::Settings television() {
  zyl::test::TelevisionReceiver::Settings settings;
  settings.accessCode = kCode;
  return settings;
}

// Takes the announced control port, not the one that is dialled. The coordinator connects one
// above it, so callers pass the listening port minus one.
core::ZYLDiscoveredReceiver receiverAt(std::uint16_t controlPort, std::string id = kTV) {
  auto made = test::receiver(std::move(id), "Living Room TV", "ready", "127.0.0.1");
  made.controlPort = controlPort;
  return made;
}

class CoordinatorPairing : public test::CoordinatorFixture {
 protected:
  // A host-role coordinator that found `receivers`.
  std::shared_ptr<ZYLMobileCoordinator> hostRole(std::vector<core::ZYLDiscoveredReceiver> receivers) {
    auto coordinator = make(ZYLUIRole::host);
    settle(coordinator);
    core::ZYLDiscoverySnapshot snapshot;
    snapshot.receivers = std::move(receivers);
    // Storing the snapshot is what lets a target be found when pairing starts, and applying the
    // same one publishes the cards that pairAndWait picks from.
    T::setSnapshot(*coordinator, snapshot);
    T::apply(*coordinator, snapshot);
    return coordinator;
  }

  // Pairs with the first card and waits until the attempt is over.
  void pairAndWait(ZYLMobileCoordinator& coordinator, std::string code) {
    coordinator.pairDevice(coordinator.presentation()->devices.at(0), std::move(code));
    // Busy and connecting are set before pairDevice returns. The wait below depends on that: if
    // the flag rose later, the wait could end before the attempt had begun.
    EXPECT_TRUE(coordinator.presentation()->pairingBusy);
    EXPECT_EQ(coordinator.presentation()->devices.at(0).state(), ZYLDeviceState::connecting);
    runUntil([&] { return !coordinator.presentation()->pairingBusy; });
  }
};

// Three attempts on one coordinator: no code, a wrong code, the right code. The first two leave
// the dialogue open for the same device, and only the third ends it.
TEST_F(CoordinatorPairing, TheCodeDialogueWaitsForACodeRejectsAWrongOneAndTrustsTheRightOne) {
  zyl::test::TelevisionReceiver tv(television());
  const auto coordinator = hostRole({receiverAt(tv.apiPort() - 1)});

  // An empty code asks the device whether it needs one. It does, so the dialogue opens without an
  // error message, since the user has not typed anything wrong yet.
  pairAndWait(*coordinator, "");
  auto now = coordinator->presentation();
  EXPECT_EQ(now->pairingCodeDeviceID, kTV);
  EXPECT_FALSE(now->pairingErrorMessage);
  EXPECT_TRUE(T::pendingPairing(*coordinator));
  // The card goes back to online between attempts although the pairing is still pending.
  // Connecting describes a running attempt, not an open dialogue.
  EXPECT_EQ(now->devices.at(0).state(), ZYLDeviceState::online);
  EXPECT_FALSE(now->connectionNotice);

  pairAndWait(*coordinator, "ZZZZ");
  now = coordinator->presentation();
  EXPECT_EQ(now->pairingCodeDeviceID, kTV);
  EXPECT_EQ(now->pairingErrorMessage,
            "The device rejected that code. Check the displayed code and try again.");
  EXPECT_FALSE(trust->isTrusted(tv.fingerprint()));

  pairAndWait(*coordinator, kCode);
  now = coordinator->presentation();
  EXPECT_TRUE(trust->isTrusted(tv.fingerprint()));
  // The accepted code is kept under the device id, next to the trusted key.
  EXPECT_EQ(T::accessCodes(*coordinator).at(kTV), kCode);
  EXPECT_EQ(now->selectedDeviceID, kTV);
  EXPECT_FALSE(now->pairingCodeDeviceID);
  EXPECT_FALSE(now->pairingErrorMessage);
  EXPECT_FALSE(now->connectionNotice);
  EXPECT_FALSE(T::pendingPairing(*coordinator));
  EXPECT_EQ(now->devices.at(0).state(), ZYLDeviceState::online);
  // The list is read again and shows the receiver.
  runUntil([&] {
    for (const auto& row : coordinator->presentation()->trustedDevices)
      if (row.id() == tv.fingerprint()) return true;
    return false;
  });
}

// Five wrong codes are each rejected as wrong. The sixth attempt sends the right code, so its
// refusal can come only from the limit and not from the code itself.
TEST_F(CoordinatorPairing, TheSixthCodeInsideAMinuteIsRateLimited) {
  zyl::test::TelevisionReceiver tv(television());
  const auto coordinator = hostRole({receiverAt(tv.apiPort() - 1)});
  for (int attempt = 1; attempt <= 5; ++attempt) {
    SCOPED_TRACE(attempt);
    pairAndWait(*coordinator, "ZZZZ");
    EXPECT_EQ(coordinator->presentation()->pairingErrorMessage,
              "The device rejected that code. Check the displayed code and try again.");
  }
  pairAndWait(*coordinator, kCode);
  // Being limited keeps the dialogue open, as a wrong code does, so the user can try again later
  // without choosing the device anew.
  EXPECT_EQ(coordinator->presentation()->pairingCodeDeviceID, kTV);
  EXPECT_EQ(coordinator->presentation()->pairingErrorMessage,
            "Too many pairing attempts. Wait one minute, then try again.");
  EXPECT_FALSE(trust->isTrusted(tv.fingerprint()));
}

// The first receiver and its coordinator end with the inner scope, while the trust store belongs
// to the fixture and still holds the old key when the second receiver answers.
TEST_F(CoordinatorPairing, AReceiverWhoseKeyWasReplacedFailsAndKeepsTheOldTrust) {
  std::string oldKey;
  {
    zyl::test::TelevisionReceiver tv(television());
    oldKey = tv.fingerprint();
    const auto coordinator = hostRole({receiverAt(tv.apiPort() - 1)});
    pairAndWait(*coordinator, kCode);
    ASSERT_TRUE(trust->isTrusted(oldKey));
  }
  // The same device id, a new identity.
  zyl::test::TelevisionReceiver replaced(television());
  // With equal keys the second pairing would be an ordinary repeat and the checks below would mean
  // nothing.
  ASSERT_NE(replaced.fingerprint(), oldKey);
  const auto coordinator = hostRole({receiverAt(replaced.apiPort() - 1)});
  pairAndWait(*coordinator, kCode);
  const auto now = coordinator->presentation();
  ASSERT_TRUE(now->connectionNotice);
  // The replaced key ends in a plain failure with the generic message, not in an identity-changed
  // notice, so there is nothing for the user to confirm.
  EXPECT_EQ(now->connectionNotice->kind(), ZYLConnectionNoticeKind::failed);
  EXPECT_EQ(now->connectionNotice->title(), "Pairing failed");
  EXPECT_EQ(now->connectionNotice->message(), "A secure connection to the device could not be completed.");
  // Unlike a wrong code, this failure closes the dialogue and drops the pending pairing, even
  // though the code sent was the right one.
  EXPECT_FALSE(T::pendingPairing(*coordinator));
  EXPECT_FALSE(now->pairingCodeDeviceID);
  EXPECT_TRUE(trust->isTrusted(oldKey));
  EXPECT_FALSE(trust->isTrusted(replaced.fingerprint()));
}

// The failure of a cancelled connect arrives after the user has moved on. The test cancels during
// the handshake, lets the connect fail, and checks that no notice comes of it.
TEST_F(CoordinatorPairing, CancellingWhileTheConnectionOpensClearsEverythingAndNoNoticeFollows) {
  test::SilentListener silent;
  const auto coordinator = hostRole({receiverAt(silent.port - 1)});
  coordinator->pairDevice(coordinator->presentation()->devices.at(0), kCode);
  ASSERT_EQ(coordinator->presentation()->devices.at(0).state(), ZYLDeviceState::connecting);
  // The handshake has begun and will never finish.
  runUntil([&] { return silent.accepted(); });
  coordinator->cancelPairing();
  // Read without pumping the queue, since cancelling resets the card and the pairing fields within
  // the call and does not wait for the connect to end.
  auto now = coordinator->presentation();
  EXPECT_EQ(now->devices.at(0).state(), ZYLDeviceState::online);
  EXPECT_FALSE(now->pairingBusy);
  EXPECT_FALSE(now->pairingCodeDeviceID);
  EXPECT_FALSE(now->pairingErrorMessage);
  EXPECT_FALSE(T::pendingPairing(*coordinator));
  // The abandoned connect gives up on its own; its failure lands after.
  ASSERT_TRUE(silent.closedByPeer(20));
  // A cancelled attempt publishes nothing that could be waited for. A refresh of the trusted list
  // is asked for instead, and the wait ends at the first presentation that differs from this one.
  const auto settled = coordinator->presentation();
  T::refreshTrustedDevices(*coordinator);
  runUntil([&] { return coordinator->presentation() != settled; });
  EXPECT_FALSE(coordinator->presentation()->connectionNotice);
  EXPECT_EQ(coordinator->presentation()->devices.at(0).state(), ZYLDeviceState::online);
}

// Two ways to have no target: an id missing from the scan, and control port 65535, where adding
// one gives 65536, which does not fit in 16 bits. Both end in the same notice before any
// connection is tried.
TEST_F(CoordinatorPairing, AVanishedDeviceOrTheLastPortIsUnavailableAndChangesNothingElse) {
  for (const bool lastPort : {false, true}) {
    SCOPED_TRACE(lastPort ? "control port 65535" : "not in the scan");
    const auto coordinator = hostRole({receiverAt(65535)});
    const auto card = lastPort ? coordinator->presentation()->devices.at(0)
                               : ZYLDevicePresentation("gone", "Gone", "", ZYLDevicePlatform::unknown,
                                                       ZYLDeviceState::online, false, false);
    const auto before = *coordinator->presentation();
    coordinator->pairDevice(card, kCode);
    const auto now = coordinator->presentation();
    ASSERT_TRUE(now->connectionNotice);
    EXPECT_EQ(now->connectionNotice->title(), "Pairing unavailable");
    EXPECT_EQ(now->connectionNotice->message(), "The device is no longer available.");
    auto expected = before;
    // The new notice is carried over because its text was checked above. The comparison then
    // covers every other field, such as the busy flag and the card's state.
    expected.connectionNotice = now->connectionNotice;
    EXPECT_EQ(*now, expected);
    EXPECT_FALSE(T::pendingPairing(*coordinator));
  }
}

// Hosts and receivers sit in one snapshot, so the role alone decides which list is searched. The
// player finds no receiver and the host role finds no host, even though both ids are present.
TEST_F(CoordinatorPairing, TheTargetFollowsTheRoleAndTheHostsMode) {
  auto invite = test::host("h-invite", "Invite", "android", "online", "10.0.0.4");
  invite.controlPort = 40000;
  // Only a host in this mode is dialled one port up, so 40000 becomes 40001. The desktop host
  // below keeps 40000 as announced.
  invite.mode = "invite";
  auto lastInvite = invite;
  lastInvite.id = "h-last";
  // One above 65535 is not a port, so the table expects no target here and not a number wrapped
  // round to 0.
  lastInvite.controlPort = 65535;
  auto plain = test::host("h-plain", "Plain", "windows", "online", "10.0.0.5");
  plain.controlPort = 40000;
  plain.mode = "desktop";
  auto local = receiverAt(40000, "r-local");
  // Differs from the other receiver only in its id and this flag, and the last field of the
  // expected target follows the flag.
  local.localAccess = true;
  core::ZYLDiscoverySnapshot snapshot;
  snapshot.hosts = {invite, lastInvite, plain};
  snapshot.receivers = {receiverAt(40000), local};

  const struct Row {
    ZYLUIRole role;
    const char* id;
    std::optional<ZYLPairingTarget> expected;
  } rows[] = {
      {ZYLUIRole::player, "h-invite", ZYLPairingTarget{"h-invite", "Invite", "10.0.0.4", 40001, "android", true}},
      {ZYLUIRole::player, "h-last", std::nullopt},
      {ZYLUIRole::player, "h-plain", ZYLPairingTarget{"h-plain", "Plain", "10.0.0.5", 40000, "windows", true}},
      {ZYLUIRole::player, kTV, std::nullopt},
      {ZYLUIRole::host, kTV, ZYLPairingTarget{kTV, "Living Room TV", "127.0.0.1", 40001, "unknown", false}},
      {ZYLUIRole::host, "r-local", ZYLPairingTarget{"r-local", "Living Room TV", "127.0.0.1", 40001, "unknown", true}},
      {ZYLUIRole::host, "h-plain", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.id);
    // Neither settled nor given the scan to apply, because the lookup reads only the stored
    // snapshot and the role.
    const auto coordinator = make(row.role);
    T::setSnapshot(*coordinator, snapshot);
    EXPECT_EQ(T::pairingTarget(*coordinator, row.id), row.expected);
  }
}

TEST_F(CoordinatorPairing, PairingMessagesInBothLanguages) {
  using E = core::ZYLDevicePairingError;
  struct Row {
    std::exception_ptr error;
    std::string english, indonesian;
  };
  // Shared by errors with no wording of their own. A dropped connection, a keychain error and even
  // a null exception pointer all give this text.
  const std::string generic = "A secure connection to the device could not be completed.";
  const std::string genericID = "Koneksi aman ke perangkat tidak dapat diselesaikan.";
  const Row rows[] = {
      {std::make_exception_ptr(E::codeRequired()), "Enter the four-character code shown on the other device.",
       "Masukkan kode empat karakter yang tampil pada perangkat lain."},
      {std::make_exception_ptr(E::codeRejected()),
       "The device rejected that code. Check the displayed code and try again.",
       "Perangkat menolak kode tersebut. Periksa kode yang tampil lalu coba kembali."},
      {std::make_exception_ptr(E::rateLimited()), "Too many pairing attempts. Wait one minute, then try again.",
       "Terlalu banyak percobaan pairing. Tunggu satu menit lalu coba kembali."},
      {std::make_exception_ptr(E::targetChanged()), "The responding device does not match the device you selected.",
       "Perangkat yang merespons tidak cocok dengan perangkat yang Anda pilih."},
      {std::make_exception_ptr(E::invalidMessage()), "The device returned an invalid pairing response.",
       "Perangkat mengembalikan respons pairing yang tidak valid."},
      {std::make_exception_ptr(E::unavailable()), "The device is not available for pairing.",
       "Perangkat tidak tersedia untuk pairing."},
      {std::make_exception_ptr(core::ZYLSecureTransportError::timeout()),
       "The secure connection timed out. Confirm both devices are on the same network.",
       "Koneksi aman kehabisan waktu. Pastikan kedua perangkat berada di jaringan yang sama."},
      {std::make_exception_ptr(core::ZYLSecureTransportError::disconnected()), generic, genericID},
      {std::make_exception_ptr(core::ZYLSecurityError::keychain(-25300)), generic, genericID},
      {nullptr, generic, genericID},
  };
  for (const char* chosen : {"english", "indonesian"}) {
    // pairingMessage is static and takes no language, so it has to read the stored choice when
    // called. The same error objects therefore give the other text on the second pass.
    language.store(Json(chosen));
    for (const auto& row : rows) {
      EXPECT_EQ(ZYLMobileCoordinator::pairingMessage(row.error),
                std::string(chosen) == "english" ? row.english : row.indonesian);
    }
  }
}

class CoordinatorConnectionCode : public test::IncomingStreamFixture {};

// Follows one setting to each place it must reach: the presentation, the stored defaults, the
// receiver's discovery answer and the invitation service, which is tested by pairing with an empty
// code.
TEST_F(CoordinatorConnectionCode, TurningTheCodeOffIsStoredPublishedAndReachesBothServices) {
  // Holds the receiver's listening open, so its service stays in place while the setting changes.
  // It is released at the end of the test.
  test::HeldListening listening;
  const auto coordinator = makeBuilt(listening, startingRecord());
  const auto receiver = T::service(*coordinator);
  // A host invitation service of the test's own, on loopback.
  zyl::test::TlsPeers peers;
  // Points at the peer's identity without owning it: the empty first pointer means nothing is
  // deleted. The peers must therefore outlive the invitation service.
  const std::shared_ptr<const core::ZYLDeviceIdentity> hostIdentity(std::shared_ptr<void>(), &peers.server);
  const std::uint16_t controlPort = test::freeControlPort();
  // Starts with a code of its own, "WXYZ", which is not the coordinator's. Getting the
  // coordinator's code back from the pairing below shows that the service was updated.
  const auto invitations = core::ZYLHostInvitationService::create(
      hostIdentity, peers.serverStore, "host-1", "Studio", "WXYZ", true, controlPort, 48300, true,
      core::ZYLDeviceCodecProfile{}, core::ZYLVideoEncoderCodec::hevc, [](const core::ZYLLocalPairingReview&) {},
      [](const std::string&) {}, [](const core::ZYLHostInvitationRequest&) {},
      [](const core::ZYLHostInvitationRequest&) {}, "127.0.0.1");
  invitations->start();
  // Must come before the setting is changed, so that the coordinator has both services to pass it
  // on to.
  T::setServices(*coordinator, receiver, invitations);
  const std::string code = T::accessCode(*coordinator);

  coordinator->setRequiresConnectionCode(false);
  const auto now = coordinator->presentation();
  EXPECT_FALSE(now->requiresConnectionCode);
  // Turning the requirement off keeps the existing code and does not clear it or make a new one.
  EXPECT_EQ(now->connectionCode, code);
  // Flushed first so that the read below sees the stored value and not an unfinished write.
  flushDefaults();
  EXPECT_EQ(defaults().boolean(ZYLMobileCoordinator::kRequiresCodeKey), false);
  const auto answer = receiver->discoveryResponse(core::ZYLDiscovery::receiverProbe);
  ASSERT_TRUE(answer);
  EXPECT_EQ(Json::parse(*answer).at("requiresConnectionCode"), false);
  // An untrusted device now pairs with the invitation service without a code.
  const auto connection =
      core::ZYLSecureConnection::connect("127.0.0.1", static_cast<std::uint16_t>(controlPort + 1), peers.client,
                                         peers.clientStore, core::ZYLPeerTrustPolicy::pairing("host-1"),
                                         std::chrono::seconds(10));
  // The last argument is the code, left empty. The reply carries the access code, which the next
  // check compares with the coordinator's.
  const auto paired = core::ZYLDevicePairing::request(*connection, peers.client, *peers.clientStore, "Studio",
                                                      "host-1", "tv-1", "Ruang Tamu", "");
  EXPECT_EQ(paired.accessCode, code) << "the coordinator's code reached it";
  connection->close();
  invitations->stop();
  // Takes the stopped invitation service out of the coordinator before the peers it points to are
  // destroyed.
  T::setServices(*coordinator, receiver, nullptr);
  listening.release();
  // Once listening is released the coordinator drops its receiver service. Waiting for that keeps
  // the run from still being active when the fixture is torn down.
  runUntil([&] { return T::service(*coordinator) == nullptr; });
}

}  // namespace
}  // namespace zyl::ui
