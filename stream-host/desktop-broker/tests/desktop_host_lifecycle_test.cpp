// The life of desktop requests: decisions, the engine's start, stops,
// expiry, reconciliation and late completions, on fake parts.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include "smart-client/desktop/desktop_replies.hpp"
#include "stream-host/desktop-broker/tests/helpers/service_fixture.hpp"
#include "stream-host/secure-control/desktop_permission_files.hpp"

namespace zyl::host::service_test {
namespace {

using DesktopHostServiceLifecycle = ServiceFixture;

// The fake clock counts nanoseconds, so 60 * kSecond equals the service's kDecisionTime.
constexpr std::uint64_t kSecond = 1'000'000'000;

// Gives the failure's word, or an empty text when the step returned normally, so a step that
// wrongly succeeds fails the comparison too. Exceptions of another type pass through and fail the
// test.
std::string invalidOrUnsupported(const std::function<void()>& step) {
  try {
    step();
  } catch (const wire::Failure& failure) {
    return failure.what();
  }
  return "";
}

TEST_F(DesktopHostServiceLifecycle, PendingRequestExpiresAtItsMinuteAndCannotBeDecidedThen) {
  const std::string id = internet(internetRequest())["requestId"];
  // One nanosecond before the deadline the request still waits, although the milliseconds left
  // already round down to 0. A player must therefore go by the status, not by expiresInMs. The
  // next nanosecond reaches the deadline exactly, and that counts as expired.
  now += 60 * kSecond - 1;
  tick();
  EXPECT_EQ(status(id, internetPeer())["status"], "pending");
  EXPECT_EQ(status(id, internetPeer())["expiresInMs"], 0);
  now += 1;
  tick();
  EXPECT_EQ(status(id, internetPeer())["status"], "expired");
  // The expired record can still be polled, but a decision needs a pending one.
  EXPECT_EQ(invalidOrUnsupported([&] { service->decideInternet(id, internetPeer(), true, std::nullopt); }),
            "invalid_request");
  EXPECT_FALSE(service->busy());
}

TEST_F(DesktopHostServiceLifecycle, DecisionsGrantOnlyWhatWasAskedAndIsAvailable) {
  const std::string id = internet(internetRequest())["requestId"];  // pointer and keyboard
  DesktopHostPeer stranger = internetPeer();
  stranger.fingerprint = std::string(64, 'f');

  // Mask 4 lies outside the pointer and keyboard that were asked for. Mask 2 below fails for the
  // other reason: with `available` at 1 the host can no longer offer it.
  EXPECT_EQ(invalidOrUnsupported([&] { service->decideInternet(id, internetPeer(), true, 4); }), "unsupported");
  available = 1;
  EXPECT_EQ(invalidOrUnsupported([&] { service->decideInternet(id, internetPeer(), true, 2); }), "unsupported");
  // The stranger differs from the real peer in the key fingerprint alone. The local decision after
  // it is refused as well, because the request belongs to an internet peer.
  EXPECT_EQ(invalidOrUnsupported([&] { service->decideInternet(id, stranger, true, 1); }), "invalid_request");
  EXPECT_EQ(invalidOrUnsupported([&] { service->decideLocal(id, true, 1); }), "invalid_request");
  // None of the refused decisions may use up the request: it stays pending, and the proper
  // decision below still works.
  EXPECT_EQ(status(id, internetPeer())["status"], "pending");
  EXPECT_TRUE(starts.empty());

  // No explicit mask grants the overlap of asked and available: pointer and keyboard were asked
  // for, 1 is available, so 1 is granted.
  service->decideInternet(id, internetPeer(), true, std::nullopt);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].lease.grantedInputs, 1);
  EXPECT_EQ(status(id, internetPeer())["inputDevices"], 1);
  // A decision is final, so even a refusal is rejected once the request was approved.
  EXPECT_EQ(invalidOrUnsupported([&] { service->decideInternet(id, internetPeer(), false, std::nullopt); }),
            "invalid_request");
}

TEST_F(DesktopHostServiceLifecycle, RefusalDeniesAndFreesTheHost) {
  const std::string id = internet(internetRequest())["requestId"];
  service->decideInternet(id, internetPeer(), false, std::nullopt);
  EXPECT_EQ(status(id, internetPeer())["status"], "denied");
  EXPECT_FALSE(service->busy());
  EXPECT_TRUE(starts.empty());
}

TEST_F(DesktopHostServiceLifecycle, DisplayChangeFailsPendingAndStopsApprovedRequests) {
  const std::string pending = internet(internetRequest())["requestId"];
  // Only the position of the display moves here, which is already enough to fail the request.
  // Being pending, it ends within the tick and adds nothing to `stops`, as the count of 1 further
  // down confirms.
  source->x = -2560;
  tick();
  EXPECT_EQ(status(pending, internetPeer())["status"], "failed");

  source = geometry;
  const Json approved = local(request(std::string(32, 'd')));
  ASSERT_EQ(approved["status"], "approved");
  // A source that has vanished is treated like a changed one.
  source.reset();
  tick();
  ASSERT_EQ(stops.size(), 1u);
  // The player keeps reading "approved" until the engine confirms the stop; meanwhile only the
  // lease's `stopping` flag tells that the session is ending.
  EXPECT_EQ(status(approved["requestId"])["status"], "approved");
  EXPECT_TRUE(lease().stopping);
  stops[0].complete(true);
  EXPECT_EQ(status(approved["requestId"])["status"], "failed");
  EXPECT_FALSE(service->busy());
}

TEST_F(DesktopHostServiceLifecycle, ApprovedSessionsEndThroughTheirStop) {
  struct Case {
    const char* what;
    std::function<void()> cause;
    std::string end;
  };
  // The causes run later, inside the loop, so lease() in the last one yields the generation of
  // that case's own session.
  const std::vector<Case> cases{
      {"trust lost",
       [&] {
         trusted = false;
         tick();
       },
       "revoked"},
      {"closing",
       [&] {
         service->setClosing(true);
         tick();
       },
       "revoked"},
      {"intent cancelled", [&] { service->cancelIntent(kIntent); }, "revoked"},
      {"pairing withdrawn", [&] { service->fenceLocalPeer(kFingerprint); }, "revoked"},
      {"engine ended", [&] { service->engineEnded(lease().authorization->generation); }, "failed"},
  };
  // Incremented before use, so the cases run from '1' to '5' and each gets its own request and
  // action text.
  char n = '0';
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Earlier cases leave trust withdrawn or the service closing, and either would spoil the next
    // request. Clearing `stops` makes index 0 this case's stop.
    trusted = true;
    service->setClosing(false);
    stops.clear();
    const Json approved = local(request(std::string(31, 'a') + ++n));
    ASSERT_EQ(approved["status"], "approved");
    ASSERT_NE(input, nullptr);
    // The channel has to be bound before it can capture, and it must hold a capture for the
    // release below to be observable.
    input->bind("channel");
    const Json captured = input->handle(Json{{"op", "capture"}, {"actionId", std::string(32, n)}, {"owner", "user"}},
                                        ExtensionWire::Header{ExtensionWire::kControlRequest, 1, 0, 1}, "channel");
    ASSERT_EQ(captured["status"], "completed");
    const int held = releases;
    // The engine's start has not been confirmed in this loop, and yet each cause must go through
    // the stop hook: approval alone is enough to need one.
    c.cause();
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].lease.requestID, approved["requestId"]);
    // The stop has begun: the captured channel is cut off at once.
    EXPECT_EQ(releases, held + 1);
    // The stop is still unconfirmed at this point, so the refusal comes from its beginning and not
    // from its completion.
    try {
      input->handle(Json{{"op", "state"}}, ExtensionWire::Header{ExtensionWire::kControlRequest, 1, 0, 2}, "channel");
      ADD_FAILURE() << "a frame after the stop began was answered";
    } catch (const MacDesktopInputError& error) {
      EXPECT_STREQ(error.what(), "channel_closed");
    }
    // Only this confirmation moves the lease to its final state, which depends on the cause:
    // failed when the engine ended, revoked for the others.
    stops[0].complete(true);
    EXPECT_EQ(lease().state, c.end == "failed" ? DesktopLeaseState::failed : DesktopLeaseState::revoked);
  }
}

TEST_F(DesktopHostServiceLifecycle, PendingRequestsEndWithoutAStop) {
  struct Case {
    const char* what;
    std::function<void()> cause;
    DesktopLeaseState end;
  };
  // The same cancelled intent that revokes an approved session gives `cancelled` here, since
  // nothing had been granted yet.
  const std::vector<Case> cases{
      {"trust lost",
       [&] {
         trusted = false;
         tick();
       },
       DesktopLeaseState::revoked},
      {"closing",
       [&] {
         service->setClosing(true);
         tick();
       },
       DesktopLeaseState::revoked},
      {"intent cancelled", [&] { service->cancelIntent(kIntent); }, DesktopLeaseState::cancelled},
  };
  char n = '0';
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    trusted = true;
    service->setClosing(false);
    ASSERT_EQ(internet(internetRequest(std::string(31, 'a') + ++n))["status"], "pending");
    c.cause();
    EXPECT_EQ(lease().state, c.end);
  }
  // Checked after the loop, so it covers every case: a pending request has no media to stop.
  EXPECT_TRUE(stops.empty());
}

TEST_F(DesktopHostServiceLifecycle, TwoHostStopsShareOneOutcome) {
  const Json approved = local(request());
  std::vector<bool> outcomes;
  service->stopLocal(approved["sessionId"], approved["authorizationGeneration"],
                     [&](bool ok) { outcomes.push_back(ok); });
  // The second call joins the stop already under way: the hook is not called again, and both
  // callers wait for the one outcome.
  service->stopLocal(approved["sessionId"], approved["authorizationGeneration"],
                     [&](bool ok) { outcomes.push_back(ok); });
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_TRUE(outcomes.empty());

  stops[0].complete(true);
  EXPECT_EQ(outcomes, (std::vector<bool>{true, true}));
  EXPECT_EQ(status(approved["requestId"])["status"], "stopped");
  // The session has already stopped, so the answer is true at once. The unknown session after it
  // is answered false at once, which gives the fourth entry.
  service->stopLocal(approved["sessionId"], approved["authorizationGeneration"],
                     [&](bool ok) { outcomes.push_back(ok); });
  service->stopLocal(std::string(32, '7'), approved["authorizationGeneration"],
                     [&](bool ok) { outcomes.push_back(ok); });
  EXPECT_EQ(outcomes, (std::vector<bool>{true, true, true, false}));
}

TEST_F(DesktopHostServiceLifecycle, FailedStopKeepsTheSessionApprovedAndBusy) {
  struct Case {
    const char* what;
    bool stopped;
    bool fenceFails;
  };
  // A stop succeeds only when the engine stopped and the authorization was withdrawn. The first
  // case breaks the former, the second the latter.
  for (const Case& c : std::vector<Case>{{"engine did not stop", false, false}, {"fence failed", true, true}}) {
    SCOPED_TRACE(c.what);
    fenceFails = c.fenceFails;
    // A fresh service is needed for each case, because the previous one is left with a session
    // that stays approved and busy.
    service = create(settings());
    service->install(hooks());
    stops.clear();
    const Json approved = local(request());
    std::vector<bool> outcomes;
    const auto stop = [&] {
      service->stopLocal(approved["sessionId"], approved["authorizationGeneration"],
                         [&](bool ok) { outcomes.push_back(ok); });
    };
    stop();
    ASSERT_EQ(stops.size(), 1u);
    stops[0].complete(c.stopped);
    EXPECT_EQ(outcomes, std::vector<bool>{false});
    EXPECT_EQ(status(approved["requestId"])["status"], "approved");
    EXPECT_TRUE(service->busy());
    // `stopping` is not cleared by a failure, so asking again repeats the remembered false at once
    // instead of calling the hook a second time.
    stop();
    EXPECT_EQ(outcomes, (std::vector<bool>{false, false}));
    EXPECT_EQ(stops.size(), 1u);
  }
}

TEST_F(DesktopHostServiceLifecycle, StartConfirmedAfterADisplayChangeStopsInstead) {
  const Json approved = local(request());
  // No tick runs between the change and the confirmation, so the completion itself has to notice
  // that the display differs and turn the success into a stop.
  source->dpi = 110;
  starts[0].complete(true);

  // This local `now` hides the fixture's clock of the same name.
  const DesktopHostLease now = lease();
  EXPECT_TRUE(now.stopping);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_FALSE(service->canStart(starts[0].lease));
  stops[0].complete(true);
  EXPECT_EQ(status(approved["requestId"])["status"], "failed");
}

TEST_F(DesktopHostServiceLifecycle, StartOutcomes) {
  // Confirmed: the lease may start and the player gets its callback.
  Json approved = local(request(std::string(32, '1')));
  starts[0].complete(true);
  EXPECT_TRUE(service->canStart(starts[0].lease));
  const Json callback = service->callback(starts[0].lease, "10.0.0.2");
  EXPECT_EQ(callback["hostPlatform"], "linux");
  EXPECT_EQ(callback["hostAddress"], "10.0.0.2");
  EXPECT_EQ(callback["requestId"], approved["requestId"]);
  // The engine's end begins a stop, and from then on the lease is refused a callback even though
  // the stop is not yet confirmed.
  service->engineEnded(approved["authorizationGeneration"]);
  EXPECT_EQ(invalidOrUnsupported([&] { service->callback(starts[0].lease, "10.0.0.2"); }), "invalid_request");
  stops[0].complete(true);

  // Abandoned: stopped as failed.
  approved = local(request(std::string(32, '2')));
  // The lists are not cleared in this test: `starts` is indexed by request and `stops` by stop.
  // The refused start below adds no stop, which is why the fourth request pairs starts[3] with
  // stops[2].
  starts[1].complete(std::nullopt);
  ASSERT_EQ(stops.size(), 2u);
  EXPECT_EQ(stops[1].lease.requestID, approved["requestId"]);
  stops[1].complete(true);
  EXPECT_EQ(lease().state, DesktopLeaseState::failed);

  // Refused: input closed, authorization withdrawn, failed without a stop.
  approved = local(request(std::string(32, '3')));
  ASSERT_NE(input, nullptr);
  input->bind("channel");
  starts[2].complete(false);
  // Binding fails with the input state's own error, showing that the refused start closed it.
  EXPECT_THROW(input->bind("another"), MacDesktopInputError);
  EXPECT_EQ(fenced.back(), approved["authorizationGeneration"]);
  EXPECT_EQ(smartFenced.back(), approved["authorizationGeneration"]);
  EXPECT_EQ(lease().state, DesktopLeaseState::failed);
  EXPECT_EQ(stops.size(), 2u);

  // Refused, but the lease cannot be withdrawn: the stop decides.
  fenceFails = true;
  approved = local(request(std::string(32, '4')));
  starts[3].complete(false);
  ASSERT_EQ(stops.size(), 3u);
  // The engine reports success, but the authorization still cannot be withdrawn, so the session
  // must not count as ended and keeps the host busy.
  stops[2].complete(true);
  EXPECT_EQ(lease().state, DesktopLeaseState::approved);
  EXPECT_TRUE(service->busy());
}

TEST_F(DesktopHostServiceLifecycle, ApprovalFailures) {
  // Publishing comes before the start hook, so its failure ends the request with no media to stop
  // and no authorization kept.
  publishFails = true;
  EXPECT_EQ(local(request(std::string(32, '1')))["status"], "failed");
  EXPECT_TRUE(starts.empty());
  EXPECT_FALSE(lease().authorization);

  publishFails = false;
  service->install([&] {
    auto withoutStart = hooks();
    withoutStart.start = nullptr;
    return withoutStart;
  }());
  // The reply still says approved although the stop has already begun, since the state changes
  // only when that stop completes.
  EXPECT_EQ(local(request(std::string(32, '2')))["status"], "approved");
  ASSERT_EQ(stops.size(), 1u);  // nothing can start it
  stops[0].complete(true);
  EXPECT_EQ(lease().state, DesktopLeaseState::failed);
}

TEST_F(DesktopHostServiceLifecycle, IdleInputIsReleasedAfterMoreThanTwoSeconds) {
  local(request());
  starts[0].complete(true);
  ASSERT_NE(input, nullptr);
  input->bind("channel");
  const Json captured = input->handle(Json{{"op", "capture"}, {"actionId", std::string(32, '1')}, {"owner", "user"}},
                                      ExtensionWire::Header{ExtensionWire::kControlRequest, 1, 0, 1}, "channel");
  ASSERT_EQ(captured["status"], "completed");
  const int held = releases;

  // Exactly two seconds after the capture the input is still held; one more nanosecond releases
  // it. The session itself stays approved, so idleness costs the capture and not the stream.
  now += 2 * kSecond;
  tick();
  EXPECT_EQ(releases, held);
  now += 1;
  tick();
  EXPECT_EQ(releases, held + 1);
  EXPECT_EQ(lease().state, DesktopLeaseState::approved);
}

TEST_F(DesktopHostServiceLifecycle, DefaultPublishWritesAndRemovesTheLeaseFile) {
  const std::filesystem::path desktop = folder.path() / "Desktop";  // the fixture's lease folder
  DesktopHostService::Settings standard = settings();
  // Leaving both functions empty selects the defaults, which write and remove real files in the
  // lease folder.
  standard.publish = nullptr;
  standard.fence = nullptr;
  service = create(std::move(standard));
  service->install(hooks());
  const Json approved = local(request());
  const std::string name = "lease-" + approved["authorizationGeneration"].get<std::string>();
  const auto file = DesktopPermissionFiles::read(name, desktop);
  ASSERT_TRUE(file);
  // The file must read back as the same authorization that the start hook received.
  EXPECT_EQ(DesktopEngineAuthorization::fromJson(platform::parseJson(*file)), starts[0].lease.authorization);

  service->stopLocal(approved["sessionId"], approved["authorizationGeneration"], [](bool) {});
  // The stop is not completed in this test, so the file disappears as soon as the stop begins,
  // without waiting for the engine.
  EXPECT_FALSE(DesktopPermissionFiles::read(name, desktop));
}

TEST_F(DesktopHostServiceLifecycle, CompletionsFromOtherThreadsTakeTheLockThemselves) {
  std::vector<std::jthread> engine;
  auto threaded = hooks();
  threaded.start = [&](const DesktopHostLease&, DesktopHostService::StartCompletion complete) {
    // The completion is copied because the thread outlives the hook call. The hook runs under the
    // service's lock and the completion needs that lock, so joining the thread inside the hook
    // would deadlock.
    engine.emplace_back([complete] { complete(true); });
  };
  threaded.stop = [&](const DesktopHostLease&, DesktopHostService::StopCompletion complete) {
    engine.emplace_back([complete] { complete(true); });
  };
  service->install(threaded);

  const Json approved = local(request());
  // Clearing joins the threads from outside the lock; without it the lease could be read before
  // the start is confirmed.
  engine.clear();  // joins
  const DesktopHostLease started = lease();
  EXPECT_TRUE(service->canStart(started));
  // Atomic because the engine's thread writes it; -1 means that no outcome was told.
  std::atomic<int> outcome = -1;
  service->stopLocal(approved["sessionId"], approved["authorizationGeneration"], [&](bool ok) { outcome = ok; });
  engine.clear();
  EXPECT_EQ(outcome, 1);
  EXPECT_EQ(lease().state, DesktopLeaseState::stopped);
}

TEST_F(DesktopHostServiceLifecycle, LateCompletionsOfAGoneServiceDoNothing) {
  local(request());
  service->engineEnded(starts[0].lease.authorization->generation);
  ASSERT_EQ(stops.size(), 1u);
  // Notifications queued so far are delivered first, so that `seen` is a settled count.
  mainQueue.runPending();
  const int seen = changes;

  // Drops the service while a start and a stop are both outstanding. The completions hold it
  // weakly, so calling them finds nothing and queues no notification.
  service.reset();
  starts[0].complete(true);
  stops[0].complete(true);
  EXPECT_EQ(mainQueue.runPending(), 0u);
  EXPECT_EQ(changes, seen);
}

TEST_F(DesktopHostServiceLifecycle, ChangesAreToldLaterOnTheMainQueue) {
  local(request());
  // Still 0 although the request was already approved: the hook is queued and waits for the main
  // queue to run.
  EXPECT_EQ(changes, 0);
  mainQueue.runPending();
  EXPECT_GT(changes, 0);

  const int seen = changes;
  service->engineEnded(starts[0].lease.authorization->generation);
  // The service goes away with a notification still queued, and running the queue must then leave
  // the count alone.
  service.reset();
  mainQueue.runPending();
  EXPECT_EQ(changes, seen);
}

}  // namespace
}  // namespace zyl::host::service_test
