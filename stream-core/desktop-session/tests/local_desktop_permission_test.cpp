/*
 * Checks that a pair permission answers from a proof that is good for 50 ms and closes for good
 * once trust fails. permits() reads the player's store again when the proof has lapsed,
 * permitsCached() reads nothing, and checkTrust() compares the store's binding with the pair's
 * record and throws on a mismatch. A permission given the store's service name is also closed by
 * trust-change notifications, and one given an offered stream ends together with it. Tests swap in
 * a counting or fixed store to separate these paths, and step a test clock to reach the window's
 * edge.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <thread>
#include <vector>

#include "platform/clock.hpp"
#include "platform/notification_center.hpp"
#include "stream-core/desktop-session/local_desktop_permission.hpp"
#include "stream-core/desktop-session/tests/local_desktop_pair.hpp"

namespace {

using namespace zyl::core;
using namespace std::chrono_literals;
using zyl::platform::NotificationCenter;
using zyl::platform::ScopedTestClock;
using zyl::platform::UserInfo;

// The real store behind a counter of binding reads.
class CountingTrust final : public ZYLLocalPairingTrust {
 public:
  explicit CountingTrust(std::shared_ptr<ZYLTrustStore> store) : store_(std::move(store)) {}
  ZYLLocalBinding localBinding(std::string_view id, ZYLLocalRole role) override {
    ++reads;
    return store_->localBinding(id, role);
  }
  void storeLocal(const ZYLLocalTrustRecord& record, std::string_view key, const ZYLLocalBinding& expected,
                  std::stop_token stop) override {
    store_->storeLocal(record, key, expected, std::move(stop));
  }
  void revokeLocal(const ZYLLocalTrustRecord& record) override { store_->revokeLocal(record); }

  std::atomic<int> reads{0};

 private:
  std::shared_ptr<ZYLTrustStore> store_;
};

// A store that answers one fixed binding, or throws.
class FixedTrust final : public ZYLLocalPairingTrust {
 public:
  ZYLLocalBinding localBinding(std::string_view, ZYLLocalRole) override {
    if (failure) std::rethrow_exception(failure);
    return binding;
  }
  // Writes are dropped, so the answer changes only when a test assigns `binding` or `failure`.
  void storeLocal(const ZYLLocalTrustRecord&, std::string_view, const ZYLLocalBinding&, std::stop_token) override {}
  void revokeLocal(const ZYLLocalTrustRecord&) override {}

  ZYLLocalBinding binding;
  std::exception_ptr failure;
};

class LocalDesktopPermission : public ::testing::Test {
 protected:
  // Passing the service name is what makes the permission listen for trust changes; one created
  // without it notices them only at its next proof.
  std::shared_ptr<ZYLLocalDesktopPairPermission> observing(std::shared_ptr<ZYLLocalIncomingStream> incoming = {}) {
    return ZYLLocalDesktopPairPermission::create(pair.peers.clientStore, pair.record, pair.store().service(),
                                                 std::move(incoming));
  }
  // Posts the notification while the store stays untouched, so a permission that closes afterwards
  // did so because of the message and not a failed comparison.
  static void post(const UserInfo& info) {
    NotificationCenter::defaultCenter().post(std::string(ZYLTrustStore::willChange), info);
  }

  zyl::test::LocalDesktopPair pair;
};

TEST_F(LocalDesktopPermission, ProvesOncePerWindowAndTheFirstQuestionProves) {
  ScopedTestClock clock;
  auto counting = std::make_shared<CountingTrust>(pair.peers.clientStore);
  const auto permission = ZYLLocalDesktopPairPermission::create(counting, pair.record);

  EXPECT_FALSE(permission->permitsCached());  // the proof starts expired
  EXPECT_TRUE(permission->permits());
  EXPECT_EQ(counting->reads, 1);
  clock.advance(49ms);
  // Asking at 49 ms does not extend the window, which still counts from the proof at 0 ms;
  // otherwise the question at 50 ms would not read the store.
  EXPECT_TRUE(permission->permits());
  EXPECT_EQ(counting->reads, 1);
  clock.advance(1ms);  // the window is over at exactly 50 ms
  EXPECT_TRUE(permission->permits());
  EXPECT_EQ(counting->reads, 2);
}

TEST_F(LocalDesktopPermission, AChangedRevisionClosesForGoodEvenOnceRestored) {
  ScopedTestClock clock;
  // No service: only the re-proof can notice the change.
  const auto permission = ZYLLocalDesktopPairPermission::create(pair.peers.clientStore, pair.record);
  ASSERT_TRUE(permission->permits());

  auto changed = pair.record;
  changed.revision = std::string(32, '9');
  pair.storeRecord(changed);
  EXPECT_TRUE(permission->permits());  // still inside the proven window
  clock.advance(50ms);
  EXPECT_FALSE(permission->permits());

  pair.storeRecord(pair.record);
  // checkTrust() judges the store as it is now, so it passes on the restored record even though
  // this permission has closed.
  EXPECT_NO_THROW(permission->checkTrust());
  // Steps past the window so the refusal below can't be an old answer still being reused.
  clock.advance(50ms);
  EXPECT_FALSE(permission->permits());
  EXPECT_FALSE(permission->permitsCached());
}

TEST_F(LocalDesktopPermission, CheckTrustComparesThePairAndIgnoresWhatMayChange) {
  const auto& peer = pair.record;
  struct Case {
    const char* name;
    std::function<void(ZYLLocalBinding&)> change;
    bool holds;
  };
  const std::vector<Case> cases = {
      {"unchanged", [](ZYLLocalBinding&) {}, true},
      {"name, address, platform, available inputs, auto-join",
       [](ZYLLocalBinding& b) {
         b.record->name = "Renamed";
         b.record->address = "10.0.0.9";
         b.record->platform = "windows";
         b.record->availableInputs = {true, true, true, true};
         b.record->autoJoin = true;
       },
       true},
      {"no record", [](ZYLLocalBinding& b) { b.record.reset(); }, false},
      {"revoked", [](ZYLLocalBinding& b) { b.record->revoked = true; }, false},
      {"store epoch", [](ZYLLocalBinding& b) { b.epoch = std::string(32, '0'); }, false},
      {"no fingerprint", [](ZYLLocalBinding& b) { b.fingerprint.reset(); }, false},
      {"other fingerprint", [](ZYLLocalBinding& b) { b.fingerprint = std::string(64, '0'); }, false},
      {"record key", [](ZYLLocalBinding& b) { b.record->key = std::string(64, '0'); }, false},
      {"record epoch", [](ZYLLocalBinding& b) { b.record->epoch = std::string(32, '0'); }, false},
      {"pair id", [](ZYLLocalBinding& b) { b.record->pairID = std::string(32, '0'); }, false},
      {"revision", [](ZYLLocalBinding& b) { b.record->revision = std::string(32, '0'); }, false},
      {"remote revision", [](ZYLLocalBinding& b) { b.record->remoteRevision = std::string(32, '0'); }, false},
      {"input devices", [](ZYLLocalBinding& b) { b.record->inputDevices.gamepad = true; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto store = std::make_shared<FixedTrust>();
    // Each case starts from a fully matching binding, so only the edit made next can decide the
    // outcome.
    store->binding = {peer.epoch, peer.key, peer};
    c.change(store->binding);
    const auto permission = ZYLLocalDesktopPairPermission::create(store, peer);
    if (c.holds) {
      EXPECT_NO_THROW(permission->checkTrust());
      EXPECT_TRUE(permission->permits());
    } else {
      EXPECT_THROW(permission->checkTrust(), ZYLSecurityError);
      EXPECT_FALSE(permission->permits());
      // The binding matches again here, so a refusal can only come from the closed state.
      store->binding = {peer.epoch, peer.key, peer};
      EXPECT_FALSE(permission->permits());  // never reopens
    }
  }
}

TEST_F(LocalDesktopPermission, AStoreReadFailureIsThrownAsItCameAndCloses) {
  auto store = std::make_shared<FixedTrust>();
  store->failure = std::make_exception_ptr(ZYLSecurityError::keychain(-25293));
  const auto permission = ZYLLocalDesktopPairPermission::create(store, pair.record);
  try {
    permission->checkTrust();
    FAIL() << "checkTrust() passed";
  } catch (const ZYLSecurityError& error) {
    EXPECT_EQ(error, ZYLSecurityError::keychain(-25293));
  }
  EXPECT_FALSE(permission->permits());
}

TEST_F(LocalDesktopPermission, TrustChangeNotificationsCloseOnlyForThisPair) {
  // The clock stands still, so a cached answer that turns false was closed and has not merely
  // lapsed.
  ScopedTestClock clock;
  const std::string service = pair.store().service();
  struct Case {
    const char* name;
    UserInfo info;
    bool closes;
  };
  // The service is matched first. After that a missing fingerprint closes the permission whatever
  // its pair, while a given one must equal the record's key.
  const std::vector<Case> cases = {
      {"other service", {{"service", "other.device-access"}, {"fingerprint", pair.record.key}}, false},
      {"no service", {{"fingerprint", pair.record.key}}, false},
      {"same service, no fingerprint", {{"service", service}}, true},
      {"same service, another fingerprint", {{"service", service}, {"fingerprint", std::string(64, '0')}}, false},
      {"same service, the peer's key", {{"service", service}, {"fingerprint", pair.record.key}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto incoming = pair.incoming();
    const auto permission = observing(incoming);
    // The proof has to exist first, or permitsCached() would be false even in the cases that must
    // stay open.
    ASSERT_TRUE(permission->permits());
    post(c.info);
    EXPECT_EQ(permission->permitsCached(), !c.closes);
    EXPECT_EQ(permission->permits(), !c.closes);
    EXPECT_EQ(incoming->isCurrent(), !c.closes);
  }
}

TEST_F(LocalDesktopPermission, AReleasedPermissionObservesNothing) {
  const auto incoming = pair.incoming();
  // The only reference is dropped at once. The post names the service and no fingerprint, which
  // would close a living permission and end its stream.
  observing(incoming).reset();
  post({{"service", pair.store().service()}});
  EXPECT_TRUE(incoming->isCurrent());
}

TEST_F(LocalDesktopPermission, TheCachedAnswerLapsesWithTheWindowUntilRenewed) {
  ScopedTestClock clock;
  auto counting = std::make_shared<CountingTrust>(pair.peers.clientStore);
  const auto permission = ZYLLocalDesktopPairPermission::create(counting, pair.record);
  ASSERT_TRUE(permission->permits());
  EXPECT_TRUE(permission->permitsCached());
  clock.advance(50ms);
  EXPECT_FALSE(permission->permitsCached());
  // Asked twice to show that a refusal starts no proof of its own.
  EXPECT_FALSE(permission->permitsCached());
  EXPECT_EQ(counting->reads, 1);  // the cached form never proves
  // A lapse is not a close: a fresh proof opens both forms again.
  EXPECT_TRUE(permission->permits());
  EXPECT_TRUE(permission->permitsCached());
}

TEST_F(LocalDesktopPermission, ClosingEndsTheOfferedStreamAndAnEndedStreamRefuses) {
  const auto incoming = pair.incoming();
  const auto permission = observing(incoming);
  ASSERT_TRUE(permission->permits());
  permission->close();
  EXPECT_FALSE(incoming->isCurrent());
  EXPECT_FALSE(permission->permits());

  // A second stream and permission are needed, since the first two have ended; this time the
  // stream closes first.
  const auto other = pair.incoming();
  const auto second = observing(other);
  ASSERT_TRUE(second->permits());
  other->close();
  EXPECT_FALSE(second->permits());
  EXPECT_FALSE(second->permitsCached());
}

// Eight receive threads ask while the store's notification closes the
// permission from another thread: every thread sees the close and no lock
// order cycles (run under TSan as well).
TEST_F(LocalDesktopPermission, ManyThreadsAskWhileANotificationCloses) {
  const auto incoming = pair.incoming();
  const auto permission = observing(incoming);
  constexpr int kThreads = 8;
  std::latch answered(kThreads);
  std::atomic<int> ended{0};
  {
    // The threads are joined at the end of this block, so `ended` is final when it is read below.
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&] {
        bool first = true;
        while (permission->permits()) {
          // Counts once per thread, since taking a latch below zero is undefined.
          if (first) answered.count_down();
          first = false;
        }
        // A thread refused on its very first question must still count, or the wait below would
        // never return.
        if (first) answered.count_down();
        ++ended;
      });
    }
    // Holds the change back until each thread has had an answer, so the close meets threads
    // already asking.
    answered.wait();
    auto changed = pair.record;
    changed.revision = std::string(32, '8');
    pair.storeRecord(changed);  // posts the change on this thread, under the store's lock
  }
  EXPECT_EQ(ended, kThreads);
  EXPECT_FALSE(permission->permits());
  EXPECT_FALSE(incoming->isCurrent());
}

}  // namespace
