// One real broadcast scan between two network namespaces of the test's own,
// so neither the broadcast nor the fixed receiver port leaves them: the
// system's own receiver service answers, and the host side shows its card.
#include "stream-core/discovery/tests/discovery_test_support.hpp"
#include "stream-ui/coordinator/tests/coordinator_fixture.hpp"
#include "tests/support/network_namespace.hpp"
#include "tests/support/television_receiver.hpp"

namespace zyl::ui {
namespace {

using test::CoordinatorFixture;
using zyl::test::NetworkNamespace;

void run(const NetworkNamespace& where, const std::vector<std::string>& command) {
  std::string line;
  for (const auto& word : command) line += word + " ";
  ASSERT_EQ(where.exec(command), 0) << "in " << where.name() << ": " << line;
}

// One veth link from the scanning namespace to the receiver's, and a
// default route so the limited broadcast has a way out.
void wire(const NetworkNamespace& scanner, const NetworkNamespace& receiver) {
  run(scanner, {"ip", "link", "add", "s1", "type", "veth", "peer", "name", "p1", "netns", receiver.name()});
  run(scanner, {"ip", "addr", "add", "10.232.1.1/24", "brd", "+", "dev", "s1"});
  run(receiver, {"ip", "addr", "add", "10.232.1.2/24", "brd", "+", "dev", "p1"});
  for (const auto* where : {&scanner, &receiver}) run(*where, {"ip", "link", "set", "lo", "up"});
  run(scanner, {"ip", "link", "set", "s1", "up"});
  run(receiver, {"ip", "link", "set", "p1", "up"});
  run(scanner, {"ip", "route", "add", "default", "dev", "s1"});
}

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
                                   [name = scanner.name()] { return scanIn(name); }, network.environment());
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
