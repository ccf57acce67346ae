// Pairing by code with both roles over the real smart engine, its HTTPS
// requester and the backend stand-in behind its front on loopback: the
// host's code redeemed by the player, the pairing seen by both, the host's
// watch ending in "paired", a policy change through the real broker and a
// revocation. Real time throughout (the watch polls once a second).
#include <gtest/gtest.h>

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
#include "smart-bridge/contract/origins.hpp"
#include "smart-client/account/smart_account.hpp"
#include "smart-client/account/smart_http.hpp"
#include "smart-client/library/tests/library_bundle.hpp"
#include "stream-host/codecs/runtime_video_capabilities.hpp"
#include "stream-host/codecs/tests/helpers/fake_probe_runner.hpp"
#include "stream-player/account/internet_client.hpp"
#include "stream-player/account/tests/identity_fixture.hpp"
#include "stream-player/internet/internet_pairing_code.hpp"
#include "stream-player/internet/internet_pairing_model.hpp"
#include "stream-player/internet/internet_sessions.hpp"
#include "tests/support/backend/backend_stand_in.hpp"
#include "tests/support/backend/https_backend_server.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::player {
namespace {

using namespace std::chrono_literals;
using platform::Json;
using Mode = InternetPairingModel::Mode;
using smart::ZYLSmartAccount;

// Runs two clients, one for each role, against a single backend in this process. The test thread
// also plays the main thread: nothing queued for it runs unless a helper such as `realTime` drains
// the queue, so a plain sleep would stall the models.
class PairingOverTheEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bundle.installGoodPair();
    host::RuntimeVideoCapabilities::installRunner(std::make_shared<host::test::FakeProbeRunner>());
    host::RuntimeVideoCapabilities::prepareStartup(true, std::nullopt);
    // The inspection finishes in the background. Its report must be stored before a test starts,
    // since a later wait would otherwise include the time it takes.
    ASSERT_TRUE(realTime([] {
      return host::RuntimeVideoCapabilities::inventoryIdentity().second != 0 &&
             !host::RuntimeVideoCapabilities::inspectionChecking();
    }, 120s)) << "the codec inspection stored no report";
    // The server has to run first: the HTTPS client is built from the options the server hands
    // out.
    server.emplace(standIn);
    https = std::make_shared<platform::HttpsClient>(server->clientOptions());
  }

  // The order matters. Models are cancelled while their clients still exist, then the clients
  // close, and the queue is drained of what both left in it. The server goes last, because the
  // accounts may still send requests until they are gone.
  void TearDown() override {
    for (const auto& model : models) model->cancel();
    models.clear();
    for (const auto& client : clients) client->close();
    queue.runPending();
    clients.clear();
    // The engine's brokers end on a pool thread that still holds the accounts.
    EXPECT_TRUE(realTime([&] {
      // The accounts are held weakly, so an expired pointer shows that the last owner has let go.
      // If activation never got that far, the list is empty and the wait ends at once.
      for (const auto& account : accounts)
        if (!account.expired()) return false;
      return true;
    }, 30s));
    server.reset();
  }

  InternetEngine engine() {
    InternetEngine made = InternetEngine::real();
    // Only the making of accounts is replaced; the rest is the real engine. The HTTPS client is
    // captured by value, as a shared pointer, so it lives as long as an account can still make a
    // request with it.
    made.makeAccount = [https = https](InternetRole role, const std::filesystem::path& store, Json identity,
                                       ZYLSmartAccount::Sign sign) {
      return ZYLSmartAccount::create(rawValue(role), store, std::move(identity), std::move(sign),
                                     [https](const Json& description) {
                                       return smart::ZYLSmartHTTP::request(description, *https);
                                     });
    };
    return made;
  }

  std::shared_ptr<InternetClient> make(InternetRole role, EVP_PKEY* key, std::string nativeID) {
    // Shared because the callback below outlives this function and may ask for the identity more
    // than once.
    auto identity = std::make_shared<core::ZYLTLSIdentity>(test::identityOf(key));
    auto client = InternetClient::create(
        role, platform::UserDefaults("pairing-engine-test", folder.path() / "config"),
        [identity, nativeID] { return InternetIdentity(*identity, nativeID); }, true, engine());
    clients.push_back(client);
    return client;
  }

  std::shared_ptr<InternetPairingModel> model(Mode mode, const std::shared_ptr<InternetClient>& client) {
    // The sessions pointer is empty: this test pairs devices but starts no session.
    auto made = InternetPairingModel::create(mode, client, std::weak_ptr<InternetSessions>(),
                                             InternetPairingModel::Engine::real());
    // All models count into the same number, so a test compares it with a value read just before
    // its own step.
    made->dismiss = [this] { ++dismissals; };
    models.push_back(made);
    return made;
  }

  // Polls every 5 ms and runs the queued work between the checks. The condition is tested before
  // the time limit, so one that already holds succeeds at once, and a last drain runs what was
  // queued as it became true. False means that the time ran out.
  bool realTime(const std::function<bool()>& done, std::chrono::seconds within = 60s) {
    const auto limit = std::chrono::steady_clock::now() + within;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= limit) return false;
      queue.runPending();
      std::this_thread::sleep_for(5ms);
    }
    queue.runPending();
    return true;
  }

  template <class T>
  T awaited(platform::MainTask<T> task) {
    // Results are kept in shared boxes because the coroutine may still write to them after this
    // function has thrown on a timeout.
    auto box = std::make_shared<std::optional<T>>();
    auto failure = std::make_shared<std::exception_ptr>();
    auto done = std::make_shared<bool>(false);
    // Takes what it needs as parameters, not captures. Parameters are copied into the coroutine's
    // frame, while captures would stay in this lambda, which is gone once the function returns.
    const auto watcher = [](platform::MainTask<T> running, std::shared_ptr<std::optional<T>> value,
                            std::shared_ptr<std::exception_ptr> error,
                            std::shared_ptr<bool> ended) -> platform::MainTask<> {
      try {
        *value = co_await running;
      } catch (...) {
        *error = std::current_exception();
      }
      *ended = true;
    };
    // Held in a variable so that the running task is not dropped while the loop below waits for
    // it.
    const platform::MainTask<> watching = watcher(std::move(task), box, failure, done);
    if (!realTime([&] { return *done; })) throw std::runtime_error("the task never ended");
    // A failure of the task surfaces here, in the caller's test. Without one the box is sure to
    // hold a value, which makes the access below valid.
    if (*failure) std::rethrow_exception(*failure);
    return std::move(**box);
  }

  // Both roles activated, fresh and listing each other.
  void activate() {
    hostClient = make(InternetRole::host, hostKey.get(), "native-host");
    playerClient = make(InternetRole::player, playerKey.get(), "native-player");
    const auto hostAccount = awaited(hostClient->account());
    const auto playerAccount = awaited(playerClient->account());
    // Weak copies, so that the fixture does not itself keep alive the accounts whose end
    // `TearDown` waits for.
    accounts = {hostAccount, playerAccount};
    // Both roles belong to one installation and are linked before the joint activation.
    ZYLSmartAccount::link(*hostAccount, *playerAccount);
    std::promise<void> activated;
    ZYLSmartAccount::activate(hostAccount, playerAccount, "Desk", [&activated](std::exception_ptr failure, Json) {
      if (failure)
        activated.set_exception(failure);
      else
        activated.set_value();
    });
    auto activation = activated.get_future();
    // Blocks without running the main queue, so the activation has to complete on other threads.
    // `get` then throws if it failed.
    ASSERT_EQ(activation.wait_for(30s), std::future_status::ready);
    activation.get();
    hostClient->setBrowsing(true);
    playerClient->setBrowsing(true);
    hostClient->refresh();
    playerClient->refresh();
    // Freshness alone is not enough: the tests read the device ids from the snapshots, so both
    // must have arrived as well.
    ASSERT_TRUE(realTime([&] {
      return hostClient->fresh(platform::uptimeSeconds()) && playerClient->fresh(platform::uptimeSeconds()) &&
             !hostClient->snapshot.value("device_id", "").empty() &&
             !playerClient->snapshot.value("device_id", "").empty();
    })) << hostClient->snapshot.dump();
    // The host's broker starts separately and may take longer. The policy change later in the test
    // goes through it.
    ASSERT_TRUE(realTime([&] { return hostClient->broker != nullptr; }, 90s));
  }

  // The record of `id` in the client's snapshot, if listed.
  static std::optional<Json> listed(const InternetClient& client, const std::string& id) {
    // Returns a copy, so the record stays usable after the next snapshot replaces the list. A
    // snapshot without a pairing array gives the same answer as an id that is not listed.
    const auto pairings = client.snapshot.find("pairings");
    if (pairings == client.snapshot.end() || !pairings->is_array()) return std::nullopt;
    for (const auto& record : *pairings)
      if (record.is_object() && record.value("id", "") == id) return record;
    return std::nullopt;
  }

  zyl::test::TempFolder folder;
  // Declared right after the folder they point into: the variables are set before the members
  // below are built, and are restored before the folder is removed.
  zyl::test::ScopedEnvironment data{"XDG_DATA_HOME", (folder.path() / "data").string()};
  zyl::test::ScopedEnvironment config{"XDG_CONFIG_HOME", (folder.path() / "config").string()};
  smart::test::LibraryBundle bundle;
  platform::TestMainQueue queue;
  zyl::test::backend::BackendStandIn standIn{std::string(internet::origin)};
  std::optional<zyl::test::backend::HttpsBackendServer> server;
  std::shared_ptr<platform::HttpsClient> https;
  // Separate keys give the two roles different identities.
  platform::UniqueEvpPkey hostKey{EVP_EC_gen("P-256")};
  platform::UniqueEvpPkey playerKey{EVP_EC_gen("P-256")};
  std::vector<std::shared_ptr<InternetClient>> clients;
  std::vector<std::weak_ptr<ZYLSmartAccount>> accounts;
  std::vector<std::shared_ptr<InternetPairingModel>> models;
  std::shared_ptr<InternetClient> hostClient;
  std::shared_ptr<InternetClient> playerClient;
  int dismissals = 0;
};

TEST_F(PairingOverTheEngineTest, AHostsCodePairsThePlayerWhosePolicyAndRevocationReachBoth) {
  activate();
  const std::string hostID = hostClient->snapshot.value("device_id", "");
  const std::string playerID = playerClient->snapshot.value("device_id", "");

  const auto code = model(Mode::code, hostClient);
  // Chosen here by the host, and expected again in the record the player sees: the limit travels
  // with the invitation, not with the player's request.
  code->setInputDevices(3);
  code->createCode();
  ASSERT_TRUE(realTime([&] { return !*code->busy.current(); }));
  ASSERT_EQ(*code->message.current(), InternetSessions::text("code_authorization"));
  const std::string shown = *code->code.current();
  ASSERT_TRUE(InternetPairingCode::isComplete(shown));
  ASSERT_NE(*code->qr.current(), std::nullopt);

  const auto entry = model(Mode::add, playerClient);
  entry->setEntry(shown);
  entry->submitCode();
  ASSERT_TRUE(realTime([&] { return !*entry->busy.current(); }));
  ASSERT_EQ(*entry->message.current(), InternetSessions::text("paired"));
  EXPECT_EQ(entry->pending(), "");

  // The host's watch finds the pairing through the engine's own check.
  ASSERT_TRUE(realTime([&] { return *code->message.current() == InternetSessions::text("paired"); }))
      << *code->message.current();
  EXPECT_EQ(*code->code.current(), "");
  std::string pairingID;
  // The host never learned the pairing's id from the player; the invitation id that its own code
  // window kept is the link between the two.
  for (const auto& record : hostClient->snapshot.at("pairings"))
    if (record.value("invitation_id", "") == code->invitation()) pairingID = record.value("id", "");
  ASSERT_FALSE(pairingID.empty());
  // The player's list is refreshed on its own schedule, so seeing the pairing at the host does not
  // mean that the player lists it yet.
  ASSERT_TRUE(realTime([&] { return listed(*playerClient, pairingID).has_value(); }));
  const auto record = *listed(*playerClient, pairingID);
  EXPECT_EQ(record.value("requester_id", ""), playerID);
  EXPECT_EQ(record.value("target_id", ""), hostID);
  EXPECT_EQ(record.value("input_devices", -1), 3);

  // The same code does not pair twice.
  const auto again = model(Mode::add, playerClient);
  again->setEntry(shown);
  // A new window is used because one that has submitted does not submit again.
  again->submitCode();
  ASSERT_TRUE(realTime([&] { return !*again->busy.current(); }));
  EXPECT_EQ(*again->message.current(), InternetSessions::text("code_invalid"));

  // The host changes the input devices; the saved pairing goes to its broker.
  const auto trusted = model(Mode::trusted, hostClient);
  // The list is loaded once with true and then read again with false until it has a row, since the
  // rows may not be there after the first call.
  trusted->loadPairs(true);
  ASSERT_TRUE(realTime([&] {
    trusted->loadPairs(false);
    return !trusted->rows.current()->empty();
  }));
  // Selecting a record moves the window from the list to the policy of that pairing, where the
  // input devices can be changed.
  trusted->select(*listed(*hostClient, pairingID));
  ASSERT_EQ(*trusted->mode.current(), Mode::policy);
  trusted->setInputDevices(1);
  const int before = dismissals;
  // False saves the policy; the same call with true, further down, revokes the pairing. A saved
  // change closes the window, which the counter shows.
  trusted->mutate(false);
  ASSERT_TRUE(realTime([&] { return !*trusted->busy.current(); }));
  EXPECT_EQ(dismissals, before + 1) << *trusted->message.current();
  ASSERT_TRUE(realTime([&] {
    const auto seen = listed(*playerClient, pairingID);
    // One change raises the generation from 1 to 2. Checking it together with the device limit
    // makes sure that the player has the new record and not the old one.
    return seen && seen->value("generation", 0) == 2 && seen->value("input_devices", -1) == 1;
  })) << playerClient->snapshot.dump();

  // The player revokes it; neither lists it in force any more.
  const auto revoking = model(Mode::trusted, playerClient);
  revoking->loadPairs(false);
  revoking->select(*listed(*playerClient, pairingID));
  revoking->mutate(true);
  ASSERT_TRUE(realTime([&] { return !*revoking->busy.current(); }));
  ASSERT_TRUE(realTime([&] {
    const auto seen = listed(*hostClient, pairingID);
    // Both forms of the end are accepted: the record has left the list, or it is still there with
    // a revocation date. A missing date reads as null and so counts as not revoked.
    return !seen || !seen->value("revoked_at", Json()).is_null();
  }));
  // A new window reads the list afresh. An empty message shows that it could be read, without
  // which missing rows would prove nothing.
  const auto after = model(Mode::trusted, hostClient);
  ASSERT_TRUE(realTime([&] {
    after->loadPairs(false);
    return *after->message.current() == "";
  }));
  for (const auto& row : *after->rows.current()) EXPECT_NE(row.value("id", ""), pairingID);
}

}  // namespace
}  // namespace zyl::player
