#pragma once
// A broker over a real account client whose backend is the in-process
// stand-in, on a test clock that only the test moves. poll() makes the
// account observe, moves the clock by a second and waits until the worker
// has polled with that observation.
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock.hpp"
#include "platform/json.hpp"
#include "smart-bridge/account/account_client.hpp"
#include "smart-bridge/account/tests/account_harness.hpp"
#include "smart-bridge/broker/native_broker.hpp"
#include "tests/support/backend/grant_documents.hpp"

namespace zyl::internet::pilot::test {

using namespace std::chrono_literals;
using platform::Json;
namespace backend = zyl::test::backend;

// 2026-01-02T03:04:05Z.
inline const platform::WallTime kWholeSecond{std::chrono::seconds(1767323045)};

class BrokerFlow {
 public:
  explicit BrokerFlow(Role role, platform::WallTime wall = kWholeSecond, std::uint16_t mask = 0x10A)
      : clock(1h, wall), device(role, role == Role::host), peer_id(backend::random_uuid()) {
    backend::DeviceEntry peer;
    peer.id = peer_id;
    peer.kind = role == Role::host ? "player" : "host";
    // Another device of the account, taking internet sessions.
    peer.account = device.account;
    peer.internet_enabled = true;
    peer.fingerprint = std::string(64, 'c');
    peer.native_capabilities = Json{{"transport_version", 12},
                                    {"native_role", peer.kind},
                                    {"native_id", "peer-native.1"},
                                    {"transport_engines", Json::array({"libwebrtc"})},
                                    {"host_initiated_requests", true}};
    peer_entry = peer;
    stand_in().add_device(peer);
    client = std::make_shared<Client>(role, std::string(platform::kThisPlatform), device.state_path, device.http(),
                                      device.identity());
    broker = std::make_shared<MacBroker>(client, role, MacBrokerRuntime::Options{mask}, true);
  }

  ~BrokerFlow() {
    stand_in().hold_observation(false);
    broker.reset();
  }

  backend::BackendStandIn& stand_in() { return device.app.backend; }

  // One observation, one second, one poll of the worker.
  void poll() {
    observe();
    clock.advance(1s);
    barrier();
  }
  // Polls until the backend has accepted the capabilities.
  void publish() {
    for (int i = 0; i < 5 && !broker->supported(); ++i) poll();
    ASSERT_TRUE(broker->supported());
  }
  void observe() { observe(*client); }
  void barrier() { barrier(*broker); }
  // Waits until `account` has made a fresh observation.
  static void observe(Client& account) {
    const std::uint64_t before = account.snapshot().revision;
    account.refresh();
    ASSERT_TRUE(eventually([&] {
      const Snapshot snapshot = account.snapshot();
      return snapshot.revision >= before + 2 && !snapshot.busy;
    })) << "the account never observed";
  }
  // Two tasks run one per pass: once the second has run, the pass of the
  // first, with its poll when one was due, has ended.
  static void barrier(MacBroker& worker) {
    std::promise<void> first;
    std::promise<void> second;
    worker.enqueue([&](std::stop_token) { first.set_value(); });
    worker.enqueue([&](std::stop_token) { second.set_value(); });
    ASSERT_EQ(second.get_future().wait_for(20s), std::future_status::ready) << "the broker's worker never ran";
  }

  // Makes the account's worker sit in an observation the backend holds: no
  // run in flight refreshes the snapshot after this, and every backend call
  // of the broker queues behind the held one.
  void hold_account() {
    stand_in().hold_observation(true);
    const std::size_t observed = stand_in().count("/v1/observe");
    client->refresh();
    ASSERT_TRUE(eventually([&] { return stand_in().count("/v1/observe") > observed; }));
  }

  // Passes on an observation 3.5 s old until `closing` has been closed. The
  // pass's backend calls queue behind the held observation, so the hold ends
  // once the attempt is closed, and the barrier waits after that.
  void stale_pass(const std::string& closing) {
    hold_account();
    clock.advance(3500ms);
    const bool closed = eventually([&] {
      const auto attempt = broker->find(closing);
      return attempt == nullptr || !attempt->live();
    });
    stand_in().hold_observation(false);
    ASSERT_TRUE(closed);
    barrier();
  }

  // A request of the peer, host side: it asks this host.
  backend::AccessRequest request(platform::Nanoseconds ahead_at_next_poll, const char* state = "pending") {
    backend::AccessRequest request;
    request.id = backend::random_uuid();
    request.requester_id = device.role == Role::host ? peer_id : device.device_id;
    request.target_id = device.role == Role::host ? device.device_id : peer_id;
    request.state = state;
    request.expires_at =
        platform::wallNow() + 1s + std::chrono::duration_cast<std::chrono::microseconds>(ahead_at_next_poll);
    return request;
  }
  std::string put(platform::Nanoseconds ahead_at_next_poll, const char* state = "pending") {
    const backend::AccessRequest made = request(ahead_at_next_poll, state);
    stand_in().put_access_request(made);
    requests.push_back(made);
    return made.id;
  }
  backend::AccessRequest& find_request(const std::string& id) {
    for (auto& request : requests)
      if (request.id == id) return request;
    throw std::logic_error("no such request");
  }
  void set_state(const std::string& id, const char* state) {
    find_request(id).state = state;
    stand_in().put_access_request(find_request(id));
  }
  std::size_t token_requests(const std::string& id) const {
    return device.app.backend.count("/v1/access-requests/" + id + "/signaling-token");
  }

  // Every drained event as "access:event[:reason]".
  std::vector<std::string> drain() { return drain(*broker); }
  static std::vector<std::string> drain(MacBroker& drained) {
    std::vector<std::string> words;
    for (const auto& entry : drained.events()) {
      std::string word = entry.attempt->snapshot().access_request_id.substr(0, 8) + ":" +
                         entry.event.at("event").get<std::string>();
      if (entry.event.contains("reason")) word += ":" + entry.event.at("reason").get<std::string>();
      words.push_back(std::move(word));
    }
    return words;
  }
  static std::string tag(const std::string& id, const char* what) { return id.substr(0, 8) + ":" + what; }

  // The backend's documents of a request between these two devices.
  backend::GrantDocuments documents(const std::string& id) const {
    backend::GrantDocuments made(platform::wallNow());
    made.access_request_id = id;
    const backend::GrantDocuments::Side own{device.device_id, device.app.native_id, device.app.key.fingerprint(),
                                            "linux"};
    const backend::GrantDocuments::Side peer{peer_id, "peer-native.1", std::string(64, 'c'), "linux"};
    made.host = device.role == Role::host ? own : peer;
    made.player = device.role == Role::host ? peer : own;
    return made;
  }

  template <typename Predicate>
  static bool eventually(Predicate done) {
    for (int i = 0; i < 2000; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return done();
  }

  platform::ScopedTestClock clock;
  internet::test::RegisteredDevice device;
  std::string peer_id;
  backend::DeviceEntry peer_entry;
  std::shared_ptr<Client> client;
  std::shared_ptr<MacBroker> broker;
  std::vector<backend::AccessRequest> requests;
};

}  // namespace zyl::internet::pilot::test
