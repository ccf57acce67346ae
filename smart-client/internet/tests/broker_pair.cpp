/*
 * Builds a host and a player account on one in-process backend and, when activated, a broker for
 * each. Every account request passes through answer(), which runs the test's hook and then asks
 * the backend. The accounts' callbacks hold only the shared Reach, so its pointer is set before
 * the first account exists and cleared after the accounts are dropped. readyToConnect() needs both
 * brokers and fills in the ids and hostJson that connecting and bindingIdentity() use.
 */
#include "smart-client/internet/tests/broker_pair.hpp"

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "platform/base64.hpp"
#include "platform/clock.hpp"
#include "smart-bridge/contract/origins.hpp"
#include "smart-client/internet/tests/eventually.hpp"

namespace zyl::smart::test {

using namespace std::chrono_literals;

BrokerPair::BrokerPair(bool activated, std::vector<zyl::test::backend::TimeForm> forms)
    : backend(std::string(zyl::internet::origin)) {
  backend.set_time_forms(std::move(forms));
  // Must come before the accounts are made: their signing and request callbacks throw while this
  // pointer is null.
  reach_->pair = this;
  hostAccount = account("host");
  playerAccount = account("player");
  if (!activated) return;
  ZYLSmartAccount::link(*hostAccount, *playerAccount);
  std::promise<void> done;
  // The callback refers to a promise on this frame, so the constructor may not go on until it has
  // run. The get() below waits for that and rethrows an activation failure here.
  ZYLSmartAccount::activate(hostAccount, playerAccount, "Desk", [&done](std::exception_ptr failure, Json) {
    if (failure)
      done.set_exception(failure);
    else
      done.set_value();
  });
  done.get_future().get();
  if (!eventually([&] {
        return accountValue(*hostAccount, {{"op", "refresh"}}).at("enabled") == true &&
               accountValue(*playerAccount, {{"op", "refresh"}}).at("healthy") == true;
      }))
    throw std::runtime_error("accounts never became healthy");
  host = ZYLSmartBroker::create(hostAccount, 0x10A);
  player = ZYLSmartBroker::create(playerAccount, 0x10A);
}

BrokerPair::~BrokerPair() {
  backend.hold_observation(false);
  host.reset();
  player.reset();
  // The engine brokers end on a pool thread that holds the accounts.
  const std::weak_ptr<ZYLSmartAccount> hostWeak = hostAccount;
  // Both weak references have to be taken before the resets, or there would be nothing left to
  // watch.
  const std::weak_ptr<ZYLSmartAccount> playerWeak = playerAccount;
  hostAccount.reset();
  playerAccount.reset();
  // The result is ignored on purpose of order alone: if an account is still alive after the wait,
  // clearing the pointer below makes its later callbacks throw instead of reaching a destroyed
  // pair.
  eventually([&] { return hostWeak.expired() && playerWeak.expired(); });
  // The exclusive lock waits for callbacks already inside the pair, as they hold the shared one to
  // their end.
  const std::unique_lock hold(reach_->lock);
  reach_->pair = nullptr;
}

std::shared_ptr<ZYLSmartAccount> BrokerPair::account(const std::string& role) {
  // Any role other than "host" signs with the player's key. Each call makes a new account object,
  // but one role keeps the same device file and key.
  const auto& key = role == "host" ? hostKey : playerKey;
  return ZYLSmartAccount::create(
      role, folder.path() / role / "device.json",
      {{"native_id", "native-" + role}, {"fingerprint", key.fingerprint()}, {"public_key", key.public_key()}},
      [reach = reach_, host = role == "host"](std::span<const std::uint8_t> message) {
        const std::shared_lock hold(reach->lock);
        if (reach->pair == nullptr) throw std::runtime_error("the pair is gone");
        return *platform::base64Decode((host ? reach->pair->hostKey : reach->pair->playerKey).sign(message));
      },
      [reach = reach_, role](const Json& description) {
        // Held for the whole answer, hook included, so the pair cannot go while a hook runs. Being
        // shared, it lets host and player requests run side by side.
        const std::shared_lock hold(reach->lock);
        if (reach->pair == nullptr) throw std::runtime_error("the pair is gone");
        return reach->pair->answer(role, description);
      });
}

Json BrokerPair::answer(const std::string& role, const Json& description) {
  std::function<void(const std::string&, const Json&)> hook;
  {
    // Copying the hook and counting it happen under one lock, so setHook() either sees this run in
    // the count or this request already takes the new hook.
    const std::lock_guard hold(hookLock_);
    hook = hook_;
    if (hook) ++hooksRunning_;
  }
  if (hook) {
    // Counts the run down in a destructor so that a hook that throws is counted out too; otherwise
    // setHook() would wait forever.
    struct Leave {
      BrokerPair& pair;
      ~Leave() {
        {
          const std::lock_guard hold(pair.hookLock_);
          --pair.hooksRunning_;
        }
        pair.hookLeft_.notify_all();
      }
    } const leave{*this};
    // Runs without hookLock_, so a blocked hook does not stop other requests. A hook must not call
    // setHook() itself: it would wait for its own run to end.
    hook(role, description);
  }
  const auto reply = backend.handle(description.at("method").get<std::string>(),
                                    description.at("path").get<std::string>(),
                                    description.at("bearer").get<std::string>(), description.at("body"));
  Json answered{{"status", reply.status}, {"body", reply.body}};
  if (reply.retry_after != 0) answered["retry_after"] = reply.retry_after;
  return answered;
}

void BrokerPair::setHook(std::function<void(const std::string&, const Json&)> hook) {
  std::unique_lock hold(hookLock_);
  hook_ = std::move(hook);
  // The wait gives up the lock, which lets finishing hooks count themselves out. Runs of the new
  // hook that start meanwhile are counted as well.
  hookLeft_.wait(hold, [this] { return hooksRunning_ == 0; });
}

void BrokerPair::readyToConnect() {
  hostId = accountValue(*hostAccount, {{"op", "snapshot"}}).at("device_id");
  playerId = accountValue(*playerAccount, {{"op", "snapshot"}}).at("device_id");
  // Generation 7 is repeated in bindingIdentity(), and the two must stay equal.
  backend.set_pairings(Json::array({{{"id", kPairing},
                                     {"target_id", hostId},
                                     {"requester_id", playerId},
                                     {"generation", 7},
                                     {"input_devices", 3},
                                     {"internet_enabled", true},
                                     {"revoked_at", nullptr}}}));
  if (!eventually([&] {
        return host->call({{"op", "supported"}}) == true && player->call({{"op", "supported"}}) == true;
      }))
    throw std::runtime_error("brokers never supported");
  // A refresh may list the host before its capabilities, so the entry is kept only once it names
  // the host role. hostJson is filled as a side effect and stays set for later polls.
  if (!eventually([&] {
        const Json snapshot = accountValue(*playerAccount, {{"op", "refresh"}});
        for (const Json& device : snapshot.at("devices"))
          if (device.at("id") == hostId && device.contains("native_capabilities") &&
              device.at("native_capabilities").value("native_role", "") == "host")
            hostJson = device;
        return snapshot.at("healthy") == true && !snapshot.at("pairings").empty() && !hostJson.is_null();
      }))
    throw std::runtime_error("player never listed the host");
}

bool BrokerPair::drainUntil(ZYLSmartBroker& broker, std::vector<Json>& seen, const std::function<bool()>& done) {
  // New entries are added before `done` is asked, so it may search `seen`. Entries from earlier
  // calls with the same vector count too.
  return eventually([&] {
    for (const Json& entry : broker.call({{"op", "events"}})) seen.push_back(entry);
    return done();
  });
}

Json BrokerPair::bindingIdentity(const std::string& access) const {
  const Json hostSnapshot = accountValue(*hostAccount, {{"op", "snapshot"}});
  const Json playerSnapshot = accountValue(*playerAccount, {{"op", "snapshot"}});
  return Json{{"access_request_id", access},
              {"host_device_id", hostId},
              {"player_device_id", playerId},
              {"host_native_id", "native-host"},
              {"player_native_id", "native-player"},
              {"host_fingerprint", hostSnapshot.at("fingerprint")},
              {"player_fingerprint", playerSnapshot.at("fingerprint")},
              {"pairing_generation", 7},
              {"expires_at", zyl::test::backend::BackendStandIn::time_text(platform::wallNow() + 90s)},
              {"transport_engine", "libwebrtc"},
              {"session_lifetime", "host_consent"}};
}

// Gives the first match, or null. The pointer leads into `events`, so draining more into that
// vector can leave it dangling.
const Json* BrokerPair::findEvent(const std::vector<Json>& events, const std::string& access, const char* name) {
  for (const Json& entry : events)
    if (entry.at("access") == access && entry.at("event").at("event") == name) return &entry;
  return nullptr;
}

}  // namespace zyl::smart::test
