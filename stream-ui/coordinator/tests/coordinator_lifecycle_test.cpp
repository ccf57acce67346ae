// Start, role switches, the device identity, the trusted-device list and the
// shared notices and texts.
#include <fstream>
#include <future>
#include <thread>

#include "stream-core/desktop-session/local_desktop_end.hpp"
#include "stream-ui/coordinator/tests/coordinator_fixture.hpp"
#include "stream-ui/presentation/copy.hpp"

namespace zyl::ui {
namespace {

using platform::Json;
using test::CoordinatorFixture;
using T = ZYLMobileCoordinatorTesting;

// Each test checks a coordinator from two sides: what it publishes through presentation(), and its
// private state through the T accessors. The fixture builds it on scripted scanning and network
// parts, and on a trust store that some tests also write to directly. Work may be deferred, so
// tests pump the main queue with runPending() or runUntil(), or collect a task's result with
// finish(), before they look. finish() yields a variant holding either the value or the
// std::exception_ptr the task failed with. Comparing two presentation() results tells whether
// something was published in between, even when the contents are equal.
class CoordinatorLifecycle : public CoordinatorFixture {};

// A pairing waiting for a host's approval.
ZYLPendingPairing pendingWithHost() {
  return {"pairing-1", ZYLPairingTarget{"host-1", "Desk", "192.168.1.30", 48010, "windows", true}, ""};
}

TEST_F(CoordinatorLifecycle, ASecondStartStartsNothingMore) {
  const auto coordinator = make();
  coordinator->start();
  // The second call comes before the queue has run, so it must be ignored even while work deferred
  // by the first may still be waiting.
  coordinator->start();
  mainQueue.runPending();
  EXPECT_TRUE(T::started(*coordinator));
  // The monitor and scan counts sit behind pointers shared with the fixture's fakes; a second
  // start that got through would raise them to 2.
  EXPECT_EQ(*network.monitors, 1);
  EXPECT_EQ(*scripted.scans, 1);
  EXPECT_TRUE(T::codecStartup(*coordinator));
}

TEST_F(CoordinatorLifecycle, AResolutionQuestionStillOpenWhenTheCoordinatorEndsIsAnsweredNo) {
  auto coordinator = make();
  settle(coordinator);
  auto question = T::requestResolution(*coordinator, "Den", {1920, 1080, 60});
  // Drops the test's reference while the question is open. The task was taken beforehand because
  // its answer has to outlive the coordinator that asked.
  coordinator.reset();
  const auto answered = finish(std::move(question));
  // Holding a bool means the question was really answered. A task that failed would hold an
  // exception_ptr instead, which must not pass for a no.
  ASSERT_TRUE(std::holds_alternative<bool>(answered));
  EXPECT_FALSE(std::get<bool>(answered));
}

// A review whose decisions the test reads.
struct RecordedReview {
  core::ZYLLocalPairingReview review;
  // Shared because a std::promise cannot be copied, while the review, with the callback inside it,
  // is copied into the coordinator. The copies then fulfil the same promise the test reads.
  std::shared_ptr<std::promise<bool>> decided = std::make_shared<std::promise<bool>>();

  explicit RecordedReview(std::string id) {
    review.id = std::move(id);
    review.name = "Tablet";
    review.decide = [decided = decided](bool accepted) {
      // A promise takes one value, so deciding the same review twice throws std::future_error
      // here.
      decided->set_value(accepted);
      // The caller gets a future that is already complete, so waiting for the decision to be
      // delivered does not block.
      std::promise<void> done;
      done.set_value();
      return done.get_future();
    };
  }
};

TEST_F(CoordinatorLifecycle, TheSameRoleChangesNothingEvenWithAPairingPending) {
  const auto coordinator = make(ZYLUIRole::player);
  RecordedReview review("request-1");
  T::pendingPairing(*coordinator) = pendingWithHost();
  T::pendingReview(*coordinator) = review.review;
  // Settling comes before the presentation is remembered, so a publication left over from building
  // the coordinator is not mistaken for one made by setRole().
  settle(coordinator);
  const auto before = coordinator->presentation();

  coordinator->setRole(ZYLUIRole::player);
  mainQueue.runPending();
  EXPECT_EQ(coordinator->presentation(), before) << "nothing was published";
  EXPECT_TRUE(T::pendingPairing(*coordinator));
  EXPECT_TRUE(T::pendingReview(*coordinator));
  // A wait of zero seconds only polls. Timeout means decide was not called, so the requester has
  // been neither accepted nor refused.
  EXPECT_EQ(review.decided->get_future().wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  EXPECT_EQ(*scripted.scans, 0);
}

TEST_F(CoordinatorLifecycle, ARoleSwitchRefusesThePendingReviewAndClearsOnlyItsNotice) {
  // The first id equals that of the pending review, the second belongs to an unrelated notice.
  // Everything else is the same in both rounds, so a different outcome can come only from the id.
  for (const std::string noticeID : {"request-1", "other-notice"}) {
    SCOPED_TRACE(noticeID);
    auto record = startingRecord();
    record.connectionNotice = ZYLConnectionNotice(noticeID, ZYLConnectionNoticeKind::pairingApproval, "Pair", "?");
    // These three fields start out set, so finding them empty or false after the switch proves
    // that it cleared them.
    record.pairingCodeDeviceID = "host-1";
    record.pairingErrorMessage = "wrong code";
    record.pairingBusy = true;
    const auto coordinator = make(ZYLUIRole::player, record);
    RecordedReview review("request-1");
    T::pendingReview(*coordinator) = review.review;
    T::pendingPairing(*coordinator) = pendingWithHost();

    coordinator->setRole(ZYLUIRole::host);
    // Taking the future after the switch loses nothing: a promise keeps its value, so a decision
    // made inside setRole() is still seen.
    auto decided = review.decided->get_future();
    runUntil([&] { return decided.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    EXPECT_FALSE(decided.get());
    const auto shown = coordinator->presentation();
    // For "request-1" the right side is false and the notice must be gone; for "other-notice" it
    // is true and the notice must survive the switch.
    EXPECT_EQ(shown->connectionNotice.has_value(), noticeID != "request-1");
    EXPECT_FALSE(shown->pairingCodeDeviceID);
    EXPECT_FALSE(shown->pairingErrorMessage);
    EXPECT_FALSE(shown->pairingBusy);
    EXPECT_FALSE(T::pendingReview(*coordinator));
    EXPECT_FALSE(T::pendingPairing(*coordinator));
  }
}

TEST_F(CoordinatorLifecycle, ControlMessagesInBothLanguages) {
  struct Row {
    // The last row holds a null pointer. Rethrowing a null exception_ptr is undefined, so
    // controlMessage() has to deal with it before it looks at the error's type, and gives the
    // generic text.
    std::exception_ptr error;
    std::string english, indonesian;
  };
  const std::string generic = "The secure streaming request could not be completed.";
  const std::string genericID = "Permintaan streaming aman tidak dapat diselesaikan.";
  // A rejection shows the host's own words, so its text is the same in both languages. A busy
  // error without a name switches to a sentence that needs none. The row with empty texts marks
  // the bitrate limit, whose expected text is built in the loop.
  const std::vector<Row> rows{
      {std::make_exception_ptr(core::ZYLControlError::rejected(403, "Host refused the stream")),
       "Host refused the stream", "Host refused the stream"},
      {std::make_exception_ptr(core::ZYLControlError::busy("Living Room")), "The Host is streaming to Living Room.",
       "Host sedang streaming ke Living Room."},
      {std::make_exception_ptr(core::ZYLControlError::busy("")), "The Host is already streaming.",
       "Host sedang melakukan streaming."},
      {std::make_exception_ptr(core::ZYLLocalDesktopMediaError::bitrateLimit(7)), "", ""},
      {std::make_exception_ptr(core::ZYLLocalDesktopMediaError::minimumBitrate()),
       "Select at least 3 Mbps or turn on Automatic bitrate.", "Pilih minimal 3 Mbps atau aktifkan Bitrate otomatis."},
      {std::make_exception_ptr(core::ZYLLocalDesktopMediaError::sourceResolutionUnavailable()),
       "The Host does not support the selected resolution for this session.",
       "Host tidak mendukung resolusi yang dipilih untuk sesi ini."},
      {std::make_exception_ptr(core::ZYLControlError::unauthorized()),
       "The device no longer authorizes this device. Pair it again.",
       "Perangkat tidak lagi mengizinkan perangkat ini. Lakukan pairing kembali."},
      {std::make_exception_ptr(core::ZYLControlError::pairingRequired()),
       "Pair with this device again before starting a stream.",
       "Pasangkan kembali perangkat ini sebelum memulai stream."},
      {std::make_exception_ptr(core::ZYLSecureTransportError::timeout()),
       "The Host accepted the request, but no stream reached this device within 20 seconds.",
       "Host menerima permintaan, tetapi stream tidak mencapai perangkat ini dalam 20 detik."},
      {std::make_exception_ptr(core::ZYLControlError::invalidResponse()), generic, genericID},
      {std::make_exception_ptr(core::ZYLSecureTransportError::network("reset")), generic, genericID},
      {std::make_exception_ptr(std::runtime_error("other")), generic, genericID},
      {nullptr, generic, genericID},
  };
  for (const bool indonesian : {false, true}) {
    // The language is stored before the messages are asked for, because controlMessage() takes no
    // language argument and must follow the current setting.
    language.store(Json(indonesian ? "indonesian" : "english"));
    for (std::size_t index = 0; index < rows.size(); ++index) {
      // The trace names row and language: "4 id" is the minimum bitrate message in Indonesian, as
      // rows count from 0.
      SCOPED_TRACE(std::to_string(index) + (indonesian ? " id" : " en"));
      const auto& row = rows[index];
      // bitrateLimit(7) is called inside the language loop, so the expected text follows the
      // language just stored, with the same 7 the error carries.
      const std::string expected = row.english.empty() ? ZYLCopy::bitrateLimit(7)
                                                       : (indonesian ? row.indonesian : row.english);
      EXPECT_EQ(ZYLMobileCoordinator::controlMessage(row.error), expected);
    }
  }
}

TEST_F(CoordinatorLifecycle, TheIdentityIsMadeOnceAndShared) {
  const auto coordinator = make();
  const auto first = finish(T::identity(*coordinator));
  const auto second = finish(T::identity(*coordinator));
  ASSERT_TRUE(std::holds_alternative<ZYLMobileCoordinator::Identity>(first));
  ASSERT_TRUE(std::holds_alternative<ZYLMobileCoordinator::Identity>(second));
  // Equal pointers, not just equal fingerprints: both calls must hand out the same identity
  // object.
  EXPECT_EQ(std::get<0>(first), std::get<0>(second));
  // A SHA-256 digest is 32 bytes, which makes 64 hexadecimal digits.
  EXPECT_EQ(std::get<0>(first)->fingerprint().size(), 64u);
}

TEST_F(CoordinatorLifecycle, AnIdentityFailureIsReportedTwiceFromOneAttempt) {
  // A file where the keychain's folder should be: nothing can be stored.
  const auto blocked = platform::Keychain::defaultRoot().parent_path() / "blocked";
  std::filesystem::create_directories(blocked.parent_path());
  // The stream is a temporary, closed at the end of this statement, so the file is in place before
  // the coordinator is built.
  std::ofstream(blocked) << "not a folder";
  // Calls create() directly instead of make(), so that the environment can carry the keychain with
  // the blocked root.
  const auto coordinator = ZYLMobileCoordinator::create(ZYLUIRole::player, startingRecord(), defaults(), trust,
                                                        scripted.scanner(), environment(platform::Keychain(blocked)));
  // Both ask before the attempt ends, and once more after.
  auto firstTask = T::identity(*coordinator);
  auto secondTask = T::identity(*coordinator);
  const auto first = finish(std::move(firstTask));
  const auto second = finish(std::move(secondTask));
  // Read after both tasks have ended and before the third request, so a rise can come only from
  // that request touching the keychain again.
  const auto operations = platform::Keychain::operationCount();
  const auto third = finish(T::identity(*coordinator));
  EXPECT_EQ(platform::Keychain::operationCount(), operations) << "the attempt was retried";
  ASSERT_TRUE(std::holds_alternative<std::exception_ptr>(first));
  ASSERT_TRUE(std::holds_alternative<std::exception_ptr>(second));
  ASSERT_TRUE(std::holds_alternative<std::exception_ptr>(third));
  // Two exception_ptr values are equal only when they refer to the same exception object, so
  // equality shows one stored failure rather than two similar ones.
  EXPECT_EQ(std::get<1>(first), std::get<1>(second));
  EXPECT_EQ(std::get<1>(first), std::get<1>(third));
  EXPECT_THROW(std::rethrow_exception(std::get<1>(first)), core::ZYLSecurityError);
}

TEST_F(CoordinatorLifecycle, APairingStoredBesideTheCoordinatorIsListed) {
  const auto coordinator = make();
  settle(coordinator);
  ASSERT_TRUE(coordinator->presentation()->trustedDevices.empty());
  // As the receiver service stores a host's pairing by code, on its own thread.
  std::thread([&] { trust->trust(trust->inspect("tls", std::string(64, 'd'), "device-d"), "Desk"); }).join();
  // The test requests no refresh itself. The writing thread has already been joined, so the new
  // row depends on the coordinator noticing the change in the store.
  runUntil([&] { return coordinator->presentation()->trustedDevices.size() == 1; });
  EXPECT_EQ(coordinator->presentation()->trustedDevices[0].name(), "Desk");
}

TEST_F(CoordinatorLifecycle, TrustedDevicesAndLocalHostsAreListedByName) {
  // The names are chosen to show that order ignores case: by plain character codes "Charlie" would
  // come before "bravo", yet bravo is expected first. The local host is sorted in among them, not
  // kept apart.
  trust->trust(trust->inspect("tls", std::string(64, 'b'), "device-b"), "bravo");
  trust->trust(trust->inspect("tls", std::string(64, 'a'), "device-a"), "Charlie");
  core::ZYLLocalTrustRecord local;
  local.id = "android-host";
  local.key = std::string(64, 'c');
  local.name = "Alpha TV";
  local.address = "10.0.0.2";
  local.platform = "android";
  local.localRole = core::ZYLLocalRole::player;
  local.pairID = std::string(32, '1');
  local.revision = std::string(32, '2');
  local.inputDevices = {true, true, false, false};
  local.availableInputs = {true, true, true, false};
  // The epoch and the binding are both read from the store just before the write, so the record
  // matches the store's current state.
  local.epoch = trust->authorizationEpoch();
  trust->storeLocal(local, local.key, trust->localBinding(local.id, local.localRole));
  // The row is compared with the record read back, so the test expects what the store keeps and
  // not the values handed to it.
  const auto stored = trust->localRecord(local.id, local.localRole);
  ASSERT_TRUE(stored);

  const auto coordinator = make();
  runUntil([&] { return coordinator->presentation()->trustedDevices.size() == 3; });
  const auto rows = coordinator->presentation()->trustedDevices;
  EXPECT_EQ(rows[0], ZYLTrustedDevicePresentation("android-host", "Alpha TV", "Paired on this network", *stored));
  EXPECT_EQ(rows[1], ZYLTrustedDevicePresentation(std::string(64, 'b'), "bravo", "trusted"));
  EXPECT_EQ(rows[2], ZYLTrustedDevicePresentation(std::string(64, 'a'), "Charlie", "trusted"));
  EXPECT_TRUE(rows[0].localHost());

  // Stored before the revocation, so a list with two rows was read under the new language; the
  // other order could leave the old text in it.
  language.store(Json("indonesian"));
  trust->revoke(std::string(64, 'b'));
  T::refreshTrustedDevices(*coordinator);
  runUntil([&] { return coordinator->presentation()->trustedDevices.size() == 2; });
  // With bravo gone, Charlie has moved up from index 2 to 1.
  EXPECT_EQ(coordinator->presentation()->trustedDevices[1].lastSeen(), "tepercaya");
}

TEST_F(CoordinatorLifecycle, FailureNoticesReplaceEachOther) {
  const auto coordinator = make();
  T::showFailure(*coordinator, "Cannot connect", "first");
  const auto first = coordinator->presentation()->connectionNotice;
  T::showFailure(*coordinator, "Cannot connect", "second");
  const auto second = coordinator->presentation()->connectionNotice;
  ASSERT_TRUE(first && second);
  EXPECT_EQ(second->kind(), ZYLConnectionNoticeKind::failed);
  EXPECT_EQ(second->title(), "Cannot connect");
  EXPECT_EQ(second->message(), "second");
  EXPECT_FALSE(second->id().empty());
  // Two failures with the same title still get different ids, so the second notice counts as a new
  // one and not as the first with its text changed.
  EXPECT_NE(first->id(), second->id());
}

TEST_F(CoordinatorLifecycle, DeviceStateChangesEveryMatchingCardAndIsAlwaysPublished) {
  const auto coordinator = make();
  core::ZYLDiscoverySnapshot snapshot;
  // Two hosts share the id "h1" on purpose: duplicates stay separate cards, and a state set by id
  // must reach both while each keeps its own name.
  snapshot.hosts = {test::host("h1", "One"), test::host("h2", "Two"), test::host("h1", "One again")};
  T::apply(*coordinator, snapshot);
  T::setDeviceState(*coordinator, "h1", ZYLDeviceState::connecting);
  auto cards = coordinator->presentation()->devices;
  ASSERT_EQ(cards.size(), 3u);
  EXPECT_EQ(cards[0].state(), ZYLDeviceState::connecting);
  EXPECT_EQ(cards[1].state(), ZYLDeviceState::online);
  EXPECT_EQ(cards[2].state(), ZYLDeviceState::connecting);
  EXPECT_EQ(cards[2].name(), "One again");
  EXPECT_EQ(cards[2].detail(), "Windows \u00B7 192.168.1.30");

  const auto before = coordinator->presentation();
  // Ids are matched with case, so "H1" fits no card. The cards stay equal, yet a new presentation
  // is published.
  T::setDeviceState(*coordinator, "H1", ZYLDeviceState::busy);
  EXPECT_NE(coordinator->presentation(), before) << "published again";
  EXPECT_EQ(coordinator->presentation()->devices, before->devices);
}

}  // namespace
}  // namespace zyl::ui
