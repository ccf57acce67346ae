// Requests of other devices to pair or stream, shown, answered or dropped,
// and what accepting and rejecting each kind of notice does.
#include <functional>
#include <future>
#include <mutex>
#include <vector>

#include "stream-ui/coordinator/tests/coordinator_fixture.hpp"
#include "stream-ui/coordinator/tests/silent_listener.hpp"

namespace zyl::ui {
namespace {

using T = ZYLMobileCoordinatorTesting;
using platform::Json;
using namespace std::chrono_literals;

// Sixty-four characters, the length of a SHA-256 digest in hex. The expected messages in the first
// test spell out the same 64 letters, so the two have to change together.
const std::string kFingerprint(64, 'e');

// A review whose answers the test reads; answers fail with `failure` when set.
struct AnsweredReview {
  // Shared between the test and the decide callback. The lock guards the list of answers, while
  // failure and onAnswer are set by the test before it offers the review.
  struct Answers {
    std::mutex lock;
    std::vector<bool> given;
    std::exception_ptr failure;
    // The lock is still held while this runs, so it must not call read(), which takes the same
    // non-recursive mutex.
    std::function<void()> onAnswer;  // runs with the answer, off the main queue
    std::vector<bool> read() {
      std::lock_guard guard(lock);
      return given;
    }
  };
  // Held by shared pointer because decide keeps its own copy. An answer given through a copied
  // review still lands here, even if this object is gone by then.
  std::shared_ptr<Answers> answers = std::make_shared<Answers>();
  core::ZYLLocalPairingReview review;

  AnsweredReview(std::string id, std::optional<std::string> source = std::nullopt, bool streaming = false) {
    review.id = std::move(id);
    review.name = "Kitchen Tablet";
    review.fingerprint = kFingerprint;
    review.sourceName = std::move(source);
    review.streaming = streaming;
    // The returned future is already complete, so waiting on it never blocks. When failure is set,
    // get() rethrows that exception.
    review.decide = [answers = answers](bool accepted) {
      std::promise<void> done;
      {
        std::lock_guard guard(answers->lock);
        // Recorded before the outcome is chosen, so an answer that fails still counts as given and
        // untilAnswered sees it.
        answers->given.push_back(accepted);
        // Runs before the promise is completed, so whatever it stores is in place by the time the
        // caller can see the answer as done.
        if (answers->onAnswer) answers->onAnswer();
        if (answers->failure)
          done.set_exception(answers->failure);
        else
          done.set_value();
      }
      return done.get_future();
    };
  }
};

class CoordinatorNotices : public test::CoordinatorFixture {
 protected:
  std::shared_ptr<ZYLMobileCoordinator> settled(ZYLUIRole role = ZYLUIRole::player) {
    auto coordinator = make(role);
    settle(coordinator);
    return coordinator;
  }
  // Copies the current presentation and replaces only the notice. No review or decision stands
  // behind a notice shown this way, so a test that needs one has to plant it separately.
  void showNotice(ZYLMobileCoordinator& coordinator, ZYLConnectionNotice notice) {
    auto record = *coordinator.presentation();
    record.connectionNotice = std::move(notice);
    T::setPresentation(coordinator, record);
  }
  // Answers are given off the main queue, so they are waited for and not read right after the
  // call. The count is a minimum; tests compare the whole list afterwards to catch a surplus
  // answer.
  void untilAnswered(const AnsweredReview& request, std::size_t count) {
    runUntil([&] { return request.answers->read().size() >= count; });
  }
};

TEST_F(CoordinatorNotices, ARequestIsShownWithItsLinesAndTheAnswerReachesTheOtherDevice) {
  // The two rows cover both kinds of request and both answers. The source name is set only for the
  // stream, and its message gains a paragraph for it between the device name and the fingerprint.
  const struct Row {
    const char* what;
    std::optional<std::string> source;
    bool streaming;
    bool accept;
    const char* title;
    const char* message;
  } rows[] = {
      {"a pairing, accepted", std::nullopt, false, true, "Pairing request",
       "Kitchen Tablet\n\nSHA-256: eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee"},
      {"a stream, declined", "Display 1", true, false, "Streaming request",
       "Kitchen Tablet\n\nDisplay 1\n\nSHA-256: eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const auto coordinator = settled();
    AnsweredReview request("request-1", row.source, row.streaming);
    // Stored as the answer is given: only a list read after it shows this key.
    const std::string answeredKey(64, row.accept ? '8' : '9');
    // The key differs per row, '8' for yes and '9' for no, because both passes use the same trust
    // store. With one key, the second pass would find the entry left by the first and prove
    // nothing about its own refresh.
    request.answers->onAnswer = [&] { trust->trust(trust->inspect("tls", answeredKey, "answered"), "Answered"); };
    T::offerLocalPairing(*coordinator, request.review, ZYLUIRole::player);
    const auto notice = coordinator->presentation()->connectionNotice;
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->id(), "request-1");
    EXPECT_EQ(notice->kind(), ZYLConnectionNoticeKind::pairingApproval);
    EXPECT_EQ(notice->title(), row.title);
    EXPECT_EQ(notice->message(), row.message);

    // Another request's answer does nothing.
    coordinator->acceptConnectionNotice(ZYLConnectionNotice("other", ZYLConnectionNoticeKind::pairingApproval, "", ""));
    // The notice passed in has the right kind but the id "other", so a matching kind alone does
    // not answer the request on screen.
    EXPECT_EQ(coordinator->presentation()->connectionNotice, notice);

    const auto before = coordinator->presentation();
    if (row.accept)
      coordinator->acceptConnectionNotice(*notice);
    else
      coordinator->rejectConnectionNotice(*notice);
    // Checked before the main queue is pumped: the notice and the pending review go within the
    // call itself, while the answer is delivered later.
    EXPECT_FALSE(coordinator->presentation()->connectionNotice);
    EXPECT_FALSE(T::pendingReview(*coordinator));
    untilAnswered(request, 1);
    // Comparing the whole list shows that one answer was given, with the chosen value, and that
    // the accept for "other" did not add a second one.
    EXPECT_EQ(request.answers->read(), std::vector<bool>{row.accept});
    // The list is read again after yes and no alike.
    runUntil([&] {
      // This row is a trusted device and hides the table row of the same name. The key computed
      // earlier carries the table row's choice into the search.
      for (const auto& row : coordinator->presentation()->trustedDevices)
        if (row.id() == answeredKey) return true;
      return false;
    });
    EXPECT_FALSE(coordinator->presentation()->connectionNotice);
  }
}

// Each row has a different obstacle for the second request. A refusal is a real answer of false,
// unlike the timeout in the next test, which gives no answer.
TEST_F(CoordinatorNotices, ARequestThatCannotBeShownIsRefusedAtOnce) {
  const struct Row {
    const char* what;
    ZYLUIRole coordinatorRole;
    bool noticeShown;
    bool reviewShown;
  } rows[] = {
      {"the host role", ZYLUIRole::host, false, false},
      {"a notice on screen", ZYLUIRole::player, true, false},
      {"another request on screen", ZYLUIRole::player, false, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const auto coordinator = settled(row.coordinatorRole);
    if (row.noticeShown) T::showFailure(*coordinator, "Cannot connect", "earlier");
    AnsweredReview first("request-1");
    if (row.reviewShown) T::offerLocalPairing(*coordinator, first.review, ZYLUIRole::player);
    // Taken once the obstacle is in place, so the later comparison shows that the second request
    // changed nothing on screen, whichever obstacle it met.
    const auto before = coordinator->presentation();
    AnsweredReview second("request-2");
    T::offerLocalPairing(*coordinator, second.review, ZYLUIRole::player);
    untilAnswered(second, 1);
    EXPECT_EQ(second.answers->read(), std::vector<bool>{false});
    EXPECT_EQ(coordinator->presentation(), before);
    // Matters in the last row, where the first request is on screen and must stay open. In the
    // other rows it was never offered, so its list is empty anyway.
    EXPECT_TRUE(first.answers->read().empty());
  }
}

TEST_F(CoordinatorNotices, AnUnansweredRequestLeavesAfterTwoMinutesWithoutAnAnswer) {
  // Installed before the coordinator is made and the request offered, so the timer runs on this
  // clock and the test need not wait two real minutes.
  platform::ScopedTestClock clock;
  const auto coordinator = settled();
  AnsweredReview request("request-1");
  T::offerLocalPairing(*coordinator, request.review, ZYLUIRole::player);
  mainQueue.runPending();  // the timer starts on the main queue
  // One second short of the limit, so the notice must still be there. The next step brings the
  // total to 120 s and takes it away.
  clock.advance(119s);
  mainQueue.runPending();
  ASSERT_TRUE(coordinator->presentation()->connectionNotice) << "119 s";
  clock.advance(1s);
  runUntil([&] { return !coordinator->presentation()->connectionNotice; });
  EXPECT_FALSE(T::pendingReview(*coordinator));
  // Expiry drops the review without calling decide, so the list stays empty and does not hold a
  // false.
  EXPECT_TRUE(request.answers->read().empty());
}

// The answer itself throws here. The request's own notice is gone by then, and a failure notice
// takes its place, with a title that depends on whether the request was for a stream.
TEST_F(CoordinatorNotices, AFailedAnswerShowsItsNotice) {
  for (const bool streaming : {false, true}) {
    SCOPED_TRACE(streaming ? "stream" : "pairing");
    const auto coordinator = settled();
    AnsweredReview request("request-1", std::nullopt, streaming);
    request.answers->failure = std::make_exception_ptr(core::ZYLSecurityError::staleAuthorization());
    T::offerLocalPairing(*coordinator, request.review, ZYLUIRole::player);
    coordinator->acceptConnectionNotice(*coordinator->presentation()->connectionNotice);
    // Accepting clears the request's notice within the call, so the next notice to appear is the
    // failure and not the one just accepted.
    runUntil([&] { return coordinator->presentation()->connectionNotice.has_value(); });
    const auto notice = *coordinator->presentation()->connectionNotice;
    EXPECT_EQ(notice.kind(), ZYLConnectionNoticeKind::failed);
    EXPECT_EQ(notice.title(), streaming ? "Streaming request failed" : "Pairing failed");
    // The expected text is built from the same exception, so this checks that the error reaches
    // the notice and not how it is worded.
    EXPECT_EQ(notice.message(), ZYLMobileCoordinator::controlMessage(request.answers->failure));
  }
}

// These two kinds only inform. Accepting leaves the whole presentation as it was, and rejecting is
// what dismisses them.
TEST_F(CoordinatorNotices, FailedAndLatencyNoticesStayOnAcceptAndGoOnReject) {
  for (const auto kind : {ZYLConnectionNoticeKind::failed, ZYLConnectionNoticeKind::latency}) {
    const auto coordinator = settled();
    showNotice(*coordinator, ZYLConnectionNotice("n-1", kind, "Title", "Message"));
    const auto before = coordinator->presentation();
    coordinator->acceptConnectionNotice(*before->connectionNotice);
    EXPECT_EQ(coordinator->presentation(), before);
    coordinator->rejectConnectionNotice(*before->connectionNotice);
    // A copy with only the notice removed, so the comparison also catches a dismissal that touches
    // some other field.
    auto expected = *before;
    expected.connectionNotice.reset();
    EXPECT_EQ(*coordinator->presentation(), expected);
  }
}

TEST_F(CoordinatorNotices, TheResolutionNoticeAnswersTheWaitingDecision) {
  for (const bool accept : {true, false}) {
    SCOPED_TRACE(accept ? "accepted" : "rejected");
    const auto coordinator = settled();
    auto decision = T::requestResolution(*coordinator, "Studio", {1280, 720, 30});
    // The notice is put up from the main queue, so it has to run once before the presentation
    // shows it.
    mainQueue.runPending();
    const auto notice = coordinator->presentation()->connectionNotice;
    ASSERT_TRUE(notice);
    if (accept)
      coordinator->acceptConnectionNotice(*notice);
    else
      coordinator->rejectConnectionNotice(*notice);
    EXPECT_FALSE(coordinator->presentation()->connectionNotice);
    const auto answered = finish(std::move(decision));
    // The result can hold something other than a bool, and std::get would then throw. Asserting
    // first turns that into a plain test failure.
    ASSERT_TRUE(std::holds_alternative<bool>(answered));
    EXPECT_EQ(std::get<bool>(answered), accept);
  }
}

// A code pairing told by its dialogue that the device's key changed.
class CoordinatorIdentityChange : public CoordinatorNotices {
 protected:
  // The target listens but never completes a handshake, so a restarted
  // attempt stays connecting.
  std::shared_ptr<ZYLMobileCoordinator> waitingForConfirmation() {
    // Trusts key 'a' for tv-1 first, so that key 'f', inspected below for the same id, stands for
    // a device whose key has changed.
    trust->trust(trust->inspect("tls", std::string(64, 'a'), "tv-1"), "Living Room TV");
    auto coordinator = settled(ZYLUIRole::host);
    core::ZYLDiscoverySnapshot snapshot;
    auto receiver = test::receiver("tv-1", "Living Room TV", "ready", "127.0.0.1");
    // One below the listening port, because the pairing target adds one to a receiver's control
    // port. A listener on 50000 is announced as 49999 and dialled at 50000.
    receiver.controlPort = static_cast<std::uint16_t>(silent.port - 1);
    snapshot.receivers = {receiver};
    T::setSnapshot(*coordinator, snapshot);
    T::apply(*coordinator, snapshot);
    // The target is looked up in the snapshot stored above, so this has to come after it. Without
    // the receiver there the lookup is empty and must not be dereferenced.
    pending = ZYLPendingPairing{"pairing-1", *T::pairingTarget(*coordinator, "tv-1"), "AB2D"};
    T::pendingPairing(*coordinator) = pending;
    // Inspected before the test body runs, so a test that revokes everything afterwards holds a
    // change that no longer matches the store.
    change = trust->inspect("tls", std::string(64, 'f'), "tv-1");
    T::pendingIdentityChange(*coordinator) = change;
    showNotice(*coordinator, ZYLConnectionNotice("n-1", ZYLConnectionNoticeKind::identityChanged, "Changed", "?"));
    return coordinator;
  }
  test::SilentListener silent;
  // Copies of what was planted in the coordinator, kept so that tests can tell an untouched
  // pending field from one that was rebuilt.
  ZYLPendingPairing pending;
  core::ZYLIdentityChange change;
};

TEST_F(CoordinatorIdentityChange, AcceptingTrustsThePresentedKeyAndPairsTheSameRecordAgain) {
  const auto coordinator = waitingForConfirmation();
  coordinator->acceptConnectionNotice(*coordinator->presentation()->connectionNotice);
  runUntil([&] { return !coordinator->presentation()->connectionNotice; });
  const auto now = coordinator->presentation();
  EXPECT_TRUE(trust->isTrusted(std::string(64, 'f')));
  // The listener never finishes the handshake, so the restarted attempt is still running and the
  // busy flag and the connecting state can be checked without a race.
  EXPECT_TRUE(now->pairingBusy);
  EXPECT_EQ(now->devices.at(0).state(), ZYLDeviceState::connecting);
  EXPECT_EQ(T::pendingPairing(*coordinator), pending);
  EXPECT_FALSE(T::pendingIdentityChange(*coordinator));
  // The restarted connect is under way; it gives up on its own once cancelled.
  runUntil([&] { return silent.accepted(); });
  // Ends the attempt while the listener still exists. The next line then waits until the
  // coordinator's side has closed the socket.
  coordinator->cancelPairing();
  EXPECT_TRUE(silent.closedByPeer(20));
}

TEST_F(CoordinatorIdentityChange, AMovedStoreEpochFailsTheTrustAndKeepsBothPendingFields) {
  const auto coordinator = waitingForConfirmation();
  // Revoking moves the store on after the change was inspected. Accepting must then fail and not
  // trust key 'f' on the strength of an old inspection.
  trust->revokeAll();
  coordinator->acceptConnectionNotice(*coordinator->presentation()->connectionNotice);
  runUntil([&] { return coordinator->presentation()->connectionNotice->kind() == ZYLConnectionNoticeKind::failed; });
  const auto notice = *coordinator->presentation()->connectionNotice;
  EXPECT_EQ(notice.title(), "Trust failed");
  EXPECT_EQ(notice.message(), "The device identity changed again. Refresh the device list and retry.");
  EXPECT_EQ(T::pendingPairing(*coordinator), pending);
  EXPECT_EQ(T::pendingIdentityChange(*coordinator), change);
  EXPECT_FALSE(trust->isTrusted(std::string(64, 'f')));
}

// Rejecting takes effect within the call, so the state is read without pumping the queue. The key
// stays untrusted, and the card returns to online because the device itself is still there.
TEST_F(CoordinatorIdentityChange, RejectingAbandonsThePairing) {
  const auto coordinator = waitingForConfirmation();
  coordinator->rejectConnectionNotice(*coordinator->presentation()->connectionNotice);
  const auto now = coordinator->presentation();
  EXPECT_FALSE(now->connectionNotice);
  EXPECT_FALSE(T::pendingPairing(*coordinator));
  EXPECT_FALSE(T::pendingIdentityChange(*coordinator));
  EXPECT_FALSE(now->pairingBusy);
  EXPECT_EQ(now->devices.at(0).state(), ZYLDeviceState::online);
  EXPECT_FALSE(trust->isTrusted(std::string(64, 'f')));
}

}  // namespace
}  // namespace zyl::ui
