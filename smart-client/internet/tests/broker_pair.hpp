#pragma once
// A host and a player device account of one installation, activated
// against the in-process backend stand-in, each with its broker, paired and
// ready to connect. The backend's hook sees every request on the account's
// worker before it is answered.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "smart-client/account/smart_account.hpp"
#include "smart-client/internet/tests/account_value.hpp"
#include "smart-client/internet/smart_broker.hpp"
#include "tests/support/backend/backend_stand_in.hpp"
#include "tests/support/backend/device_key.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::smart::test {

using platform::Json;

class BrokerPair {
 public:
  // Without `activated` the accounts stay unregistered and no broker is
  // made. The backend writes its times in `forms`, in turn, from the start.
  explicit BrokerPair(bool activated = true, std::vector<zyl::test::backend::TimeForm> forms = {
                                                 zyl::test::backend::TimeForm::fraction});
  ~BrokerPair();

  std::shared_ptr<ZYLSmartAccount> account(const std::string& role);
  // Pairs the two devices and waits until both brokers are supported and
  // the player lists the host.
  void readyToConnect();
  // The events of `broker` drained until `done` holds of them (10 s).
  bool drainUntil(ZYLSmartBroker& broker, std::vector<Json>& seen, const std::function<bool()>& done);
  // Runs on the account's worker of `role` before the backend answers.
  // Returns once no earlier hook still runs, so what one refers to may go.
  void setHook(std::function<void(const std::string& role, const Json& request)> hook);

  // What the host adds to an attested binding before it commits it: the
  // identities of both devices for `access`, and the lease's terms.
  Json bindingIdentity(const std::string& access) const;

  static const Json* findEvent(const std::vector<Json>& events, const std::string& access, const char* name);

  zyl::test::TempFolder folder;
  zyl::test::backend::BackendStandIn backend;
  zyl::test::backend::DeviceKey hostKey;
  zyl::test::backend::DeviceKey playerKey;
  std::shared_ptr<ZYLSmartAccount> hostAccount;
  std::shared_ptr<ZYLSmartAccount> playerAccount;
  std::shared_ptr<ZYLSmartBroker> host;
  std::shared_ptr<ZYLSmartBroker> player;
  std::string hostId;
  std::string playerId;
  Json hostJson;
  static constexpr const char* kPairing = "5d6e7f80-9a1b-4c2d-8e3f-4a5b6c7d8e9f";

 private:
  // An account's last reference can drop while its worker is still inside a
  // callback (the destructor waits for it on another thread), so callbacks
  // reach the pair only through this, which the pair cuts before it goes.
  struct Reach {
    std::shared_mutex lock;
    BrokerPair* pair = nullptr;
  };

  Json answer(const std::string& role, const Json& description);

  const std::shared_ptr<Reach> reach_ = std::make_shared<Reach>();

  std::mutex hookLock_;
  std::condition_variable hookLeft_;
  int hooksRunning_ = 0;
  std::function<void(const std::string&, const Json&)> hook_;
};

}  // namespace zyl::smart::test
