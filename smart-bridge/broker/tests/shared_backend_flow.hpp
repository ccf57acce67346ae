#pragma once
// Several device accounts, each with its own broker, on one backend
// stand-in and one test clock. Each account's http goes to the shared
// stand-in and counts the paths it asked, so a test can tell which device
// made a call. poll() polls every broker once, as BrokerFlow::poll does.
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/json.hpp"
#include "platform/this_platform.hpp"
#include "smart-bridge/account/account_callbacks.hpp"
#include "smart-bridge/account/account_client.hpp"
#include "smart-bridge/account/tests/account_harness.hpp"
#include "smart-bridge/broker/native_broker.hpp"
#include "smart-bridge/broker/tests/broker_flow.hpp"
#include "smart-bridge/contract/origins.hpp"
#include "tests/support/backend/backend_stand_in.hpp"

namespace zyl::internet::pilot::test {

class SharedBackendFlow {
 public:
  // One device account on the shared stand-in, with its client and broker.
  class Member {
   public:
    Member(backend::BackendStandIn& shared, Role role) : device(role, role == Role::host), shared_(shared) {
      // The device registered itself with a stand-in of its own; the shared one learns it too.
      shared_.add_device(*device.app.backend.device(device.device_id));
      client = std::make_shared<Client>(role, std::string(platform::kThisPlatform), device.state_path,
                                        http_function(&answer, this), device.identity());
      broker = std::make_shared<MacBroker>(client, role, MacBrokerRuntime::Options{0x10A}, true);
    }
    // The client answers through this member until it has gone.
    ~Member() {
      broker.reset();
      client.reset();
    }
    Member(const Member&) = delete;
    Member& operator=(const Member&) = delete;

    // How many times this device asked for `path`.
    std::size_t count(const std::string& path) const {
      const std::lock_guard hold(lock_);
      const auto found = asked_.find(path);
      return found == asked_.end() ? 0 : found->second;
    }
    // This device as `other`'s account lists it.
    Device listed_by(const Member& other) const {
      for (const Device& listed : other.client->snapshot().devices)
        if (listed.id == device.device_id) return listed;
      throw std::logic_error("device not listed");
    }

    internet::test::RegisteredDevice device;
    std::shared_ptr<Client> client;
    std::shared_ptr<MacBroker> broker;

   private:
    static char* answer(void* context, const char* request) {
      auto& self = *static_cast<Member*>(context);
      const Json parsed = platform::parseJson(request);
      const std::string path = parsed.at("path").get<std::string>();
      {
        const std::lock_guard hold(self.lock_);
        ++self.asked_[path];
      }
      const backend::Reply reply = self.shared_.handle(parsed.at("method").get<std::string>(), path,
                                                       parsed.at("bearer").get<std::string>(), parsed.at("body"));
      Json answered{{"status", reply.status}, {"body", reply.body}};
      if (reply.retry_after != 0) answered["retry_after"] = reply.retry_after;
      return ::strdup(platform::writeJsonSorted(answered).c_str());
    }

    backend::BackendStandIn& shared_;
    mutable std::mutex lock_;
    std::map<std::string, std::size_t> asked_;
  };

  Member& add(Role role) { return *members_.emplace_back(std::make_unique<Member>(stand_in, role)); }

  // One observation of every account, one second, one poll of every worker.
  void poll() {
    for (const auto& member : members_) BrokerFlow::observe(*member->client);
    clock.advance(1s);
    for (const auto& member : members_) BrokerFlow::barrier(*member->broker);
  }
  // Polls until every broker has published its capabilities, then once
  // more, so every account lists the others' capabilities.
  void publish() {
    const auto published = [&] {
      for (const auto& member : members_)
        if (!member->broker->supported()) return false;
      return true;
    };
    for (int i = 0; i < 5 && !published(); ++i) poll();
    ASSERT_TRUE(published()) << "a broker never published its capabilities";
    poll();
  }

  platform::ScopedTestClock clock{1h, kWholeSecond};
  backend::BackendStandIn stand_in{std::string(origin)};

 private:
  // Declared last: the members' clients answer from the stand-in until they go.
  std::vector<std::unique_ptr<Member>> members_;
};

}  // namespace zyl::internet::pilot::test
