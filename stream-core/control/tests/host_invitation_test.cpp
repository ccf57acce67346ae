/*
 * Plays whole host invitation dialogues against a scripted TLS peer and checks which requests were
 * sent, in which order, and how the call ended. The client posts an invitation, polls the status,
 * may put a proposed stream size to a user callback and post the decision, and sends a cancel
 * after certain failures. InvitePeer records a request before its script answers it, so the record
 * can be compared as soon as invite returns. Tests that measure long waits install a
 * ScopedTestClock before the peer and the call; the others run in real time.
 */
#include "stream-core/control/host_invitation.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <ostream>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock.hpp"
#include "platform/json.hpp"
#include "stream-core/security/secure_listener.hpp"
#include "stream-core/security/tests/support/tls_test_peers.hpp"

namespace zyl::core {

// GoogleTest finds this overload through the namespace of its argument, so it stands outside the
// unnamed namespace below. Failed comparisons then show the kind and text of a result.
void PrintTo(const ZYLStartCastResult& result, std::ostream* out) {
  *out << "result " << static_cast<int>(result.kind()) << " \"" << result.text() << '"';
}

namespace {

using namespace std::chrono_literals;
using platform::Json;
using Result = ZYLStartCastResult;

constexpr const char* kHostID = "host-1";
constexpr const char* kReceiverID = "receiver-1";

std::string response(int status, std::string_view body) {
  return "HTTP/1.1 " + std::to_string(status) +
         " Reason\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + std::string(body);
}

// Wraps a JSON body in a 200 answer. A refusal or a busy state can also arrive this way, told by
// the "status" member and not by the HTTP status.
std::string ok(const Json& body) { return response(200, body.dump()); }

// One request as the peer read it: the target from the request line and the body already parsed.
struct Request {
  std::string path;
  Json body;
};

// A host's HTTP control API on 127.0.0.1: every request is recorded and
// answered by the test's script from its path and body, then closed.
class InvitePeer {
 public:
  using Script = std::function<std::string(const Request&)>;

  // Asks for port 0, so the system picks a free port and port() has to be read from the listener
  // afterwards. The handler captures this, so the object must stay in place while the listener
  // lives.
  InvitePeer(const ZYLDeviceIdentity& identity, Script script) : script_(std::move(script)) {
    listener_ = ZYLSecureListener::create(0, identity, nullptr, ZYLPeerTrustPolicy::local([](const std::string&) {}),
                                          10s, [this](ZYLSecureListener::Result result) {
                                            // Alternative 0 carries the connection. Another
                                            // outcome of the accept is dropped and leaves no
                                            // record, so a test notices it only through the
                                            // client's error or a missing path.
                                            if (auto* connection = std::get_if<0>(&result)) serve(**connection);
                                          }, "127.0.0.1");
    listener_->start();
  }
  // Lets go of the listener while script_, mutex_ and requests_ still exist, since its handler
  // uses all three.
  ~InvitePeer() { listener_.reset(); }

  std::uint16_t port() const { return *listener_->port(); }
  // Returns a copy made under the lock, because serve appends from the listener's callback.
  std::vector<Request> requests() {
    const std::lock_guard lock(mutex_);
    return requests_;
  }
  std::vector<std::string> paths() {
    std::vector<std::string> result;
    // The temporary vector from requests() lives until the loop ends, so the references into it
    // stay valid.
    for (const auto& request : requests()) result.push_back(request.path);
    return result;
  }

 private:
  // Reads one request, records it, sends the script's answer and closes. Since each connection
  // carries a single request, the client has to connect anew for every step of the dialogue.
  void serve(ZYLSecureConnection& connection) {
    try {
      std::string data;
      std::size_t headEnd = std::string::npos;
      // A chunk may end inside the head or already hold part of the body, so data is collected
      // until the blank line shows up and the surplus is kept.
      while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
        const auto chunk = connection.receive(1, 65'536);
        data.append(chunk.begin(), chunk.end());
      }
      const auto lengthAt = data.find("Content-Length: ");
      // 16 is the length of "Content-Length: " with its space. A match behind the head, or no
      // match at all (npos), counts as length 0.
      const auto length = lengthAt < headEnd ? std::stoul(data.substr(lengthAt + 16)) : 0;
      while (data.size() < headEnd + 4 + length) {
        const auto chunk = connection.receive(1, 65'536);
        data.append(chunk.begin(), chunk.end());
      }
      // Takes the text between the first two spaces. In "POST /v1/host-invite HTTP/1.1" the path
      // starts at 5 and the next space is at 20, which gives 15 characters.
      const auto pathStart = data.find(' ') + 1;
      Request request{data.substr(pathStart, data.find(' ', pathStart) - pathStart),
                      platform::parseJson(data.substr(headEnd + 4, length))};
      {
        // Recording comes before the answer, so a client that has its answer can rely on the
        // request being listed. The lock is released before the script runs, which keeps the
        // test's own code outside it.
        const std::lock_guard lock(mutex_);
        requests_.push_back(request);
      }
      const auto answer = script_(request);
      connection.send(platform::ByteView(reinterpret_cast<const std::uint8_t*>(answer.data()), answer.size()));
    } catch (const std::exception&) {
    }
    // Reached after an error as well, so the client sees the connection end instead of waiting for
    // an answer that will not come.
    connection.close();
  }

  Script script_;
  std::mutex mutex_;
  std::vector<Request> requests_;
  // Declared last and so destroyed first, which matches the order the destructor enforces.
  std::shared_ptr<ZYLSecureListener> listener_;
};

const std::string kInvite = "/v1/host-invite";
const std::string kStatus = "/v1/host-invite/status";
const std::string kDecision = "/v1/host-invite/decision";
const std::string kCancel = "/v1/host-invite/cancel";

// Answers the invitation with "accepted" and every status request with the
// next of `statuses` (the last one repeating), carrying the request's id.
InvitePeer::Script acceptedThen(std::vector<Json> statuses) {
  // The counter sits behind a shared pointer because std::function may copy the script, and all
  // copies must advance the same position. It also lets the non-mutable lambda change it.
  auto next = std::make_shared<std::size_t>(0);
  return [statuses = std::move(statuses), next](const Request& request) {
    if (request.path == kInvite) return ok({{"status", "accepted"}});
    if (request.path != kStatus) return ok(Json::object());
    // The index is capped at the last entry: with three statuses the fifth poll asks for min(4, 2)
    // = 2 and gets the third again.
    auto answer = statuses[std::min(*next, statuses.size() - 1)];
    ++*next;
    // Fills in the id only if the status brings none, so a test can plant a wrong one.
    if (!answer.contains("requestId")) answer["requestId"] = request.body["requestId"];
    return ok(answer);
  };
}

// The width is a Json value so that a test can pass 1280.0 or a number out of range, and leaving
// out remainingMs drops the member altogether.
Json recommendation(std::optional<Json> remainingMs = std::nullopt, Json width = 1280) {
  Json answer{{"status", "recommendation"}, {"width", width}, {"height", 720}, {"fps", 30}};
  if (remainingMs) answer["remainingMs"] = *remainingMs;
  return answer;
}

ZYLControlClient::RecommendationDecider answering(bool accept) {
  return [accept](const ZYLHostInviteRecommendation&, std::stop_token) { return accept; };
}

class HostInvitation : public ::testing::Test {
 protected:
  void SetUp() override { test::trustDevice(*peers_.clientStore, peers_.server.fingerprint(), kHostID); }

  // Invitations go to controlPort + 1, hence the port minus one. The mode has to be "invite"; with
  // "desktop" the call is refused.
  ZYLDiscoveredHost hostFor(const InvitePeer& peer) const {
    ZYLDiscoveredHost host;
    host.id = kHostID;
    host.address = "127.0.0.1";
    host.controlPort = static_cast<std::uint16_t>(peer.port() - 1);
    host.mode = "invite";
    return host;
  }

  Result invite(InvitePeer& peer, const ZYLControlClient::RecommendationDecider& decide = answering(true),
                std::stop_token stop = {}) {
    return ZYLControlClient::requestHostInvitation(hostFor(peer), kReceiverID, "Living Room", 1920, 1080, 60,
                                                   peers_.client, peers_.clientStore, decide, std::move(stop));
  }

  // The error the invitation ended with.
  template <typename E>
  std::optional<E> inviteError(InvitePeer& peer,
                               const ZYLControlClient::RecommendationDecider& decide = answering(true),
                               std::stop_token stop = {}) {
    // Catches only the type asked for. Another exception escapes and fails the test, and a normal
    // return yields an empty optional.
    try {
      invite(peer, decide, std::move(stop));
    } catch (const E& error) {
      return error;
    }
    return std::nullopt;
  }

  test::TlsPeers peers_;
};

TEST_F(HostInvitation, BadArgumentsSendNothing) {
  // This peer would accept and stream, so a refusal can only stem from the arguments.
  InvitePeer peer(peers_.server, acceptedThen({{{"status", "streaming"}}}));
  struct Case {
    const char* what;
    std::function<void(ZYLDiscoveredHost&)> host;
    std::string receiverID = kReceiverID;
    std::string name = "Living Room";
    std::int64_t width = 1920, height = 1080, fps = 60;
  };
  // The numbers lie just outside what the client takes, for example 319 and 7681 for the width.
  // Port 65535 fails because the invitation port would be 65536.
  const std::vector<Case> cases = {
      {"desktop mode", [](ZYLDiscoveredHost& host) { host.mode = "desktop"; }},
      {"control port 65535", [](ZYLDiscoveredHost& host) { host.controlPort = 65535; }},
      {"empty receiver id", {}, ""},
      {"name over 120 bytes", {}, kReceiverID, std::string(121, 'n')},
      {"width 319", {}, kReceiverID, "TV", 319},
      {"width 7681", {}, kReceiverID, "TV", 7681},
      {"height 239", {}, kReceiverID, "TV", 1920, 239},
      {"height 4321", {}, kReceiverID, "TV", 1920, 4321},
      {"fps 0", {}, kReceiverID, "TV", 1920, 1080, 0},
      {"fps 241", {}, kReceiverID, "TV", 1920, 1080, 241},
  };
  for (const auto& item : cases) {
    auto host = hostFor(peer);
    // Cases that spoil another argument leave this function empty, and calling an empty
    // std::function would throw.
    if (item.host) item.host(host);
    try {
      ZYLControlClient::requestHostInvitation(host, item.receiverID, item.name, item.width, item.height, item.fps,
                                              peers_.client, peers_.clientStore, answering(true));
      ADD_FAILURE() << item.what << ": no error";
    } catch (const ZYLControlError& error) {
      EXPECT_EQ(error, ZYLControlError::invalidRequest()) << item.what;
    }
  }
  EXPECT_TRUE(peer.requests().empty());
}

TEST_F(HostInvitation, StreamingAtTheFirstPollTakesTwoRequests) {
  InvitePeer peer(peers_.server, acceptedThen({{{"status", "streaming"}}}));
  EXPECT_EQ(invite(peer), Result::accepted());

  const auto requests = peer.requests();
  ASSERT_EQ(peer.paths(), (std::vector<std::string>{kInvite, kStatus}));
  const auto id = requests[0].body["requestId"].get<std::string>();
  // The id is made by the client, so the test checks its form (36 characters of lower-case hex and
  // dashes) and then expects the same id in both requests.
  EXPECT_EQ(id.size(), 36u);
  EXPECT_TRUE(std::all_of(id.begin(), id.end(), [](char c) {
    return c == '-' || std::isdigit(c) || (c >= 'a' && c <= 'f');
  })) << id;
  // The port 28000 comes from the client, as the call has no argument for it. The session values
  // are the 1920, 1080 and 60 passed by invite.
  EXPECT_EQ(requests[0].body, (Json{{"requestId", id},
                                    {"receiverId", kReceiverID},
                                    {"receiverName", "Living Room"},
                                    {"receiverPort", 28000},
                                    {"sessionWidth", 1920},
                                    {"sessionHeight", 1080},
                                    {"sessionFps", 60}}));
  EXPECT_EQ(requests[1].body, (Json{{"requestId", id}}));
}

TEST_F(HostInvitation, BusyHostIsAResultWithoutCancel) {
  struct Case {
    std::string answer;
    std::string activeReceiver;
  };
  // Busy may come as a 200 with that status or as a 409, and both give a normal result, not an
  // exception. An activeReceiver that is missing or not a string becomes the empty text. As no
  // invitation is open then, just one request is expected.
  const std::vector<Case> cases = {
      {ok({{"status", "busy"}}), ""},
      {ok({{"status", "busy"}, {"activeReceiver", "Kitchen TV"}}), "Kitchen TV"},
      {ok({{"status", "busy"}, {"activeReceiver", 7}}), ""},
      {response(409, R"({"error":"busy","activeReceiver":"Bedroom"})"), "Bedroom"},
  };
  for (const auto& item : cases) {
    InvitePeer peer(peers_.server, [&](const Request&) { return item.answer; });
    EXPECT_EQ(invite(peer), Result::busy(item.activeReceiver)) << item.answer;
    EXPECT_EQ(peer.paths(), std::vector<std::string>{kInvite}) << item.answer;
  }
}

TEST_F(HostInvitation, RefusedInvitationIsCancelledAndRejected) {
  struct Case {
    std::string answer;
    ZYLControlError error;
  };
  // A refusal inside a 200 answer is reported with code 0 and the host's error text, or with a
  // fixed text if that is missing or not a string. A real HTTP error keeps its own code, 500 here.
  const std::vector<Case> cases = {
      {ok({{"status", "declined"}, {"error", "user_declined"}}), ZYLControlError::rejected(0, "user_declined")},
      {ok({{"status", "declined"}}), ZYLControlError::rejected(0, "Host invitation rejected")},
      {ok({{"status", 1}, {"error", 2}}), ZYLControlError::rejected(0, "Host invitation rejected")},
      {ok(Json::object()), ZYLControlError::rejected(0, "Host invitation rejected")},
      {response(500, R"({"error":"internal"})"), ZYLControlError::rejected(500, "internal")},
      {ok(Json::array()), ZYLControlError::invalidResponse()},
  };
  for (const auto& item : cases) {
    InvitePeer peer(peers_.server,
                    [&](const Request& request) { return request.path == kInvite ? item.answer : ok(Json::object()); });
    EXPECT_EQ(inviteError<ZYLControlError>(peer), item.error) << item.answer;
    const auto requests = peer.requests();
    // Even an invitation that was turned down is followed by a cancel, which has to carry the id
    // of the invitation.
    ASSERT_EQ(peer.paths(), (std::vector<std::string>{kInvite, kCancel})) << item.answer;
    EXPECT_EQ(requests[1].body, (Json{{"requestId", requests[0].body["requestId"]}}));
  }
}

TEST_F(HostInvitation, StatusAnswersEndTheDialogue) {
  struct Case {
    Json status;
    Result result;
  };
  // These statuses mean that the host has already ended the dialogue, so the call returns a result
  // and sends no cancel.
  const std::vector<Case> cases = {
      {{{"status", "cancelled"}}, Result::cancelled()},
      {{{"status", "expired"}}, Result::unavailable("The Android Host invitation expired.")},
      {{{"status", "failed"}}, Result::unavailable("The Android Host could not start streaming.")},
  };
  for (const auto& item : cases) {
    InvitePeer peer(peers_.server, acceptedThen({item.status}));
    EXPECT_EQ(invite(peer), item.result) << item.status;
    EXPECT_EQ(peer.paths(), (std::vector<std::string>{kInvite, kStatus})) << item.status;
  }
}

TEST_F(HostInvitation, BrokenStatusAnswersAreCancelled) {
  // The script adds the matching id where a case has none, so those cases fail only through their
  // status or sizes. 1280.0 is within range but is not an integer, and a recommendation without
  // fps is incomplete.
  const std::vector<Json> cases = {
      {{"status", "streaming"}, {"requestId", "another-request"}},
      {{"status", "streaming"}, {"requestId", 5}},
      {{"other", "member"}},
      {{"status", 3}},
      {{"status", "unheard-of"}},
      recommendation(std::nullopt, 319),
      recommendation(std::nullopt, 1280.0),
      {{"status", "recommendation"}, {"width", 1280}, {"height", 720}},
      {{"status", "recommendation"}, {"width", 1280}, {"height", 4321}, {"fps", 30}},
      {{"status", "recommendation"}, {"width", 1280}, {"height", 720}, {"fps", 241}},
  };
  for (const auto& status : cases) {
    std::atomic<bool> asked{false};
    InvitePeer peer(peers_.server, acceptedThen({status}));
    // The assignment both notes the call and supplies the answer true. The flag must stay false,
    // because a proposal has to be validated before the user sees it.
    const auto decide = [&](const ZYLHostInviteRecommendation&, std::stop_token) { return asked = true; };
    EXPECT_EQ(inviteError<ZYLControlError>(peer, decide), ZYLControlError::invalidResponse()) << status;
    EXPECT_EQ(peer.paths(), (std::vector<std::string>{kInvite, kStatus, kCancel})) << status;
    EXPECT_FALSE(asked) << status;
  }
}

TEST_F(HostInvitation, FailedStatusRequestIsCancelledOnce) {
  // The same 409 that is a plain busy result for the invitation is an exception once the dialogue
  // is open. The failed cancel must not replace that first error.
  auto failing = [](const Request& request) {
    if (request.path == kInvite) return ok({{"status", "accepted"}});
    if (request.path == kStatus) return response(409, R"({"activeReceiver":"Other"})");
    return std::string("not http at all");  // the cancel's own failure is ignored
  };
  InvitePeer peer(peers_.server, failing);
  EXPECT_EQ(inviteError<ZYLControlError>(peer), ZYLControlError::busy("Other"));
  EXPECT_EQ(peer.paths(), (std::vector<std::string>{kInvite, kStatus, kCancel}));
}

TEST_F(HostInvitation, PendingForeverTimesOutSixtySecondsAfterAcceptance) {
  platform::ScopedTestClock clock;
  // The script stays on "starting" after the third poll, so only the client's own time limit can
  // end the call.
  InvitePeer peer(peers_.server,
                  acceptedThen({{{"status", "pending"}}, {{"status", "approved"}}, {{"status", "starting"}}}));
  const auto start = clock.now();
  EXPECT_EQ(invite(peer), Result::unavailable("The Android Host invitation timed out."));

  const auto paths = peer.paths();
  // 400 ms between polls: 150 polls fit in 60 s; no cancel follows.
  EXPECT_EQ(paths.size(), 1u + 150u);
  EXPECT_EQ(std::count(paths.begin(), paths.end(), kStatus), 150);
  EXPECT_EQ(clock.now() - start, 60s);
}

TEST_F(HostInvitation, PollsEveryFourHundredMillisecondsUntilStreaming) {
  platform::ScopedTestClock clock;
  InvitePeer peer(
      peers_.server,
      acceptedThen(
          {{{"status", "pending"}}, {{"status", "approved"}}, {{"status", "starting"}}, {{"status", "streaming"}}}));
  const auto start = clock.now();
  EXPECT_EQ(invite(peer), Result::accepted());
  EXPECT_EQ(peer.paths().size(), 5u);
  // Four polls have three pauses between them, 3 x 400 ms. The first poll follows the acceptance
  // without a pause.
  EXPECT_EQ(clock.now() - start, 1200ms);
}

TEST_F(HostInvitation, AcceptedRecommendationIsPostedAndPollingGoesOn) {
  InvitePeer peer(peers_.server, acceptedThen({recommendation(5000), {{"status", "streaming"}}}));
  std::optional<ZYLHostInviteRecommendation> asked;
  std::thread::id askedOn;
  const auto decide = [&](const ZYLHostInviteRecommendation& proposal, std::stop_token) {
    asked = proposal;
    askedOn = std::this_thread::get_id();
    return true;
  };
  EXPECT_EQ(invite(peer, decide), Result::accepted());
  EXPECT_EQ(asked, (ZYLHostInviteRecommendation{1280, 720, 30}));
  // The callback runs on another thread than the caller's, so a decider must not assume the thread
  // that started the invitation.
  EXPECT_NE(askedOn, std::this_thread::get_id());

  const auto requests = peer.requests();
  ASSERT_EQ(peer.paths(), (std::vector<std::string>{kInvite, kStatus, kDecision, kStatus}));
  EXPECT_EQ(requests[2].body, (Json{{"requestId", requests[0].body["requestId"]}, {"accept", true}}));
}

TEST_F(HostInvitation, DeclinedRecommendationIsCancelledResultWithoutCancelRequest) {
  InvitePeer peer(peers_.server, acceptedThen({recommendation(5000)}));
  EXPECT_EQ(invite(peer, answering(false)), Result::cancelled());
  const auto requests = peer.requests();
  // The decision with accept false already tells the host, so neither a cancel nor another poll
  // follows.
  ASSERT_EQ(peer.paths(), (std::vector<std::string>{kInvite, kStatus, kDecision}));
  EXPECT_EQ(requests[2].body["accept"], false);
}

// Without "remainingMs" the user has 60,000 ms on the boot clock; the
// acceptance window keeps running meanwhile, so an accepted proposal that
// took 59,999 ms leaves no time for another poll.
TEST_F(HostInvitation, RecommendationWithoutRemainingTimeWaitsSixtySeconds) {
  struct Case {
    std::chrono::milliseconds userTakes;
    bool posted;
    Result result;
  };
  // After 59,999 ms the answer still counts and is posted as true, but the 1 ms left is less than
  // the 400 ms pause. At 60,000 ms the timer has answered first, so false is posted and the result
  // is cancelled.
  const std::vector<Case> cases = {{59'999ms, true, Result::unavailable("The Android Host invitation timed out.")},
                                   {60'000ms, false, Result::cancelled()}};
  for (const auto& item : cases) {
    platform::ScopedTestClock clock;
    // The second status is "streaming", so one more poll would turn the result into accepted and
    // give the test away.
    InvitePeer peer(peers_.server, acceptedThen({recommendation(), {{"status", "streaming"}}}));
    const auto decide = [&](const ZYLHostInviteRecommendation&, std::stop_token) {
      clock.advance(item.userTakes);
      std::this_thread::sleep_for(50ms);  // gives a wrongly early timer its chance
      return true;  // discarded when the timer has answered first
    };
    EXPECT_EQ(invite(peer, decide), item.result) << item.userTakes.count();
    const auto requests = peer.requests();
    ASSERT_EQ(peer.paths(), (std::vector<std::string>{kInvite, kStatus, kDecision})) << item.userTakes.count();
    EXPECT_EQ(requests[2].body["accept"], item.posted) << item.userTakes.count();
  }
}

// A remaining time below 1 ms becomes 1 ms: the slow user is overtaken, is
// asked to stop, and the call waits for the answer it then discards.
TEST_F(HostInvitation, ShortRemainingTimeDeclinesAndWaitsForTheCallback) {
  for (const Json& remaining : {Json(0), Json(-5), Json(1)}) {
    InvitePeer peer(peers_.server, acceptedThen({recommendation(remaining)}));
    // Declared outside the callback and captured by reference, which is sound only because invite
    // does not return before the callback has finished.
    std::atomic<bool> returned{false};
    std::atomic<bool> sawStop{false};
    const auto decide = [&](const ZYLHostInviteRecommendation&, std::stop_token stop) {
      // Real time, far longer than the 1 ms allowed, so the timer wins and the later answer of
      // true must not reach the host.
      std::this_thread::sleep_for(300ms);  // ignores the stop for a while
      sawStop = stop.stop_requested();
      returned = true;
      return true;
    };
    EXPECT_EQ(invite(peer, decide), Result::cancelled()) << remaining;
    EXPECT_TRUE(returned) << remaining;
    EXPECT_TRUE(sawStop) << remaining;
    const auto requests = peer.requests();
    ASSERT_EQ(peer.paths(), (std::vector<std::string>{kInvite, kStatus, kDecision})) << remaining;
    EXPECT_EQ(requests[2].body["accept"], false) << remaining;
  }
}

// Stopping the call ends the user's answer time at once: the proposal is
// declined and the callback asked to stop.
TEST_F(HostInvitation, StopWhileTheUserDecidesDeclines) {
  InvitePeer peer(peers_.server, acceptedThen({recommendation()}));
  std::stop_source stop;
  const auto decide = [&](const ZYLHostInviteRecommendation&, std::stop_token own) {
    // Requested from inside the callback, so the stop is certain to arrive while the user is being
    // asked.
    stop.request_stop();
    std::mutex mutex;
    std::condition_variable_any never;
    std::unique_lock lock(mutex);
    // The predicate stays false, so only the callback's own stop token or the 10 s bound ends this
    // wait. The true returned afterwards is discarded, and the posted decision is false.
    never.wait_for(lock, own, 10s, [] { return false; });
    return true;
  };
  // A stop at this stage gives a cancelled result after a declined decision, whereas a stop
  // between polls throws.
  EXPECT_EQ(invite(peer, decide, stop.get_token()), Result::cancelled());
  const auto requests = peer.requests();
  ASSERT_EQ(peer.paths(), (std::vector<std::string>{kInvite, kStatus, kDecision}));
  EXPECT_EQ(requests[2].body["accept"], false);
}

TEST_F(HostInvitation, ThrowingCallbackIsCancelledAndThrown) {
  InvitePeer peer(peers_.server, acceptedThen({recommendation(5000)}));
  // The return type has to be written out: a lambda that only throws would be deduced as void and
  // would not fit the decider.
  const auto decide = [](const ZYLHostInviteRecommendation&, std::stop_token) -> bool {
    throw std::runtime_error("no user");
  };
  // The exception passes from the callback's thread to the caller unchanged. No decision exists by
  // then, so the invitation is withdrawn with a cancel.
  EXPECT_THROW(invite(peer, decide), std::runtime_error);
  EXPECT_EQ(peer.paths(), (std::vector<std::string>{kInvite, kStatus, kCancel}));
}

TEST_F(HostInvitation, StopDuringAWaitSendsCancelThenThrows) {
  platform::ScopedTestClock clock;
  std::stop_source stop;
  // Declared before the peer, whose script refers to it, so it is destroyed after the peer.
  auto accepted = acceptedThen({{{"status", "pending"}}});
  InvitePeer peer(peers_.server, [&](const Request& request) {
    if (request.path == kStatus) stop.request_stop();  // after the check before the poll
    return accepted(request);
  });
  // The poll in progress still gets its "pending", and the stop is noticed in the pause that
  // follows. The cancel must go out although the token is already stopped, and only then is
  // CancellationError thrown.
  EXPECT_TRUE(inviteError<CancellationError>(peer, answering(true), stop.get_token()));
  EXPECT_EQ(peer.paths(), (std::vector<std::string>{kInvite, kStatus, kCancel}));
}

}  // namespace
}  // namespace zyl::core
