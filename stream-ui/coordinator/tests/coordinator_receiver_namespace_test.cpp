// The real receiver service on its fixed ports, inside a network namespace
// of the test's own: it starts and reports ready, a broadcast probe from a
// second namespace finds it, a client reads the settings applied while it
// runs, and a port held by someone else fails the start until it is freed.
#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/unique_fd.hpp"
#include "stream-core/control/control_client.hpp"
#include "stream-core/discovery/tests/discovery_test_support.hpp"
#include "stream-ui/coordinator/tests/coordinator_fixture.hpp"
#include "stream-ui/coordinator/tests/namespace_wiring.hpp"
#include "tests/support/network_namespace.hpp"

namespace zyl::ui {
namespace {

using test::CoordinatorFixture;
using test::wire;
using zyl::test::NetworkNamespace;
using T = ZYLMobileCoordinatorTesting;

class CoordinatorReceiverInNetns : public CoordinatorFixture {
 protected:
  // The coordinator's receiver listens inside `where`.
  std::shared_ptr<ZYLMobileCoordinator> makeIn(const NetworkNamespace& where) {
    auto record = startingRecord();
    record.deviceName = "Test Tablet";
    auto made = environment();
    // The receiver opens its sockets through this hook, and a socket stays in the namespace it was
    // created in. The name is captured by value, so the hook does not depend on the namespace
    // object.
    made.receiverNetwork = [name = where.name()](const std::function<void()>& open) {
      core::test::runInNamespace(name, open);
    };
    return ZYLMobileCoordinator::create(ZYLUIRole::player, std::move(record), defaults(), trust, scripted.scanner(),
                                        std::move(made));
  }
  void waitForState(const ZYLMobileCoordinator& coordinator, ZYLReceiverState state) {
    runUntil([&] { return coordinator.presentation()->receiverState == state; });
  }
};

std::vector<core::ZYLDiscoveredReceiver> scanFrom(const NetworkNamespace& where) {
  core::ZYLDiscoverySnapshot found;
  // The scan is waited for inside the callback, so its result is filled in while the callback
  // still runs in the given namespace.
  core::test::runInNamespace(where.name(), [&] { found = core::ZYLDiscoveryClient::scan(1.0).get(); });
  return found.receivers;
}

TEST_F(CoordinatorReceiverInNetns, TheServiceIsFoundAndServesTheSettingsAppliedWhileItRuns) {
  // Comes before any namespace is made, so a machine without the needed rights skips the test and
  // does not fail it.
  if (!NetworkNamespace::available()) GTEST_SKIP() << "network namespaces need root and iproute2";
  const NetworkNamespace client, device;
  // A fatal failure inside a helper returns only from that helper. This wrapper stops the test as
  // well, so nothing runs on namespaces that are not joined.
  ASSERT_NO_FATAL_FAILURE(wire(client, device));
  const auto coordinator = makeIn(device);
  codecs.release({});
  coordinator->start();
  waitForState(*coordinator, ZYLReceiverState::ready);
  // Both objects are kept so that the second start further down can be compared with them by
  // pointer.
  const auto service = T::service(*coordinator);
  const auto receiver = T::streamReceiver(*coordinator);
  ASSERT_TRUE(service);
  ASSERT_TRUE(receiver);

  const auto receivers = scanFrom(client);
  // The two namespaces form a network of their own, so the scan must find this one receiver and
  // nothing else.
  ASSERT_EQ(receivers.size(), 1u);
  EXPECT_EQ(receivers[0].name, "Test Tablet");
  EXPECT_EQ(receivers[0].id, T::localDeviceID(*coordinator));
  EXPECT_EQ(receivers[0].address, "10.232.1.2");
  EXPECT_EQ(receivers[0].controlPort, ZYLMobileCoordinator::kReceiverControlPort);

  T::startReceiver(*coordinator);
  mainQueue.runPending();
  EXPECT_EQ(T::service(*coordinator), service) << "a second start builds nothing";
  EXPECT_EQ(T::streamReceiver(*coordinator), receiver);

  ZYLStreamingSettingsDraft draft;
  draft.resolution = ZYLResolution::p720;
  draft.framesPerSecond = 30;
  draft.codec = ZYLVideoCodec::h264;
  // Applied after the service has started and without a restart, so the client's answer below
  // shows whether a running service picks up new settings.
  coordinator->applyStreamingSettings(draft);
  ASSERT_EQ(coordinator->presentation()->streamingSettings, draft);

  // A trusted client with the access code reads what hosts read.
  const auto identity = finish(T::identity(*coordinator));
  ASSERT_TRUE(std::holds_alternative<ZYLMobileCoordinator::Identity>(identity));
  const auto deviceIdentity = std::get<0>(identity);
  zyl::test::TempFolder folder;
  const core::ZYLDeviceIdentity reader("test.reader", platform::Keychain(folder.path() / "reader"));
  const auto readerStore = core::ZYLTrustStore::create("test.reader");
  // Trust is needed in both directions. The reader trusts the receiver's key under its device id,
  // and the coordinator's store trusts the reader's key as "reader-1", the id the request sends.
  readerStore->trust(readerStore->inspect("peer", deviceIdentity->fingerprint(), T::localDeviceID(*coordinator)),
                     "Test Tablet");
  trust->trust(trust->inspect("peer", reader.fingerprint(), "reader-1"), "Reader");
  core::ZYLControlResponse response;
  // Run from the client's namespace, because the address found by the scan belongs to the link
  // between the two namespaces.
  core::test::runInNamespace(client.name(), [&] {
    response = core::ZYLControlClient::receiverRequest(receivers[0], T::accessCode(*coordinator), "reader-1",
                                                       "Reader", "GET", "/v1/capabilities", std::nullopt, reader,
                                                       readerStore);
  });
  const auto body = response.json();
  ASSERT_TRUE(body.contains("streamSettings"));
  // The expected JSON is built from the draft that was applied, so settings left over from the
  // start would not match.
  EXPECT_EQ(body.at("streamSettings").value, ZYLMobileCoordinator::receiverSettings(draft).json());
}

TEST_F(CoordinatorReceiverInNetns, AHeldPortFailsTheStartAndALaterStartBuildsAnew) {
  if (!NetworkNamespace::available()) GTEST_SKIP() << "network namespaces need root and iproute2";
  const NetworkNamespace device;
  // Someone else listens on the receiver's TLS port.
  platform::UniqueFd holder;
  // The socket is created inside the namespace but owned outside the callback, so the port stays
  // taken until the test lets it go.
  core::test::runInNamespace(device.name(), [&] {
    holder = platform::UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // One above the control port, where the TLS side listens. The control port itself is left
    // free, so it is this second port that makes the start fail.
    address.sin_port = htons(ZYLMobileCoordinator::kReceiverControlPort + 1);
    ASSERT_EQ(::bind(holder.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder.get(), 1), 0);
  });
  const auto coordinator = makeIn(device);
  T::startReceiver(*coordinator);
  waitForState(*coordinator, ZYLReceiverState::error);
  const auto failed = coordinator->presentation()->searchMessage;
  ASSERT_TRUE(failed);
  EXPECT_TRUE(failed->starts_with("Receiver failed: ")) << *failed;
  EXPECT_GT(failed->size(), std::string("Receiver failed: ").size()) << "the error is described";
  // A failed start drops the service but leaves the stream receiver, so the two must not be taken
  // as present or absent together.
  EXPECT_FALSE(T::service(*coordinator));
  const auto first = T::streamReceiver(*coordinator);
  ASSERT_TRUE(first) << "the stream receiver is kept";

  // Assigning an empty descriptor closes the listening socket and frees the port for the next
  // start.
  holder = platform::UniqueFd();
  T::startReceiver(*coordinator);
  waitForState(*coordinator, ZYLReceiverState::ready);
  EXPECT_TRUE(T::service(*coordinator));
  EXPECT_TRUE(T::streamReceiver(*coordinator));
  // The old receiver is still held by the test, so its memory cannot be reused and a different
  // pointer does mean a different object.
  EXPECT_NE(T::streamReceiver(*coordinator), first) << "a new stream receiver replaces the old one";
}

}  // namespace
}  // namespace zyl::ui
