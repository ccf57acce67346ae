// Both roles' internet clients over the real smart engine and its client,
// the backend stand-in behind its HTTPS front on loopback and the session
// library doubles in a bundle, with the codec inventory a fake probe runner
// proved.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <openssl/evp.h>

#include <chrono>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.hpp"
#include "platform/https/https_client.hpp"
#include "platform/main_queue.hpp"
#include "platform/main_task.hpp"
#include "smart-bridge/contract/origins.hpp"
#include "smart-client/account/smart_account.hpp"
#include "smart-client/account/smart_http.hpp"
#include "smart-client/library/tests/library_bundle.hpp"
#include "stream-host/codecs/runtime_video_capabilities.hpp"
#include "stream-host/codecs/tests/helpers/fake_probe_runner.hpp"
#include "stream-player/account/internet_client.hpp"
#include "stream-player/account/tests/identity_fixture.hpp"
#include "tests/support/backend/backend_stand_in.hpp"
#include "tests/support/backend/https_backend_server.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::player {
namespace {

using namespace std::chrono_literals;
using platform::Json;
using smart::ZYLSmartAccount;

class PlayerInternetClientEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    bundle.installGoodPair();
    // The shared inspection reads its file under this test's data folder.
    host::RuntimeVideoCapabilities::installRunner(std::make_shared<host::test::FakeProbeRunner>());
    // Has to follow installRunner, so that the inspection it starts finds the fake runner and not
    // a real one.
    host::RuntimeVideoCapabilities::prepareStartup(true, std::nullopt);
    // Waits for a stored inventory and for the end of the check, since a broker is prepared for
    // neither a zero second value nor a running inspection.
    ASSERT_TRUE(realTime([] {
      return host::RuntimeVideoCapabilities::inventoryIdentity().second != 0 &&
             !host::RuntimeVideoCapabilities::inspectionChecking();
    }, 120s)) << "the codec inspection stored no report";
    server.emplace(standIn);
    https = std::make_shared<platform::HttpsClient>(server->clientOptions());
  }

  void TearDown() override {
    // The order matters: close the clients, run what closing put on the main queue, then drop the
    // last references the fixture holds, so that the accounts can expire.
    for (const auto& client : clients) client->close();
    queue.runPending();
    clients.clear();
    // The engine's brokers end on a pool thread that still holds the accounts.
    EXPECT_TRUE(realTime([&] {
      for (const auto& account : accounts)
        if (!account.expired()) return false;
      return true;
    }, 30s));
    // The front goes last, so it still answers while an account is alive.
    server.reset();
  }

  // The application's engine, its backend requests sent to the stand-in's front.
  InternetEngine engine() {
    // Only makeAccount is replaced; the rest of the engine stays real. Call this after SetUp,
    // because the capture copies `https`, which is null until then.
    InternetEngine made = InternetEngine::real();
    made.makeAccount = [https = https](InternetRole role, const std::filesystem::path& store, Json identity,
                                       ZYLSmartAccount::Sign sign) {
      // The role's word is passed to the account as its name, so the two roles' accounts differ by
      // "host" and "player".
      return ZYLSmartAccount::create(rawValue(role), store, std::move(identity), std::move(sign),
                                     [https](const Json& description) {
                                       return smart::ZYLSmartHTTP::request(description, *https);
                                     });
    };
    return made;
  }

  std::shared_ptr<InternetClient> make(InternetRole role, EVP_PKEY* key, std::string nativeID) {
    // Key and certificate are made once and shared with the provider, so asking it again gives the
    // same device and not a newly certified one.
    auto identity = std::make_shared<core::ZYLTLSIdentity>(test::identityOf(key));
    auto client = InternetClient::create(
        role, platform::UserDefaults("internet-engine-test", folder.path() / "config"),
        [identity, nativeID] { return InternetIdentity(*identity, nativeID); }, true, engine());
    clients.push_back(client);
    return client;
  }

  // Waits in real time, the main queue running.
  bool realTime(const std::function<bool()>& done, std::chrono::seconds within = 60s) {
    // Uses the steady clock, so a change of the wall clock can't shorten or stretch the wait.
    // `done` is tested before the limit, so a condition already met passes even when time is up.
    const auto limit = std::chrono::steady_clock::now() + within;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= limit) return false;
      queue.runPending();
      std::this_thread::sleep_for(5ms);
    }
    // Runs once more after success, so work queued by the step that met the condition is done
    // before the caller looks.
    queue.runPending();
    return true;
  }

  // The value `task` came to, the main queue running meanwhile.
  template <class T>
  T awaited(platform::MainTask<T> task) {
    // The results live in shared boxes and not on this stack, because the watcher still writes to
    // them if the wait gives up first.
    auto box = std::make_shared<std::optional<T>>();
    auto failure = std::make_shared<std::exception_ptr>();
    auto done = std::make_shared<bool>(false);
    // The lambda captures nothing on purpose: a coroutine's parameters are kept in its frame,
    // while captures would stay behind in the lambda object.
    const auto watcher = [](platform::MainTask<T> running, std::shared_ptr<std::optional<T>> value,
                            std::shared_ptr<std::exception_ptr> error, std::shared_ptr<bool> ended) -> platform::MainTask<> {
      try {
        *value = co_await running;
      } catch (...) {
        *error = std::current_exception();
      }
      *ended = true;
    };
    const platform::MainTask<> watching = watcher(std::move(task), box, failure, done);
    if (!realTime([&] { return *done; })) throw std::runtime_error("the task never ended");
    if (*failure) std::rethrow_exception(*failure);
    // Reached only when the task ended without throwing, so the box holds a value.
    return std::move(**box);
  }

  // Empty until a snapshot names the device, which lets the waits below use it as a sign of
  // activation.
  static std::string deviceID(const InternetClient& client) { return client.snapshot.value("device_id", ""); }

  static bool lists(const InternetClient& client, const std::string& id) {
    for (const auto& device : *client.devices.current())
      if (device.id == id) return true;
    return false;
  }

  zyl::test::TempFolder folder;
  zyl::test::ScopedEnvironment data{"XDG_DATA_HOME", (folder.path() / "data").string()};
  zyl::test::ScopedEnvironment config{"XDG_CONFIG_HOME", (folder.path() / "config").string()};
  smart::test::LibraryBundle bundle;
  platform::TestMainQueue queue;
  zyl::test::backend::BackendStandIn standIn{std::string(internet::origin)};
  std::optional<zyl::test::backend::HttpsBackendServer> server;
  std::shared_ptr<platform::HttpsClient> https;
  platform::UniqueEvpPkey hostKey{EVP_EC_gen("P-256")};
  platform::UniqueEvpPkey playerKey{EVP_EC_gen("P-256")};
  std::vector<std::shared_ptr<InternetClient>> clients;
  // Weak, so that watching the accounts doesn't keep them alive; TearDown waits for them to
  // expire.
  std::vector<std::weak_ptr<ZYLSmartAccount>> accounts;
};

// Follows one activation from nothing stored to two connected devices that see each other, then
// checks brokers, an authorised request and the modes of the stored files.
TEST_F(PlayerInternetClientEngine, BothRolesConnectOnceActivatedAndCarryTheirBrokers) {
  const auto host = make(InternetRole::host, hostKey.get(), "native-host");
  const auto player = make(InternetRole::player, playerKey.get(), "native-player");
  const auto internet = folder.path() / "data" / "ZYL Stream" / "Internet";

  // No stored registration: nothing asks the engine, so nothing reaches the backend.
  for (int round = 0; round < 4; ++round) {
    platform::sleepFor(InternetClient::kPollInterval);
    queue.runPending();
  }
  EXPECT_EQ(*host->status.current(), InternetStatus::inactive);
  EXPECT_EQ(*player->status.current(), InternetStatus::inactive);
  EXPECT_EQ(host->snapshot, Json::object());
  EXPECT_TRUE(server->exchanges().empty());
  EXPECT_FALSE(std::filesystem::exists(internet / "host.json"));

  const auto hostAccount = awaited(host->account());
  const auto playerAccount = awaited(player->account());
  accounts = {hostAccount, playerAccount};
  // A second request gives the same account, so the one activated below is the one the client
  // refreshes with.
  EXPECT_EQ(awaited(host->account()), hostAccount);
  // The two accounts are linked before the activation that takes them both.
  ZYLSmartAccount::link(*hostAccount, *playerAccount);
  std::promise<void> activated;
  ZYLSmartAccount::activate(hostAccount, playerAccount, "Desk", [&activated](std::exception_ptr failure, Json) {
    if (failure)
      activated.set_exception(failure);
    else
      activated.set_value();
  });
  auto activation = activated.get_future();
  // This blocks the thread without running the main queue, so the completion has to arrive from
  // elsewhere.
  ASSERT_EQ(activation.wait_for(30s), std::future_status::ready);
  activation.get();

  host->setBrowsing(true);
  player->setBrowsing(true);
  host->refresh();
  player->refresh();
  // Both directions are checked, since each client takes its own snapshots and one may list the
  // other first. The dumps show which side fell behind.
  ASSERT_TRUE(realTime([&] {
    return host->fresh(platform::uptimeSeconds()) && player->fresh(platform::uptimeSeconds()) &&
           !deviceID(*host).empty() && !deviceID(*player).empty() && lists(*host, deviceID(*player)) &&
           lists(*player, deviceID(*host));
  })) << host->snapshot.dump() << "\n" << player->snapshot.dump();
  EXPECT_EQ(host->statusKey(), "connected");
  EXPECT_TRUE(*host->activated.current());
  EXPECT_TRUE(*player->activated.current());
  EXPECT_TRUE(host->checked.has_value());

  // Each broker registers this device's transport, then says so.
  ASSERT_TRUE(realTime([&] { return *host->supported.current() && *player->supported.current(); }, 90s));
  EXPECT_NE(host->broker, nullptr);
  EXPECT_NE(player->broker, nullptr);
  EXPECT_FALSE(*player->smartIntegrityFailed.current());
  EXPECT_EQ(player->detailKey(), "transport_ready");
  EXPECT_TRUE(host->acceptingRequests());

  const Json beat = awaited(host->invoke("POST", "/v1/devices/me/heartbeat", Json::object()));
  EXPECT_EQ(beat.dump().find(deviceID(*host)) != std::string::npos, true) << beat.dump();
  bool signedCall = false;
  // One heartbeat with an authorization header is enough; the loop doesn't tell which role sent
  // it.
  for (const auto& exchange : server->exchanges())
    if (exchange.path == "/v1/devices/me/heartbeat" && exchange.headers.count("authorization")) signedCall = true;
  EXPECT_TRUE(signedCall);

  for (const char* role : {"host.json", "player.json"}) {
    struct stat file {};
    ASSERT_EQ(::lstat((internet / role).c_str(), &file), 0) << role;
    // lstat doesn't follow links, so a symbolic link in place of the store file would fail here.
    EXPECT_TRUE(S_ISREG(file.st_mode));
    EXPECT_EQ(file.st_mode & 0777, 0600U) << role;
  }
  struct stat holder {};
  ASSERT_EQ(::lstat(internet.c_str(), &holder), 0);
  // The folder needs the search bit for its owner, hence 0700 where the files have 0600.
  EXPECT_EQ(holder.st_mode & 0777, 0700U);
}

}  // namespace
}  // namespace zyl::player
