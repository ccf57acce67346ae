#include <chrono>
#include <future>
#include <mutex>

#include <gtest/gtest.h>

#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/local/local_access_exchange.hpp"
#include "stream-core/local/local_pairing_receiver.hpp"
#include "stream-core/local/local_pairing_requester.hpp"
#include "stream-core/local/tests/local_pairing_peers.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::core {
namespace {

using platform::Json;

// A host offering itself to players, its user accepting every review as
// soon as it appears, and players asking it over mutual TLS on loopback.
class LocalPairingEndToEnd : public ::testing::Test {
 protected:
  test::TempKeychain keychain_;
  test::TempFolder identities_;
  test::LocalDevice host_{identities_.path(), "host"};
  test::LocalDevice player_{identities_.path(), "player"};
  test::LocalDevice phone_{identities_.path(), "phone"};
  platform::ScopedTestClock clock_;
  std::mutex mutex_;
  std::vector<ZYLLocalPairingReview> reviews_;
  std::vector<std::future<void>> decisions_;
  std::shared_ptr<ZYLLocalPairingReceiver> receiver_ = ZYLLocalPairingReceiver::create(
      host_.id, host_.identity.fingerprint(), ZYLLocalRole::host, host_.store,
      [this](const ZYLLocalPairingReview& review) {
        std::lock_guard lock(mutex_);
        reviews_.push_back(review);
        decisions_.push_back(review.decide(true));
      },
      [](const std::string&) {}, {}, true);
  test::LocalPairingService service_{host_, receiver_};
};

TEST_F(LocalPairingEndToEnd, PlayerPairsAndBothSidesKeepMatchingRecords) {
  const auto record = ZYLLocalPairing::pair("127.0.0.1", service_.port(), host_.id, "Host", "linux", player_.id,
                                            "Player", ZYLLocalRole::player, player_.identity, player_.store);
  ASSERT_EQ(reviews_.size(), 1u);
  EXPECT_EQ(reviews_[0].name, "Player");
  EXPECT_EQ(reviews_[0].fingerprint, player_.identity.fingerprint());
  EXPECT_FALSE(reviews_[0].streaming);
  decisions_[0].get();

  const auto hostSide = host_.store->localRecord(player_.id, ZYLLocalRole::host);
  ASSERT_TRUE(hostSide);
  EXPECT_EQ(player_.store->localRecord(host_.id, ZYLLocalRole::player), record);
  EXPECT_EQ(record.pairID, hostSide->pairID);
  EXPECT_EQ(record.remoteRevision, hostSide->revision);
  EXPECT_EQ(hostSide->remoteRevision, "");  // the receiver never learns the player's revision
  EXPECT_EQ(record.key, host_.identity.fingerprint());
  EXPECT_EQ(hostSide->key, player_.identity.fingerprint());
  EXPECT_EQ(hostSide->platform, "linux");
  EXPECT_EQ(hostSide->address, "127.0.0.1");

  // Pairing again is answered at once from the stored pair and keeps the revision.
  const auto again = ZYLLocalPairing::pair("127.0.0.1", service_.port(), host_.id, "Host", "linux", player_.id,
                                           "Player", ZYLLocalRole::player, player_.identity, player_.store);
  EXPECT_EQ(reviews_.size(), 1u);
  EXPECT_EQ(again, record);
}

TEST_F(LocalPairingEndToEnd, AndroidPlayerGetsAFirstStream) {
  const ZYLLocalPairing::RequestContext context{.address = "127.0.0.1",
                                                .port = service_.port(),
                                                .identity = phone_.identity,
                                                .store = phone_.store,
                                                .localID = phone_.id,
                                                .role = ZYLLocalRole::player,
                                                .requestedInputs = {},
                                                .firstStream = true,
                                                .incoming = nullptr};
  const std::string key = host_.identity.fingerprint();
  Json asking = ZYLLocalPairing::envelope("requestFirstStream", phone_.id, ZYLLocalRole::player, host_.id, key);
  asking["label"] = "Phone";
  asking["platform"] = "android";
  asking["inputDevices"] = ZYLLocalInputDevices{}.json();
  auto reply = ZYLLocalPairing::exchange(asking, key, false, context);
  EXPECT_EQ(reply.state, "pending");
  ASSERT_EQ(reviews_.size(), 1u);
  EXPECT_TRUE(reviews_[0].streaming);
  decisions_[0].get();

  Json status = asking;
  status["command"] = "pairingStatus";
  for (const char* member : {"label", "platform", "inputDevices"}) status.erase(member);
  reply = ZYLLocalPairing::exchange(status, key, false, context);
  EXPECT_EQ(reply.state, "accepted");
  EXPECT_EQ(reply.inputs, ZYLLocalInputDevices{});
  ASSERT_TRUE(reply.record);
  EXPECT_EQ(reply.record->id, phone_.id);

  const auto hostSide = host_.store->localRecord(phone_.id, ZYLLocalRole::host);
  ASSERT_TRUE(hostSide);
  EXPECT_EQ(*reply.record, *hostSide);
  EXPECT_TRUE(receiver_->acceptedHostStream(asking["requestId"].get<std::string>(),
                                            asking["nonce"].get<std::string>(), *hostSide, "127.0.0.1"));
}

TEST_F(LocalPairingEndToEnd, DesktopPlayersFirstStreamIsRefusedWithoutAReply) {
  const auto host = test::discoveredHost(host_.id, "127.0.0.1", service_.port(), "linux");
  // Only Android players may ask for a first stream: the host drops the
  // request (and the cancel that follows) without answering.
  EXPECT_THROW(ZYLLocalPairing::prepareFirstStream(host, player_.id, "Player", player_.identity, player_.store),
               ZYLSecureTransportError);
  EXPECT_TRUE(reviews_.empty());
  EXPECT_FALSE(player_.store->localRecord(host_.id, ZYLLocalRole::player));
}

}  // namespace
}  // namespace zyl::core
