// Camera invitations on the test clock: the coordinator's real receiver
// service inside a network namespace of the test's own, a host posting
// invitations to it over mutual TLS and reading their status back, and the
// stored list of approved recipients.
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/clock.hpp"
#include "stream-core/discovery/tests/discovery_test_support.hpp"
#include "stream-core/security/secure_connection.hpp"
#include "stream-ui/coordinator/tests/coordinator_fixture.hpp"
#include "tests/support/network_namespace.hpp"

namespace zyl::ui {
namespace {

using namespace std::chrono_literals;
using platform::Json;
using test::CoordinatorFixture;
using zyl::test::NetworkNamespace;
using T = ZYLMobileCoordinatorTesting;

const std::string kFirstToken(32, '1');
const std::string kSecondToken(32, '2');

// A host that borrows cameras: its own identity, talking to the receiver's
// TLS port from inside the receiver's namespace.
class CameraHost {
 public:
  CameraHost(std::string where, const std::filesystem::path& folder)
      : where_(std::move(where)), identity_("test.camera-host", platform::Keychain(folder / "camera-host")) {}

  const std::string& fingerprint() const { return identity_.fingerprint(); }

  // The reply's JSON body to a POST of /v1/camera/<path>.
  Json post(const std::string& path, const std::string& token, const std::string& name = "Studio") const {
    Json body{{"token", token}, {"fingerprint", fingerprint()}};
    if (path == "request") body["name"] = name;
    const std::string text = body.dump();
    const std::string raw = "POST /v1/camera/" + path + " HTTP/1.1\r\nHost: receiver\r\nContent-Length: " +
                            std::to_string(text.size()) + "\r\n\r\n" + text;
    std::string received;
    core::test::runInNamespace(where_, [&] {
      const auto connection = core::ZYLSecureConnection::connect(
          "127.0.0.1", static_cast<std::uint16_t>(ZYLMobileCoordinator::kReceiverControlPort + 1), identity_, store_,
          core::ZYLPeerTrustPolicy::pairing(""), 10s);
      connection->send(platform::asBytes(raw));
      try {
        for (;;) {
          const auto chunk = connection->receiveAvailable(65536);
          received.append(chunk.begin(), chunk.end());
        }
      } catch (const core::ZYLSecureTransportError&) {
        // The receiver closes after its one reply.
      }
    });
    const auto split = received.find("\r\n\r\n");
    if (split == std::string::npos) throw std::runtime_error("no reply: " + received);
    return platform::parseJson(received.substr(split + 4));
  }
  std::string status(const std::string& token) const { return post("status", token).at("status"); }

 private:
  std::string where_;
  core::ZYLDeviceIdentity identity_;
  std::shared_ptr<core::ZYLTrustStore> store_ = core::ZYLTrustStore::create("test.camera-host");
};

std::string status(const ZYLMobileCoordinator& coordinator) { return coordinator.presentation()->cameraStatus; }

class CoordinatorCameraInNetns : public CoordinatorFixture {
 protected:
  // The coordinator's receiver, ready inside `device` and taking camera
  // invitations (capture itself is not built, so the role says it has none).
  void prepare() {
    device.emplace();
    host.emplace(device->name(), folder.path());
  }
  std::shared_ptr<ZYLMobileCoordinator> makeReady() {
    if (!device) prepare();
    auto made = environment();
    made.receiverNetwork = [name = device->name()](const std::function<void()>& open) {
      core::test::runInNamespace(name, open);
    };
    auto coordinator = ZYLMobileCoordinator::create(ZYLUIRole::player, startingRecord(), defaults(), trust,
                                                    scripted.scanner(), std::move(made));
    T::startReceiver(*coordinator);
    runUntil([&] { return coordinator->presentation()->receiverState != ZYLReceiverState::starting; });
    EXPECT_EQ(coordinator->presentation()->receiverState, ZYLReceiverState::ready);
    if (const auto& service = T::service(*coordinator))
      service->updateMediaCapabilities(core::ZYLReceiverMediaCapabilities::detected(0, 0, 60, false, 2, true));
    return coordinator;
  }
  // Posts the host's invitation and runs the main queue until it is shown.
  void invite(ZYLMobileCoordinator& coordinator, const std::string& token) {
    ASSERT_EQ(host->post("request", token).at("status"), "pending");
    runUntil([&] {
      const auto& shown = coordinator.presentation()->cameraInvitation;
      return shown && shown->token == token;
    });
  }
  zyl::test::TempFolder folder;
  std::optional<NetworkNamespace> device;
  std::optional<CameraHost> host;
};

TEST_F(CoordinatorCameraInNetns, AnInvitationArrivingAfterItsTimeIsRefusedAtOnce) {
  if (!NetworkNamespace::available()) GTEST_SKIP() << "network namespaces need root and iproute2";
  const auto coordinator = makeReady();
  platform::ScopedTestClock clock;
  ASSERT_EQ(host->post("request", kFirstToken).at("status"), "pending");
  // The arrival reaches the main queue only once its minute has passed.
  clock.advance(60s);
  runUntil([&] { return status(*coordinator) == "Camera request expired"; });
  EXPECT_FALSE(coordinator->presentation()->cameraInvitation);
  EXPECT_EQ(host->status(kFirstToken), "expired");
  mainQueue.runPending();
  EXPECT_EQ(status(*coordinator), "Camera request expired") << "settled, so the read withdrew nothing";
}

TEST_F(CoordinatorCameraInNetns, AShownInvitationExpiresAtItsTimeAndNotBefore) {
  if (!NetworkNamespace::available()) GTEST_SKIP() << "network namespaces need root and iproute2";
  const auto coordinator = makeReady();
  platform::ScopedTestClock clock;
  invite(*coordinator, kFirstToken);
  const auto shown = *coordinator->presentation()->cameraInvitation;
  EXPECT_EQ(shown.hostName, "Studio");
  EXPECT_EQ(shown.fingerprint, host->fingerprint());
  EXPECT_EQ(status(*coordinator), "Waiting for approval");
  EXPECT_TRUE(T::cameraTimer(*coordinator));

  clock.advance(59s);
  mainQueue.runPending();
  EXPECT_EQ(coordinator->presentation()->cameraInvitation, shown);
  EXPECT_EQ(host->status(kFirstToken), "pending");
  clock.advance(1s);
  runUntil([&] { return status(*coordinator) == "Camera request expired"; });
  EXPECT_FALSE(coordinator->presentation()->cameraInvitation);
  EXPECT_EQ(host->status(kFirstToken), "expired");
  mainQueue.runPending();
  EXPECT_EQ(status(*coordinator), "Camera request expired") << "settled, so the read withdrew nothing";
}

TEST_F(CoordinatorCameraInNetns, RejectingDeniesAtTheServiceAndWithNothingShownChangesNothing) {
  if (!NetworkNamespace::available()) GTEST_SKIP() << "network namespaces need root and iproute2";
  const auto coordinator = makeReady();
  platform::ScopedTestClock clock;
  const auto before = coordinator->presentation();
  coordinator->rejectCameraInvitation();
  EXPECT_EQ(coordinator->presentation(), before) << "not even the status is published";

  invite(*coordinator, kFirstToken);
  coordinator->rejectCameraInvitation();
  EXPECT_FALSE(coordinator->presentation()->cameraInvitation);
  EXPECT_EQ(status(*coordinator), "Camera request denied");
  EXPECT_FALSE(T::cameraTimer(*coordinator));
  EXPECT_EQ(host->status(kFirstToken), "denied");
  // The stopped timer never comes back to say the request expired.
  clock.advance(61s);
  mainQueue.runPending();
  EXPECT_EQ(status(*coordinator), "Camera request denied");
}

TEST_F(CoordinatorCameraInNetns, TheHostsCancelDisconnects) {
  if (!NetworkNamespace::available()) GTEST_SKIP() << "network namespaces need root and iproute2";
  const auto coordinator = makeReady();
  platform::ScopedTestClock clock;
  invite(*coordinator, kFirstToken);
  ASSERT_EQ(host->post("cancel", kFirstToken).at("status"), "cancelled");
  runUntil([&] { return status(*coordinator) == "Disconnected"; });
  EXPECT_FALSE(coordinator->presentation()->cameraInvitation);
  EXPECT_FALSE(T::cameraTimer(*coordinator));
  clock.advance(61s);
  mainQueue.runPending();
  EXPECT_EQ(status(*coordinator), "Disconnected");
  EXPECT_EQ(host->status(kFirstToken), "cancelled");
}

TEST_F(CoordinatorCameraInNetns, AKnownRecipientIsShownWithoutATimerOrAStatus) {
  if (!NetworkNamespace::available()) GTEST_SKIP() << "network namespaces need root and iproute2";
  prepare();
  defaults().set(ZYLMobileCoordinator::kCameraRecipientsKey, Json{{host->fingerprint(), "Studio"}});
  const auto coordinator = makeReady();
  ASSERT_EQ(coordinator->presentation()->cameraTrustedDevices.size(), 1u);
  platform::ScopedTestClock clock;
  const std::string before = status(*coordinator);
  invite(*coordinator, kFirstToken);
  EXPECT_EQ(status(*coordinator), before);
  EXPECT_FALSE(T::cameraTimer(*coordinator));
  clock.advance(61s);
  mainQueue.runPending();
  EXPECT_TRUE(coordinator->presentation()->cameraInvitation) << "the coordinator does not time it";
  EXPECT_EQ(status(*coordinator), before);
}

// ---- The handlers as the service calls them, and the stored list ----

core::ZYLCameraInvitation invitation(const std::string& token, const std::string& fingerprint,
                                     platform::Nanoseconds expiresAt) {
  return {token, "Desk", "192.0.2.10", fingerprint, expiresAt};
}

class CoordinatorCamera : public CoordinatorFixture {};

TEST_F(CoordinatorCamera, OnlyTheNewerOfTwoInvitationsExpires) {
  for (const bool indonesian : {false, true}) {
    SCOPED_TRACE(indonesian ? "Indonesian" : "English");
    language.store(Json(indonesian ? "indonesian" : "english"));
    platform::ScopedTestClock clock;
    const auto coordinator = make();
    T::cameraArrived(*coordinator, invitation(kFirstToken, "fp-a", clock.now() + 60s));
    clock.advance(30s);
    const auto second = invitation(kSecondToken, "fp-b", clock.now() + 60s);
    T::cameraArrived(*coordinator, second);
    EXPECT_EQ(status(*coordinator), indonesian ? "Menunggu persetujuan" : "Waiting for approval");

    clock.advance(30s);  // the first one's time
    mainQueue.runPending();
    EXPECT_EQ(coordinator->presentation()->cameraInvitation, second);
    clock.advance(30s);
    runUntil([&] { return !coordinator->presentation()->cameraInvitation; });
    EXPECT_EQ(status(*coordinator), indonesian ? "Permintaan kamera kedaluwarsa" : "Camera request expired");
  }
}

TEST_F(CoordinatorCamera, AWithdrawalOfAnOlderInvitationKeepsTheCurrentButStopsItsTimer) {
  platform::ScopedTestClock clock;
  const auto coordinator = make();
  const auto current = invitation(kSecondToken, "fp-b", clock.now() + 60s);
  T::cameraArrived(*coordinator, current);
  T::cameraWithdrawn(*coordinator, invitation(kFirstToken, "fp-a", clock.now()));
  EXPECT_EQ(coordinator->presentation()->cameraInvitation, current);
  EXPECT_EQ(status(*coordinator), "Disconnected");
  EXPECT_FALSE(T::cameraTimer(*coordinator));
  clock.advance(61s);
  mainQueue.runPending();
  EXPECT_EQ(coordinator->presentation()->cameraInvitation, current) << "nothing times it any more";

  T::cameraWithdrawn(*coordinator, current);
  EXPECT_FALSE(coordinator->presentation()->cameraInvitation);
}

TEST_F(CoordinatorCamera, RevokingRewritesTheStoredRecipients) {
  defaults().set(ZYLMobileCoordinator::kCameraRecipientsKey, Json{{"fp-c", "c"}, {"fp-a", "A"}, {"fp-b", "b"}});
  const auto coordinator = make();
  const auto ids = [&] {
    std::vector<std::string> made;
    for (const auto& row : coordinator->presentation()->cameraTrustedDevices) made.push_back(row.id());
    return made;
  };
  const auto stored = [&] {
    flushDefaults();
    return defaults().object(ZYLMobileCoordinator::kCameraRecipientsKey);
  };
  ASSERT_EQ(ids(), (std::vector<std::string>{"fp-a", "fp-b", "fp-c"}));
  const ZYLTrustedDevicePresentation middle = coordinator->presentation()->cameraTrustedDevices.at(1);

  coordinator->revokeCameraDevice(middle);
  EXPECT_EQ(ids(), (std::vector<std::string>{"fp-a", "fp-c"})) << "the others keep their order";
  EXPECT_EQ(stored(), (Json{{"fp-a", "A"}, {"fp-c", "c"}}));
  EXPECT_EQ(status(*coordinator), "Disconnected");

  // Unknown: the same list stored again, and the status already says it.
  const auto before = coordinator->presentation();
  defaults().remove(ZYLMobileCoordinator::kCameraRecipientsKey);
  coordinator->revokeCameraDevice(ZYLTrustedDevicePresentation("fp-z", "z", ""));
  EXPECT_EQ(stored(), (Json{{"fp-a", "A"}, {"fp-c", "c"}}));
  EXPECT_EQ(coordinator->presentation()->cameraTrustedDevices, before->cameraTrustedDevices);
  EXPECT_EQ(coordinator->presentation()->cameraStatus, before->cameraStatus);

  coordinator->revokeCameraDevice(ZYLTrustedDevicePresentation("fp-a", "A", ""));
  coordinator->revokeCameraDevice(ZYLTrustedDevicePresentation("fp-c", "c", ""));
  EXPECT_EQ(stored(), Json::object()) << "an empty list is stored as an empty dictionary";
  EXPECT_TRUE(make()->presentation()->cameraTrustedDevices.empty());
}

TEST_F(CoordinatorCamera, StoppingSharingOnlySaysDisconnected) {
  platform::ScopedTestClock clock;
  const auto coordinator = make();
  const auto shown = invitation(kFirstToken, "fp-a", clock.now() + 60s);
  T::cameraArrived(*coordinator, shown);
  coordinator->stopCameraSharing();
  EXPECT_EQ(status(*coordinator), "Disconnected");
  EXPECT_EQ(coordinator->presentation()->cameraInvitation, shown);
  coordinator->approveCameraInvitation(true);
  EXPECT_EQ(coordinator->presentation()->cameraInvitation, shown) << "approval is left open";
  coordinator->rejectCameraInvitation();
  EXPECT_FALSE(T::cameraTimer(*coordinator));
}

}  // namespace
}  // namespace zyl::ui
