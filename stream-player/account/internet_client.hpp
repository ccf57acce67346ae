#pragma once
// One role's internet device account as the application owns it: builds the
// role's engine account from its device identity on first use, polls the
// engine's snapshot of it every 0.25 s while someone looks, is busy with it
// or sessions run, publishes what views and sessions read, owns the role's
// session broker when the device can carry internet sessions, runs signed
// backend calls and, for the host, switches internet availability.
//
// Shared and main queue only: every member is called there and every task
// it starts runs there, holding the client weakly. The published values may
// be read (and observed) from any thread; the other fields are the main
// queue's. The engine's work runs on the account's own queue and the
// identity and library checks on the global queue; nothing here waits.
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/json.hpp"
#include "platform/main_task.hpp"
#include "platform/published.hpp"
#include "platform/user_defaults.hpp"
#include "stream-player/account/internet_engine.hpp"
#include "stream-player/account/internet_identity.hpp"
#include "stream-player/account/internet_role.hpp"
#include "stream-player/account/internet_status.hpp"
#include "stream-player/records/internet_device.hpp"

namespace zyl::player {

class InternetClient : public std::enable_shared_from_this<InternetClient> {
  struct Private {};

 public:
  using Json = platform::Json;
  using Account = InternetEngine::Account;
  using Broker = InternetEngine::Broker;

  // A healthy snapshot counts this long, in uptime seconds.
  static constexpr double kFreshSeconds = 45;
  static constexpr std::chrono::milliseconds kPollInterval{250};

  // `defaults` is the workspace's suite (nothing is kept there); `identity`
  // builds the role's device identity when the account is first needed;
  // `enabled` false (review mode) leaves the client inert: it never polls,
  // refreshes or builds an account. Starts polling.
  static std::shared_ptr<InternetClient> create(InternetRole role, const platform::UserDefaults& defaults,
                                                InternetIdentityProvider identity, bool enabled);
  static std::shared_ptr<InternetClient> create(InternetRole role, const platform::UserDefaults& defaults,
                                                InternetIdentityProvider identity, bool enabled,
                                                InternetEngine engine);

 private:
  platform::Published<InternetStatus> status_{std::make_shared<const InternetStatus>(InternetStatus::inactive)};
  platform::Published<bool> busy_{std::make_shared<const bool>(false)};
  platform::Published<bool> enabled_{std::make_shared<const bool>(false)};
  platform::Published<bool> activated_{std::make_shared<const bool>(false)};
  platform::Published<bool> supported_{std::make_shared<const bool>(false)};
  platform::Published<bool> smartIntegrityFailed_{std::make_shared<const bool>(false)};
  platform::Published<std::vector<InternetDevice>> devices_{std::make_shared<const std::vector<InternetDevice>>()};
  std::optional<double> checked_;
  Json snapshot_ = Json::object();
  Broker broker_;

 public:
  // Observed by views and coordinators, from any thread.
  const platform::Published<InternetStatus>& status = status_;
  // From the start of an explicit refresh to its end; then the snapshot's "busy".
  const platform::Published<bool>& busy = busy_;
  // The host accepts internet requests (the player's engine reports false).
  const platform::Published<bool>& enabled = enabled_;
  // The role's device holds a registration with the internet service.
  const platform::Published<bool>& activated = activated_;
  // The broker reports this device's transport registered and ready.
  const platform::Published<bool>& supported = supported_;
  // Verifying the session libraries failed when the broker was prepared.
  const platform::Published<bool>& smartIntegrityFailed = smartIntegrityFailed_;
  // The account's other devices, in the engine's order.
  const platform::Published<std::vector<InternetDevice>>& devices = devices_;

  // Read by coordinators on the main queue: the uptime of the last healthy
  // snapshot (none after an unhealthy one), that snapshot as the engine gave
  // it, the role's broker.
  const std::optional<double>& checked = checked_;
  const Json& snapshot = snapshot_;
  const Broker& broker = broker_;
  const InternetRole role;

  // Written by the sessions coordinator: the role has internet sessions in
  // progress; and its handler that drops them, called when the host switches
  // availability off, on every authentication failure and at close().
  bool activity = false;
  std::function<void()> invalidated = [] {};

  InternetClient(Private, InternetRole role, InternetIdentityProvider provider, bool live, InternetEngine engine);
  ~InternetClient();
  InternetClient(const InternetClient&) = delete;
  InternetClient& operator=(const InternetClient&) = delete;

  // Connected, healthy at `now` (uptime seconds): `checked` less than 45 s ago.
  bool fresh(double now) const;
  // Text keys of the current state ("connected", "transport_ready", ...).
  std::string_view statusKey() const;
  std::string_view detailKey() const;
  // The host, fresh, enabled, not switched off and not closed.
  bool acceptingRequests() const;

  // The role's engine account, built on first use, with the broker prepared.
  // Fails with InternetError::authentication when not live or closed, else
  // with what building the identity, the account or the broker threw; a
  // failed build keeps nothing, so the next call tries again.
  platform::MainTask<Account> account();
  // One signed backend call through the account: the reply's value as the
  // engine gives it. InternetError::authentication unless fresh and open;
  // engine errors as they come.
  platform::MainTask<Json> invoke(std::string method, std::string path, Json body);

  // The broker's "supported" as the sessions coordinator's pump read it.
  void takeSupported(bool value) { set(supported_, value); }
  // Host only: the availability to publish; off closes the broker at once.
  void setAvailability(bool on);
  // An explicit refresh, for callers after their own backend calls.
  void refresh();
  // Whether a window shows this role's internet state now.
  void setBrowsing(bool browsing);
  // Ends the client for good: tasks cancelled, broker closed, handler told.
  void close();

  // Tests that stand in for the account set what sessions read.
  void publishStatusForTest(InternetStatus value);
  void setCheckedForTest(std::optional<double> value);
  void publishDevicesForTest(std::vector<InternetDevice> value);
  void publishActivatedForTest(bool value);
  void publishBusyForTest(bool value);
  void publishEnabledForTest(bool value);
  void setSnapshotForTest(Json value);

 private:
  // What verifying the libraries and probing the codecs came to for one
  // codec inventory: kept while it leaves the role without a broker.
  struct BrokerOutcome {
    enum class Verdict { integrityFailed, failed, mask };
    std::pair<std::string, std::uint64_t> inventory;
    Verdict verdict = Verdict::failed;
    std::uint16_t mask = 0;
  };
  // One answer of the account, handed to the main queue.
  struct Answer {
    std::exception_ptr failure;
    Json value;
  };
  using AnswerShot = platform::OneShot<std::shared_ptr<Answer>>;

  static platform::MainTask<> poll(std::weak_ptr<InternetClient> weak, std::filesystem::path store);
  static platform::MainTask<> refreshTask(std::weak_ptr<InternetClient> weak, std::optional<bool> availability,
                                          bool automatic);
  static platform::MainTask<Account> accountTask(std::weak_ptr<InternetClient> weak);
  static platform::MainTask<> prepareBroker(std::weak_ptr<InternetClient> weak, Account account);
  static platform::MainTask<Json> invokeTask(std::weak_ptr<InternetClient> weak, Json command);

  void refresh(std::optional<bool> availability, bool automatic);
  void pollTick();
  // Runs `command` on the account; the answer comes to `shot` on the main queue.
  void perform(smart::ZYLSmartAccount& account, const Json& command, AnswerShot shot);
  // Steps of a refresh that take the engine's snapshot in; may throw past
  // the point where the snapshot and its flags are taken.
  void takeSnapshot(Json reply);
  void refreshFailed(std::exception_ptr failure);
  void finishRefresh();
  bool brokerWanted() const;
  // Closes the broker's attempts; the broker stays.
  void closeBroker();
  void dropBroker();
  void tellInvalidated() const;
  // Verifies the libraries and probes the codecs (global queue); nothing
  // while the inventory is being checked or none exists.
  static std::optional<BrokerOutcome> examine(const InternetEngine& engine, InternetRole role,
                                              std::optional<BrokerOutcome> remembered);

  template <class T>
  static void set(platform::Published<T>& value, T next) {
    if (*value.current() != next) value.publish(std::make_shared<const T>(std::move(next)));
  }

  const InternetIdentityProvider provider_;
  const bool live_;
  const std::filesystem::path store_;
  const InternetEngine engine_;
  Account accountOwner_;
  bool browsing_ = false;
  bool closed_ = false;
  bool halted_ = false;
  bool queued_ = false;
  bool queuedExplicit_ = false;
  std::optional<bool> availabilityIntent_;
  std::optional<bool> pendingAvailability_;
  std::optional<platform::MainTask<>> task_;
  std::optional<platform::MainTask<>> timer_;

  // A build of the account under way: later callers wait for it.
  std::optional<platform::OneShot<bool>> building_;
  bool preparingBroker_ = false;
  // Cleared by an explicit refresh, so that it tries again.
  std::optional<BrokerOutcome> brokerOutcome_;
};

}  // namespace zyl::player
