/*
 * Runs a real Client, with its worker thread, against the in-process backend and watches it from
 * outside through snapshots, futures and request counts. Settings such as browsing or availability
 * ask the worker for a run, while submitted jobs go through a bounded queue to the same worker.
 * Each run moves the revision by two, once at its start and once with its result, so tests use the
 * revision to tell a new result from an old one. Where a test depends on what the worker is doing,
 * latches or promises hold it inside a job.
 */
#include "smart-bridge/account/account_client.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "account_harness.hpp"
#include "smart-bridge/records/tests/outcome.hpp"

namespace zyl::internet {
namespace {

using namespace std::chrono_literals;
using platform::Json;
using test::outcome;
using test::RegisteredDevice;

// The callbacks point into device.app, so the device has to outlive the client. The tests declare
// the device first, which destroys it last.
std::unique_ptr<Client> client_for(RegisteredDevice& device) {
  return std::make_unique<Client>(device.role, std::string(platform::kThisPlatform), device.state_path, device.http(),
                                  device.identity());
}

// Polls until `done` holds; the worker answers within milliseconds.
template <typename Predicate>
bool eventually(Predicate done) {
  // At most 1000 waits of 5 ms, about five seconds; the check after the loop covers the last wait.
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return done();
}

// Both values come from one snapshot. Two separate calls could pair the status of one run with the
// busy flag of another.
bool settled(const Client& client, std::int32_t status) {
  const Snapshot snapshot = client.snapshot();
  return snapshot.status == status && !snapshot.busy;
}

// Gives a deadline on the monotonic clock. A negative argument gives one that has already passed.
Client::Deadline in(platform::Nanoseconds from_now) { return platform::monotonicNow() + from_now; }

Client::Job value(int number) {
  return [number](Session&, std::stop_token) { return Json(number); };
}

TEST(AccountClient, HostWithSavedAvailabilityRunsAtOnce) {
  RegisteredDevice device(Role::host, true);
  auto client = client_for(device);
  ASSERT_TRUE(eventually([&] { return settled(*client, 2); }));
  const Snapshot snapshot = client->snapshot();
  EXPECT_TRUE(snapshot.enabled);
  EXPECT_EQ(snapshot.revision, 2u);  // one for the start, one for the result
  EXPECT_EQ(device.app.backend.verified_signatures(), 1);
  EXPECT_EQ(device.app.backend.count("/v1/devices/me/heartbeat"), 1u);
  EXPECT_EQ(device.app.backend.count("/v1/observe"), 1u);
}

TEST(AccountClient, IdlePlayerNeverContactsTheBackend) {
  RegisteredDevice device(Role::player);
  auto client = client_for(device);
  client->availability(true);  // a player's availability changes nothing
  // There is no event to wait for when nothing should happen, so the worker simply gets time in
  // which a wrong request would show up.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(device.app.http_calls, 0);
  const Snapshot snapshot = client->snapshot();
  // Revision 0 means that not even a run without requests was started.
  EXPECT_EQ(snapshot.revision, 0u);
  EXPECT_FALSE(snapshot.availability_pending);
}

TEST(AccountClient, BrowsingTwiceAsksForOneRun) {
  RegisteredDevice device(Role::player);
  auto client = client_for(device);
  client->browsing(true);
  ASSERT_TRUE(eventually([&] { return settled(*client, 2); }));
  // Browsing is already on, so this changes nothing and asks for no run. The refresh below does
  // ask for one although no setting has changed.
  client->browsing(true);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(device.app.backend.count("/v1/observe"), 1u);
  EXPECT_EQ(client->snapshot().revision, 2u);
  client->refresh();
  ASSERT_TRUE(eventually([&] { return device.app.backend.count("/v1/observe") == 2; }));
}

TEST(AccountClient, ObservationOwnersAskForARun) {
  RegisteredDevice device(Role::player);
  auto client = client_for(device);
  client->observing(ObservationOwner::broker, true);
  ASSERT_TRUE(eventually([&] { return device.app.backend.count("/v1/observe") == 1; }));
  client->observing(ObservationOwner::broker, true);
  // Watched and online: the next observation follows within a second.
  ASSERT_TRUE(eventually([&] { return device.app.backend.count("/v1/observe") == 2; }));
}

TEST(AccountClient, HostAvailabilityIsSentByTheNextRun) {
  RegisteredDevice device(Role::host, false);
  auto client = client_for(device);
  client->availability(true);
  EXPECT_TRUE(client->snapshot().availability_pending);
  ASSERT_TRUE(eventually([&] { return settled(*client, 2); }));
  EXPECT_TRUE(client->snapshot().enabled);
  EXPECT_FALSE(client->snapshot().availability_pending);
  // The availability reaches the state file as well, and that saved value is what makes a host run
  // at once at its next start.
  EXPECT_EQ(device.state_document().at("host_enabled"), true);
  EXPECT_EQ(test::mode_of(device.state_path), 0600u);
  EXPECT_EQ(test::mode_of(device.state_path.parent_path()), 0700u);
}

// The job being run has left the queue: one running and sixteen waiting are accepted, and the next
// one is refused.
TEST(AccountClient, QueueHoldsSixteenJobsThatRunInOrder) {
  RegisteredDevice device(Role::player);
  auto client = client_for(device);
  std::latch release(1);
  std::latch started(1);
  auto blocking = client->submit(
      [&](Session&, std::stop_token) {
        started.count_down();
        release.wait();
        return Json("first");
      },
      {}, in(60s), false, false);
  // Waits until the worker has taken the first job. Without this the job could still fill one of
  // the sixteen places, and the last submit of the loop would be refused.
  started.wait();

  std::mutex order_mutex;
  std::vector<int> order;
  std::vector<std::future<Json>> queued;
  for (int i = 0; i < 16; ++i) {
    queued.push_back(client->submit(
        [&, i](Session&, std::stop_token) {
          const std::lock_guard guard(order_mutex);
          order.push_back(i);
          return Json(i);
        },
        {}, in(60s), false, false));
  }
  auto refused = client->submit(value(99), {}, in(60s), false, false);
  // The refusal is ready while the worker is still held, so it comes from submit itself and not
  // from the worker.
  ASSERT_EQ(refused.wait_for(0s), std::future_status::ready);
  EXPECT_EQ(outcome([&] { refused.get(); }), "plain");

  release.count_down();
  EXPECT_EQ(blocking.get(), "first");
  // Once these futures have delivered, all sixteen jobs have made their entry, so order can be
  // read below without the mutex.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(queued[i].get(), i);
  std::vector<int> expected(16);
  for (int i = 0; i < 16; ++i) expected[i] = i;
  EXPECT_EQ(order, expected);
}

TEST(AccountClient, RefusedJobsNeverRun) {
  RegisteredDevice device(Role::player);
  auto client = client_for(device);
  bool ran = false;
  const auto mark = [&](Session&, std::stop_token) {
    ran = true;
    return Json(nullptr);
  };
  // The deadline passed one nanosecond before the submit, so the job is refused even though the
  // worker is idle.
  EXPECT_EQ(outcome([&] { client->submit(mark, {}, in(-1ns), true, false).get(); }), "plain");
  std::stop_source stopped;
  stopped.request_stop();
  EXPECT_EQ(outcome([&] { client->submit(mark, stopped.get_token(), in(60s), true, false).get(); }), "plain");
  EXPECT_FALSE(ran);
  // A job sees its submitter's stop through the token it is given.
  std::stop_source later;
  auto watching = client->submit(
      [&](Session&, std::stop_token token) {
        // The stop is requested from inside the job, which shows that the given token follows the
        // submitter's while the job runs and is not just looked at beforehand.
        later.request_stop();
        return Json(token.stop_requested());
      },
      later.get_token(), in(60s), false, false);
  EXPECT_EQ(watching.get(), true);
}

TEST(AccountClient, AuthenticationFailureRefusesOrdinaryJobsOnly) {
  RegisteredDevice device(Role::player);
  // The fault is used up by one request. That is why the run at the end of the test can sign in.
  device.app.backend.fail_next(
      {.method = "POST", .path = "/v1/auth/challenges", .status = 403, .code = "DEVICE_REVOKED"});
  auto client = client_for(device);
  client->refresh();
  ASSERT_TRUE(eventually([&] { return settled(*client, 3); }));
  const std::uint64_t revision = client->snapshot().revision;

  bool invoked = false;
  auto invoke = client->submit(
      [&](Session&, std::stop_token) {
        invoked = true;
        return Json(nullptr);
      },
      {}, in(60s), false, false);
  // Submitted with false, false, this job gets the account's authentication error without being
  // called. The job at the end passes true, true and runs in the same state.
  EXPECT_EQ(outcome([&] { invoke.get(); }), "authentication");
  EXPECT_FALSE(invoked);
  EXPECT_EQ(client->snapshot().status, 3);
  // The refusal publishes a snapshot of its own: the revision moves by one and the status stays 3.
  EXPECT_EQ(client->snapshot().revision, revision + 1);

  // Asking for the registration state still works on a refused account and sends no request.
  auto registration = client->registration_state({});
  EXPECT_EQ(registration.get(), Json({{"activated", true}}));
  // Broken accounts wait for a reason to try again; nothing is sent meanwhile.
  EXPECT_EQ(device.app.backend.count("/v1/auth/challenges"), 1u);

  // A job refreshing after success clears the flag and asks for a run.
  client->submit(value(1), {}, in(60s), true, true).get();
  ASSERT_TRUE(eventually([&] { return settled(*client, 2); }));
}

TEST(AccountClient, ABackendThatForgotItsTokensLeavesTheAccountConnected) {
  RegisteredDevice device(Role::player);
  auto client = client_for(device);
  client->browsing(true);
  ASSERT_TRUE(eventually([&] { return settled(*client, 2); }));
  const std::uint64_t revision = client->snapshot().revision;
  device.app.backend.forget_tokens();
  client->refresh();
  // The status is already 2 before the refresh, so waiting for settled would return at once with
  // the old result. Waiting for a higher revision proves that the new run has ended.
  ASSERT_TRUE(eventually([&] { return client->snapshot().revision > revision && !client->snapshot().busy; }));
  EXPECT_EQ(client->snapshot().status, 2) << "signed in again, not refused";
  // One sign-in belongs to the first run, the other to the refresh that found its token forgotten.
  EXPECT_EQ(device.app.backend.count("/v1/auth/challenges"), 2u);
}

TEST(AccountClient, ARefreshIsBusyFromTheMomentItIsAskedFor) {
  RegisteredDevice device(Role::player);
  auto client = client_for(device);
  client->refresh();
  ASSERT_TRUE(eventually([&] { return settled(*client, 2); }));
  // The worker held in a job: the refresh's run cannot begin yet.
  std::promise<void> entered;
  std::promise<void> release;
  // The future is turned into a shared_future because a plain future can't be copied, and
  // capturing one would make the whole lambda move-only.
  auto job = client->submit(
      [&, released = release.get_future().share()](Session&, std::stop_token) {
        entered.set_value();
        released.wait();
        return Json(nullptr);
      },
      {}, in(60s), false, false);
  // From here the worker sits in the job, so the busy flag read below can't come from a run that
  // has begun.
  entered.get_future().wait();
  const std::uint64_t revision = client->snapshot().revision;
  client->refresh();
  EXPECT_TRUE(client->snapshot().busy) << "the last run's result is no answer to this refresh";
  release.set_value();
  job.get();
  ASSERT_TRUE(eventually([&] { return settled(*client, 2); }));
  EXPECT_GT(client->snapshot().revision, revision) << "the refresh ran";
}

TEST(AccountClient, FailedRunKeepsWhatWasKnown) {
  RegisteredDevice device(Role::player);
  const std::string other = device.add_other_device("host");
  auto client = client_for(device);
  client->browsing(true);
  ASSERT_TRUE(eventually([&] { return settled(*client, 2); }));
  const Snapshot good = client->snapshot();

  // The sign-in still stands and just the observation fails, with a 503. This gives status 4, not
  // the 3 of a refused sign-in.
  device.app.backend.fail_next(
      {.method = "GET", .path = "/v1/observe", .status = 503, .code = "MAINTENANCE", .retry_after = 30});
  client->refresh();
  ASSERT_TRUE(eventually([&] { return settled(*client, 4); }));
  const Snapshot failed = client->snapshot();
  ASSERT_EQ(failed.devices.size(), 1u);
  EXPECT_EQ(failed.devices[0].id, other);
  // Devices and observation time come from the last good run, while last_good_contact goes back to
  // zero.
  EXPECT_EQ(failed.observation_time, good.observation_time);
  EXPECT_EQ(failed.device_id, good.device_id);
  EXPECT_EQ(failed.fingerprint, good.fingerprint);
  EXPECT_EQ(failed.last_good_contact.count(), 0);
  EXPECT_EQ(failed.revision, good.revision + 2);
}

TEST(AccountClient, BrokenCallbacksFailTheRun) {
  const struct {
    const char* name;
    std::function<void(test::Application&)> arrange;
  } cases[] = {
      {"numeric fingerprint",
       [](test::Application& app) {
         app.identity_reply = [&app] {
           return Json{{"native_id", app.native_id}, {"fingerprint", 5}, {"public_key", "k"}};
         };
       }},
      {"NULL http reply", [](test::Application& app) { app.before_http = [] { return false; }; }},
  };
  for (const auto& c : cases) {
    RegisteredDevice device(Role::host, true);
    // Has to come before client_for: a host with saved availability starts its run at once and
    // would otherwise meet the working callbacks.
    c.arrange(device.app);
    auto client = client_for(device);
    ASSERT_TRUE(eventually([&] { return settled(*client, 4); })) << c.name;
  }
}

TEST(AccountClient, UnregisteredAccountRunsWithoutRequests) {
  RegisteredDevice device(Role::player);
  // Removed before the client is made, so the client finds an unregistered device.
  std::filesystem::remove(device.state_path);
  auto client = client_for(device);
  client->refresh();
  // The run happens and publishes its start and its result even though it has nothing to send;
  // status 0 is what it reports.
  ASSERT_TRUE(eventually([&] { return client->snapshot().revision == 2; }));
  EXPECT_EQ(client->snapshot().status, 0);
  EXPECT_EQ(client->registration_state({}).get(), Json({{"activated", false}}));
  EXPECT_EQ(device.app.http_calls, 0);
}

// Destroys the client on its own worker, in the middle of a request. The first job signs in, the
// http callback drops the last owner, and the destructor then runs beneath the job that is still
// on the stack.
TEST(AccountClient, DestroyedFromItsOwnCallback) {
  RegisteredDevice device(Role::player);
  std::mutex owner_mutex;
  std::shared_ptr<Client> owner = client_for(device);
  std::latch go(1);
  auto first = owner->submit(
      [&](Session& session, std::stop_token stop) {
        // Holds the worker until the second job is queued and before_http is set. Without it the
        // sign-in could begin while the main thread is still assigning the hook.
        go.wait();
        session.authenticate(stop);
        return Json("signed in");
      },
      {}, in(60s), false, false);
  auto never = owner->submit(value(2), {}, in(60s), true, false);
  Client* raw = owner.get();
  device.app.before_http = [&] {
    // The application drops its last reference on the worker itself.
    std::shared_ptr<Client> last;
    {
      const std::lock_guard guard(owner_mutex);
      // A later request would find the owner empty, and the reset below would then do nothing.
      last = std::move(owner);
    }
    // The destructor runs here, outside the lock and on the worker. A thread can't join itself, so
    // it has to finish without waiting for the worker to end.
    last.reset();
    return true;
  };
  (void)raw;
  go.count_down();

  // The worker stops: the request under way finishes or fails, the job
  // behind it never runs.
  ASSERT_EQ(never.wait_for(10s), std::future_status::ready);
  try {
    never.get();
    FAIL() << "a queued job ran after its client was destroyed";
  } catch (const std::future_error& error) {
    // The promise was destroyed without a value, which the future reports as broken_promise. The
    // job was dropped, not run and failed.
    EXPECT_EQ(error.code(), std::future_errc::broken_promise);
  }
  ASSERT_EQ(first.wait_for(10s), std::future_status::ready);
  // The sign-in needs a second request after the challenge. With the client gone it ends in a
  // plain error, and the job does not get to its return.
  EXPECT_EQ(outcome([&] { first.get(); }), "plain");
}

TEST(AccountClient, DestructionAbandonsQueuedJobs) {
  RegisteredDevice device(Role::player);
  auto client = client_for(device);
  std::latch release(1);
  std::latch started(1);
  auto running = client->submit(
      [&](Session&, std::stop_token) {
        started.count_down();
        release.wait();
        return Json(1);
      },
      {}, in(60s), false, false);
  auto queued = client->submit(value(2), {}, in(60s), false, false);
  started.wait();
  // Destroyed on a second thread because the worker is held in a job until release is counted
  // down, and this thread has to do that.
  std::thread destroyer([&] { client.reset(); });
  // Gives the reset time to begin. If the release came first, the worker could go on to the queued
  // job before the destruction started.
  std::this_thread::sleep_for(50ms);
  release.count_down();
  destroyer.join();
  // Destruction does not take the result away from a job that is already running: it finishes and
  // delivers 1.
  EXPECT_EQ(running.get(), 1);
  EXPECT_THROW(queued.get(), std::future_error);
}

}  // namespace
}  // namespace zyl::internet
