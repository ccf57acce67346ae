// Input channels of desktop sessions: binding by the first frame, routing
// later frames, letting go when a channel ends, and the input grant of a
// local reply, on fake parts.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "stream-host/desktop-broker/tests/helpers/service_fixture.hpp"

namespace zyl::host::service_test {
namespace {

using namespace std::chrono_literals;

// Takes a session through the steps a channel needs: approval, confirmed start, a binding that
// yields a ticket, then frames sent with that ticket. Refusals arrive as exceptions, which
// failureOf() turns into words.
class DesktopInputBinding : public ServiceFixture {
 protected:
  // An approved local session whose start the engine confirmed.
  Json startedSession() {
    Json reply = local(request());
    // Not an ASSERT, because GoogleTest's fatal checks work only in functions that return void.
    EXPECT_EQ(reply["status"], "approved");
    starts.back().complete(true);
    return reply;
  }

  // The session and generation must come from an approved reply. The service takes exactly these
  // members; an extra one is refused.
  static Json binding(const Json& reply) {
    return Json{{"product", "ZYLStreamDesktop"},
                {"capabilityVersion", 2},
                {"receiverId", kPlayer},
                {"sessionId", reply["sessionId"]},
                {"authorizationGeneration", reply["authorizationGeneration"]},
                {"channel", "control"},
                {"producer", "user"}};
  }

  // The default key and address are those of localPeer(), which made the request; a binding from
  // another key or address is refused.
  std::pair<DesktopInputTicket, Json> bind(const Json& document, const std::string& key = kFingerprint,
                                           const std::string& address = "10.0.0.7") {
    return service->bindInput(document, key, address);
  }

  // Stands for any later frame: it completes while the ticket's channel is open and the session
  // runs, and throws otherwise. Completing it also makes that channel the owner of the input.
  Json capture(const DesktopInputTicket& ticket, std::uint64_t sequence = 2) {
    return service->inputCommand(ticket, Json{{"op", "capture"}, {"actionId", std::string(32, '9')}, {"owner", "user"}},
                                 ExtensionWire::Header{ExtensionWire::kControlRequest, 1, 0, sequence});
  }
};

// The failure word of a step: a DesktopWire or input error's word, "" when none.
std::string failureOf(const std::function<void()>& step) {
  // Only these two failure types become words. Any other exception leaves the function and fails
  // the test, so an empty result means the step ran to its end.
  try {
    step();
  } catch (const wire::Failure& failure) {
    return failure.what();
  } catch (const MacDesktopInputError& failure) {
    return failure.what();
  }
  return "";
}

TEST_F(DesktopInputBinding, BindsTheApprovedPeerAndRoutesItsFrames) {
  const Json reply = startedSession();
  const auto [ticket, state] = bind(binding(reply));
  EXPECT_EQ(ticket.session, reply["sessionId"]);
  EXPECT_EQ(ticket.generation, reply["authorizationGeneration"]);
  EXPECT_EQ(ticket.fingerprint, kFingerprint);
  EXPECT_EQ(ticket.channel.size(), 36u);
  EXPECT_EQ(state["status"], "ok");
  // This capture takes the input for the first channel, which is why the next binding is refused
  // as busy.
  EXPECT_EQ(capture(ticket)["status"], "completed");

  // A second binding gets a channel of its own, refused while the first owns the input.
  EXPECT_EQ(failureOf([&] { bind(binding(reply)); }), "channel_busy");
  // Ending the channel frees the input. The session can then be bound again under a new channel
  // id, while the old ticket stays closed for good.
  service->inputEnded(ticket);
  const auto second = bind(binding(reply)).first;
  EXPECT_NE(second.channel, ticket.channel);
  EXPECT_EQ(failureOf([&] { capture(ticket); }), "channel_closed");
}

TEST_F(DesktopInputBinding, RefusesABindingThatNamesAnythingElse) {
  const Json reply = startedSession();
  struct Case {
    const char* name;
    // Receives the document, the key and the address by reference, so a case can spoil any one of
    // them.
    std::function<void(Json&, std::string&, std::string&)> change;
    const char* word;
  };
  const std::vector<Case> cases{
      {"another key", [](Json&, std::string& key, std::string&) { key = std::string(64, 'c'); }, "invalid_request"},
      {"another address", [](Json&, std::string&, std::string& address) { address = "10.0.0.8"; }, "invalid_request"},
      {"another receiver", [](Json& d, std::string&, std::string&) { d["receiverId"] = "player-2"; }, "invalid_request"},
      {"another session", [](Json& d, std::string&, std::string&) { d["sessionId"] = std::string(32, 'd'); },
       "invalid_request"},
      {"another generation",
       [](Json& d, std::string&, std::string&) { d["authorizationGeneration"] = std::string(32, 'd'); },
       "invalid_request"},
      {"receiver over 128 bytes", [](Json& d, std::string&, std::string&) { d["receiverId"] = std::string(129, 'p'); },
       "invalid_request"},
      {"an extra member", [](Json& d, std::string&, std::string&) { d["extra"] = 1; }, "invalid_request"},
      {"another channel role", [](Json& d, std::string&, std::string&) { d["channel"] = "input"; }, "unsupported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts every case from a correct binding, so the one change is the only possible reason for
    // the refusal.
    Json document = binding(reply);
    std::string key = kFingerprint;
    std::string address = "10.0.0.7";
    c.change(document, key, address);
    EXPECT_EQ(failureOf([&] { bind(document, key, address); }), c.word);
  }
  // After all the refusals the unchanged binding still succeeds: a refused attempt neither takes
  // the channel nor harms the session.
  EXPECT_EQ(failureOf([&] { bind(binding(reply)); }), "");
}

// A player binds as soon as its stream shows, which may be before the
// engine's start is confirmed here: the binding waits for what comes next.
class DesktopInputBindingBeforeTheStart : public DesktopInputBinding {
 protected:
  // A fresh service whose clock tells when the binding's thread first
  // reads it, with an approved session whose start is not confirmed yet.
  Json approvedSession() {
    // Runs once per case, and a std::promise can hand out its future and be set only once, so both
    // the flag and the promise start afresh.
    binderEntered = false;
    binderClocked = std::promise<void>();
    DesktopHostService::Settings waiting = settings();
    waiting.clock = [this] {
      // The test's thread also reads this clock while it creates the service and sends the
      // request. Those reads must not count as the binding's arrival.
      if (std::this_thread::get_id() != testThread) {
        std::lock_guard guard(entered);
        // The binding may read the clock several times, and setting the promise twice would throw.
        if (!binderEntered) {
          binderEntered = true;
          binderClocked.set_value();
        }
      }
      return serviceNow.load();
    };
    // Drops the starts of the previous service, so that starts.back() belongs to the one made
    // next.
    starts.clear();
    service = create(std::move(waiting));
    service->install(hooks());
    return local(request());
  }

  // The binding's failure word ("" when it bound), with `meanwhile` done
  // while the binding waits.
  std::string bindWhile(const Json& reply, const std::function<void()>& meanwhile) {
    // The async policy guarantees a thread of its own; a deferred call would run on the test's
    // thread and never be noticed by the clock. The qualifier is needed because the local variable
    // hides the member function binding().
    auto binding = std::async(std::launch::async, [&] { return failureOf([&] { bind(this->binding(reply)); }); });
    if (binderClocked.get_future().wait_for(10s) != std::future_status::ready) {
      ADD_FAILURE() << "the binding never reached the service";
    }
    (void)service->busy();  // the binding holds the lock until it waits
    meanwhile();
    // On a timeout the start is failed to release the waiting thread, because get() below would
    // otherwise block for as long as the binding does.
    if (binding.wait_for(10s) != std::future_status::ready) {
      ADD_FAILURE() << "the binding still waits";
      starts.back().complete(false);
    }
    return binding.get();
  }

  // Two clocks are in play. This one drives how long a binding waits for the confirmation, and
  // serviceNow drives the session's own start deadline, so a case can let either run out alone.
  platform::ScopedTestClock clock;
  const std::thread::id testThread = std::this_thread::get_id();
  // Atomic because the test moves it while the binding's thread may be reading it.
  std::atomic<std::uint64_t> serviceNow{now};
  std::mutex entered;
  bool binderEntered = false;
  std::promise<void> binderClocked;
};

// Only a confirmed start lets the waiting binding through. Failure, abandonment, a stop and both
// time limits all end the wait with invalid_request.
TEST_F(DesktopInputBindingBeforeTheStart, WaitsForTheConfirmationAndBindsOnlyWhenItComes) {
  struct Case {
    const char* name;
    std::function<void(const Json& reply)> meanwhile;
    const char* word;
  };
  const std::vector<Case> cases{
      {"the start is confirmed", [this](const Json&) { starts.back().complete(true); }, ""},
      {"the start fails", [this](const Json&) { starts.back().complete(false); }, "invalid_request"},
      {"the start is abandoned", [this](const Json&) { starts.back().complete(std::nullopt); }, "invalid_request"},
      {"the stop begins",
       [this](const Json& reply) {
         service->stopLocal(reply["sessionId"], reply["authorizationGeneration"], [](bool) {});
       },
       "invalid_request"},
      {"the session's start deadline passes",
       [this](const Json&) { serviceNow += DesktopHostService::kDecisionTime; }, "invalid_request"},
      {"the player stops waiting for the reply",
       [this](const Json&) { clock.advance(DesktopHostService::kBindingWait); }, "invalid_request"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new service for each case, since the previous case has already decided its session's
    // start.
    const Json reply = approvedSession();
    ASSERT_EQ(reply["status"], "approved");
    EXPECT_EQ(bindWhile(reply, [&] { c.meanwhile(reply); }), c.word);
  }
}

TEST_F(DesktopInputBinding, ASessionWithoutInputRefusesEveryBinding) {
  // The request asks for no input either, with the scope off and mask 0, so it is approved and
  // started normally. The missing input is all that is left to refuse the binding.
  available = 0;
  const Json reply = local(request(kClient, true, false), 0);
  ASSERT_EQ(reply["status"], "approved");
  starts.back().complete(true);
  EXPECT_EQ(failureOf([&] { bind(binding(reply)); }), "invalid_request");
}

TEST_F(DesktopInputBinding, FramesAreRefusedOnceTheStopBegan) {
  const Json reply = startedSession();
  const auto ticket = bind(binding(reply)).first;
  // The stop hook is only recorded here, so the stop has begun but not finished. That is enough to
  // refuse both the open channel and a new binding.
  service->stopLocal(reply["sessionId"], reply["authorizationGeneration"], [](bool) {});
  EXPECT_EQ(failureOf([&] { capture(ticket); }), "invalid_request");
  EXPECT_EQ(failureOf([&] { bind(binding(reply)); }), "invalid_request");

  // Stopped: the session no longer counts as started, even for a late start.
  stops.back().complete(true);
  EXPECT_EQ(failureOf([&] { capture(ticket); }), "invalid_request");
}

// The grant needs the reply and the service's record to agree: an approved status, a known request
// id and the peer that made the request. Otherwise there is no value, which differs from a mask of
// 0.
TEST_F(DesktopInputBinding, LocalInputGrantOnlyForTheApprovedReplyOfThatPeer) {
  const Json pending = internet(internetRequest(std::string(32, '3')));
  ASSERT_EQ(pending["status"], "pending");
  EXPECT_EQ(service->localInputGrant(pending, internetPeer()), std::nullopt);
  // Turns the pending request down, because a live one would make the local request below answer
  // busy.
  service->decideInternet(pending["requestId"], internetPeer(), false, std::nullopt);

  const Json failed = local(Json{{"command", "requestSession"}});
  ASSERT_TRUE(failed.contains("status"));
  EXPECT_NE(failed["status"], "approved");
  EXPECT_EQ(service->localInputGrant(failed, localPeer()), std::nullopt);

  const Json approved = local(request());
  // The value is the granted mask: 3 asked with 7 available.
  EXPECT_EQ(service->localInputGrant(approved, localPeer()), 3);

  DesktopHostPeer other = localPeer();
  // The key and receiver stay the same; a different address is enough to lose the grant.
  other.address = "10.0.0.8";
  EXPECT_EQ(service->localInputGrant(approved, other), std::nullopt);

  Json forged = approved;
  // The record is still approved, yet the altered status alone withholds the grant. The next
  // change restores the status and breaks the id instead.
  forged["status"] = "pending";
  EXPECT_EQ(service->localInputGrant(forged, localPeer()), std::nullopt);
  forged["status"] = "approved";
  forged["requestId"] = std::string(32, 'f');
  EXPECT_EQ(service->localInputGrant(forged, localPeer()), std::nullopt);
}

}  // namespace
}  // namespace zyl::host::service_test
