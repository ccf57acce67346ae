#include "smart-bridge/account/self_service.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <thread>

#include "account_harness.hpp"
#include "platform/clock.hpp"
#include "smart-bridge/records/tests/outcome.hpp"

namespace zyl::internet {
namespace {

using namespace std::chrono_literals;
using platform::Json;
using test::outcome;
using test::RegisteredDevice;

std::shared_ptr<Client> client_for(RegisteredDevice& device) {
  return std::make_shared<Client>(device.role, std::string(platform::kThisPlatform), device.state_path, device.http(),
                                  device.identity());
}

// A job that runs until its token fires, noting that it started and stopped.
SelfService::Job until_stopped(std::atomic<bool>& stopped, std::atomic<bool>* started = nullptr) {
  return [&stopped, started](std::stop_token stop) {
    if (started) *started = true;
    while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
    stopped = true;
    return Json("late");
  };
}

template <typename Predicate>
bool eventually(Predicate done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return done();
}

TEST(SelfService, RequestIsTheAccountsAuthenticatedCall) {
  RegisteredDevice device(Role::host);
  SelfService service(client_for(device), nullptr);
  const Json data = service_result(service, service.request(Role::host, "GET", "/v1/observe", Json::object()));
  EXPECT_TRUE(data.at("devices").is_array());
  const auto requests = device.app.backend.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().path, "/v1/observe");
  EXPECT_FALSE(requests.back().bearer.empty());

  // No player account: nothing starts.
  const std::uint64_t ticket = service.snapshot().ticket;
  EXPECT_EQ(outcome([&] { service.request(Role::player, "GET", "/v1/observe", Json::object()); }), "plain");
  EXPECT_EQ(service.snapshot().ticket, ticket);

  // A refused token alone signs in again and gets through.
  device.app.backend.fail_next({"GET", "/v1/observe", 403, "DEVICE_REVOKED"});
  EXPECT_TRUE(service_result(service, service.request(Role::host, "GET", "/v1/observe", Json::object()))
                  .at("devices")
                  .is_array());
  // A revoked device's fresh sign-in is refused too.
  device.app.backend.fail_next({"GET", "/v1/observe", 403, "DEVICE_REVOKED"});
  device.app.backend.fail_next({"POST", "/v1/auth/challenges", 403, "DEVICE_REVOKED"});
  try {
    service_result(service, service.request(Role::host, "GET", "/v1/observe", Json::object()));
    ADD_FAILURE() << "a 403 was accepted";
  } catch (const Error& error) {
    EXPECT_TRUE(error.authentication());
    EXPECT_EQ(error.status(), 403);
    EXPECT_EQ(error.code(), "DEVICE_REVOKED");
  }
}

TEST(SelfService, OneJobAtATime) {
  RegisteredDevice device(Role::host);
  SelfService service(client_for(device), nullptr);
  device.app.backend.fail_next({"GET", "/v1/observe", 0, "", 0, 300ms});
  std::string outcomes[2];
  {
    std::latch ready(2);
    std::jthread callers[2];
    for (int i = 0; i < 2; ++i)
      callers[i] = std::jthread([&, i] {
        ready.arrive_and_wait();
        outcomes[i] = outcome([&] { service.request(Role::host, "GET", "/v1/observe", Json::object()); });
      });
  }
  std::sort(std::begin(outcomes), std::end(outcomes));
  EXPECT_EQ(outcomes[0], "ok");
  EXPECT_EQ(outcomes[1], "plain");
  EXPECT_EQ(service.snapshot().ticket, 1u);
  EXPECT_TRUE(service_result(service, 1).at("devices").is_array());
}

TEST(SelfService, CancelTakesOnlyTheCurrentTicket) {
  SelfService service(nullptr, nullptr);
  std::atomic<bool> stopped{false};
  std::atomic<bool> started{false};
  const std::uint64_t ticket = service.start(until_stopped(stopped, &started));
  ASSERT_TRUE(eventually([&] { return started.load(); }));
  service.cancel(ticket - 1);
  EXPECT_TRUE(service.snapshot().busy);
  EXPECT_EQ(service.snapshot().ticket, ticket);

  service.cancel(ticket);
  const SelfService::State state = service.snapshot();
  EXPECT_EQ(state.ticket, ticket + 1);
  EXPECT_FALSE(state.busy);
  EXPECT_EQ(outcome([&] { service_result(service, ticket); }), "plain");
  ASSERT_TRUE(eventually([&] { return stopped.load(); }));
  // The cancelled job's "late" was dropped.
  std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(service.snapshot().result.is_null());

  EXPECT_EQ(service_result(service, service.start([](std::stop_token) { return Json(); })), Json());
}

TEST(SelfService, ResultsAndFailuresOfJobs) {
  SelfService service(nullptr, nullptr);
  EXPECT_EQ(service_result(service, service.start([](std::stop_token) { return Json{{"a", 1}}; })), Json({{"a", 1}}));
  EXPECT_EQ(service_result(service, service.start([](std::stop_token) { return Json(); })), Json());
  const std::uint64_t failed =
      service.start([](std::stop_token) -> Json { throw Error(true, 401, 3, "TOKEN_EXPIRED"); });
  try {
    service_result(service, failed);
    ADD_FAILURE() << "the failure was lost";
  } catch (const Error& error) {
    EXPECT_TRUE(error.authentication());
    EXPECT_EQ(error.status(), 401);
    EXPECT_EQ(error.retry_after(), 3);
    EXPECT_EQ(error.code(), "TOKEN_EXPIRED");
  }
  EXPECT_EQ(outcome([&] {
              service_result(service, service.start([](std::stop_token) -> Json { throw std::bad_alloc(); }));
            }),
            "plain");

  // An outcome nobody collected gives way to the next job.
  const std::uint64_t uncollected = service.start([](std::stop_token) { return Json(1); });
  ASSERT_TRUE(eventually([&] { return !service.snapshot().busy; }));
  service.start([](std::stop_token) { return Json(2); });
  EXPECT_EQ(outcome([&] { service_result(service, uncollected); }), "plain");
}

TEST(SelfService, TimeOutCancelsAndDropsTheLateOutcome) {
  RegisteredDevice device(Role::host);
  SelfService service(client_for(device), nullptr);
  service_result(service, service.request(Role::host, "GET", "/v1/observe", Json::object()));  // signed in
  device.app.backend.fail_next({"GET", "/v1/observe", 0, "", 0, 400ms});
  const std::uint64_t ticket = service.request(Role::host, "GET", "/v1/observe", Json::object());
  EXPECT_EQ(outcome([&] { service_result(service, ticket, 100ms); }), "plain");
  EXPECT_EQ(service.snapshot().ticket, ticket + 1);
  ASSERT_TRUE(eventually([&] { return device.app.backend.count("/v1/observe") == 2; }));
  std::this_thread::sleep_for(500ms);  // past the delayed reply
  const SelfService::State state = service.snapshot();
  EXPECT_EQ(state.ticket, ticket + 1);
  EXPECT_FALSE(state.busy);
  EXPECT_TRUE(state.result.is_null());
  EXPECT_FALSE(state.error.has_value());
}

TEST(SelfService, RequestWaitingPastItsDeadlineIsRefusedByTheAccount) {
  platform::ScopedTestClock clock;
  RegisteredDevice device(Role::host);
  const auto client = client_for(device);
  SelfService service(client, nullptr);
  std::latch release(1);
  auto blocking = client->submit(
      [&](Session&, std::stop_token) {
        release.wait();
        return Json();
      },
      {}, platform::monotonicNow() + 1h, false, false);
  const std::uint64_t ticket = service.request(Role::host, "GET", "/v1/observe", Json::object());
  std::this_thread::sleep_for(100ms);  // the request is queued behind the blocking job
  clock.advance(9s);
  release.count_down();
  blocking.get();
  // Polled on real time: the test clock's sleeps would not wait for the worker.
  ASSERT_TRUE(eventually([&] { return !service.snapshot().busy; }));
  const SelfService::State state = service.snapshot();
  EXPECT_EQ(state.ticket, ticket);
  ASSERT_TRUE(state.error.has_value());
  EXPECT_FALSE(state.error->authentication());
  EXPECT_EQ(device.app.backend.count("/v1/observe"), 0u);
}

TEST(SelfService, DestructionStopsTheRunningJob) {
  std::atomic<bool> stopped{false};
  {
    SelfService service(nullptr, nullptr);
    std::atomic<bool> started{false};
    service.start(until_stopped(stopped, &started));
    ASSERT_TRUE(eventually([&] { return started.load(); }));
  }
  EXPECT_TRUE(stopped);
}

TEST(SelfService, MayBeDestroyedByItsOwnJob) {
  auto holder = std::make_shared<std::shared_ptr<SelfService>>(std::make_shared<SelfService>(nullptr, nullptr));
  std::promise<void> released;
  (*holder)->start([holder, &released](std::stop_token) {
    holder->reset();  // the last reference goes on the worker
    released.set_value();
    return Json();
  });
  EXPECT_EQ(released.get_future().wait_for(5s), std::future_status::ready);
  std::this_thread::sleep_for(50ms);  // let the detached worker end
}

}  // namespace
}  // namespace zyl::internet
