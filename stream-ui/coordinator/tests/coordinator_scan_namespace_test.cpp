// One real broadcast scan between two network namespaces of the test's own,
// so neither the broadcast nor the fixed receiver port leaves them: the
// system's own receiver service answers, and the host side shows its card.
#include "stream-core/discovery/tests/discovery_test_support.hpp"
#include "stream-ui/coordinator/tests/coordinator_fixture.hpp"
#include "stream-ui/coordinator/tests/namespace_wiring.hpp"
#include "tests/support/network_namespace.hpp"
#include "tests/support/television_receiver.hpp"

namespace zyl::ui {
namespace {

using test::CoordinatorFixture;
using test::wire;
using zyl::test::NetworkNamespace;

ZYLMobileCoordinator::Task<core::ZYLDiscoverySnapshot> scanIn(std::string name) {
  // The product's scan, from a thread inside the scanning namespace.
  auto scan = [name] {
    core::ZYLDiscoverySnapshot found;
    core::test::runInNamespace(name, [&] { found = core::ZYLDiscoveryClient::scan(1.0).get(); });
    return found;
  };
  co_return co_await platform::task::offMain(scan);
}

class CoordinatorScanInNetns : public CoordinatorFixture {};

TEST_F(CoordinatorScanInNetns, AReceiverAnsweringTheBroadcastBecomesAHostSideCard) {
  if (!NetworkNamespace::available()) GTEST_SKIP() << "network namespaces need root and iproute2";
  const NetworkNamespace scanner, television;
  ASSERT_NO_FATAL_FAILURE(wire(scanner, television));
  std::unique_ptr<zyl::test::TelevisionReceiver> receiver;
  core::test::runInNamespace(television.name(), [&] {
    zyl::test::TelevisionReceiver::Settings settings;
    settings.discoveryPort = core::ZYLDiscovery::receiverPort;
    receiver = std::make_unique<zyl::test::TelevisionReceiver>(std::move(settings));
  });

  const auto coordinator =
      ZYLMobileCoordinator::create(ZYLUIRole::host, startingRecord(), defaults(), trust,
                                   [name = scanner.name()] { return scanIn(name); }, environment());
  coordinator->start();
  runUntil([&] { return !coordinator->presentation()->searching; });
  const auto cards = coordinator->presentation()->devices;
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(cards[0].id(), receiver->deviceID());
  EXPECT_EQ(cards[0].name(), "Living Room TV");
  EXPECT_EQ(cards[0].detail(), "10.232.1.2");
  EXPECT_EQ(cards[0].platform(), ZYLDevicePlatform::unknown);
}

}  // namespace
}  // namespace zyl::ui
