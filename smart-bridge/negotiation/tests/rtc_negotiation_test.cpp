/*
 * Feeds hand-built events and frames to one side of a negotiation at a time and checks what it
 * queues, repeats, acknowledges and refuses. Refusals are mostly tested by comparison: two
 * negotiations get the same setup, one also gets the refused step, and afterwards both must show
 * the same state. The setups fix the sequence numbers already used, so the numbers in each later
 * frame have meaning only against the setup before it. Tests that depend on exact time use a test
 * clock, while the others run well inside a 60 s window.
 */
#include "smart-bridge/negotiation/rtc_negotiation.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock.hpp"
#include "smart-bridge/negotiation/tests/support/negotiation_documents.hpp"
#include "smart-bridge/rtc/tests/code_of.hpp"

namespace zyl::desktop {
namespace {

using namespace std::chrono_literals;
using namespace test::negotiation;
using internet::webrtc::test::code_of;

// Returns a pointer because a negotiation can be neither copied nor moved. The deadline of 60 s
// lies within the 120 s the constructor allows.
std::unique_ptr<RtcNegotiation> make(const char* role, RtcNegotiation::Permission permission = [] { return true; }) {
  return std::make_unique<RtcNegotiation>(configuration(role), platform::monotonicNow() + 60s, std::move(permission));
}

// Works on its own copy, so the caller's document stays as it was. A key that is absent gets
// added, which is how the cases make a frame or event with one member too many.
Json with(Json object, const char* key, Json value) {
  object[key] = std::move(value);
  return object;
}

// Everything a peer can observe: whether events wait, the request frame, and
// every event still to be taken. Takes them, so it ends a test.
Json observed(RtcNegotiation& negotiation) {
  // The request is built before anything is taken, and building it removes nothing from the
  // outbound queue. The negotiation must still be open, since request() and take() both refuse
  // after close().
  Json state{{"pending", negotiation.pending()}, {"request", negotiation.request()}, {"taken", Json::array()}};
  for (Json event = negotiation.take(); !event.is_null(); event = negotiation.take()) state["taken"].push_back(event);
  return state;
}

// Sequence and candidate index rise together: candidates(1, 5, 2, 3) gives message 3 with
// candidate 5 and message 4 with candidate 6, both of epoch 1.
Json candidates(int epoch, int first, int count, unsigned long long sequence) {
  Json messages = Json::array();
  for (int i = 0; i < count; ++i) messages.push_back(message(sequence + i, candidate(epoch, first + i)));
  return messages;
}

// One negotiation brought into a state by `setup`, refused by `step`: the
// refusal names `code` and leaves it as a twin that only ran `setup`.
void expectRefusedUnchanged(const char* role, const std::function<void(RtcNegotiation&)>& setup,
                            const std::function<void(RtcNegotiation&)>& step, const std::string& code) {
  // Both sides are built from the same configuration. Their deadlines differ slightly, but no
  // observed document contains a deadline, so the comparison holds.
  auto subject = make(role);
  auto twin = make(role);
  setup(*subject);
  setup(*twin);
  // A step that is not refused gives "ok" here, so a missing refusal fails as clearly as a wrong
  // code.
  EXPECT_EQ(code_of([&] { step(*subject); }), code);
  // Catches a call that applied part of its input before it threw, for example an acknowledgement
  // taken from a frame whose messages were then refused.
  EXPECT_EQ(observed(*subject), observed(*twin));
}

// The host has pushed an answer and a candidate (1, 2) and received the
// player's offer and first candidate (1, 2), acknowledging nothing yet.
void hostMidway(RtcNegotiation& host) {
  // The host's candidate has index 100 and the player's has index 0, so an event that lands in the
  // wrong queue cannot pass for the right one.
  host.push(answer());
  host.push(candidate(1, 100));
  // Acknowledging 0 keeps both host events outstanding. From here the next new message must be
  // number 3, and an acknowledgement may be 0, 1 or 2.
  host.exchange(kPlayerKey, requestFrame(0, {message(1, offer()), message(2, candidate(1, 0))}));
}

TEST(RtcNegotiation, RefusedFramesChangeNothing) {
  struct Case {
    const char* name;
    std::function<Json()> frame;
    std::string key;
    std::string code;
  };
  // The frame acknowledges 1, which the host would accept by itself. If a refused frame still
  // applied it, the host would drop its answer and differ from the twin.
  const auto withValue = [](const char* name, Json value) {
    Json frame = requestFrame(1, Json::array());
    frame[name] = std::move(value);
    return frame;
  };
  // Each frame is judged against hostMidway, where two messages have arrived and two were sent. A
  // single message numbered 4 therefore leaves a gap, and an acknowledgement of 3 names an event
  // the host never sent. The last case has a valid acknowledgement and a valid message 3 ahead of
  // a refused message 4, and none of the three may leave a trace.
  const std::vector<Case> cases{
      {"new messages start at received + 2", [] { return requestFrame(0, candidates(1, 5, 1, 4)); }, kPlayerKey,
       "LOCAL_RTC_SEQUENCE"},
      {"a new message twice", [] { return requestFrame(0, {message(3, candidate(1, 5)), message(3, candidate(1, 5))}); },
       kPlayerKey, "LOCAL_RTC_SEQUENCE"},
      {"new messages after a gap behind a good one",
       [] { return requestFrame(0, {message(3, candidate(1, 5)), message(5, candidate(1, 6))}); }, kPlayerKey,
       "LOCAL_RTC_SEQUENCE"},
      {"sequence 0", [] { return requestFrame(0, {message(0, candidate(1, 5))}); }, kPlayerKey, "LOCAL_RTC_SEQUENCE"},
      {"acknowledgement above last sent", [] { return requestFrame(3, Json::array()); }, kPlayerKey,
       "LOCAL_RTC_SEQUENCE"},
      {"negative acknowledgement", [] { return with(requestFrame(0, Json::array()), "acknowledged", -1); },
       kPlayerKey, "LOCAL_RTC_SEQUENCE"},
      {"129 messages to the host", [] { return requestFrame(0, candidates(1, 0, 129, 1)); }, kPlayerKey,
       "LOCAL_RTC_LIMIT"},
      {"wrong peer key", [] { return requestFrame(0, candidates(1, 5, 1, 3)); }, kHostKey, "LOCAL_RTC_PEER"},
      {"another source generation", [=] { return withValue("source_generation", std::string(32, '9')); }, kPlayerKey,
       "LOCAL_RTC_BINDING"},
      {"attempt id as a number", [=] { return withValue("attempt_id", 0); }, kPlayerKey, "LOCAL_RTC_BINDING"},
      {"version 2", [=] { return withValue("version", 2); }, kPlayerKey, "RTC_RANGE"},
      {"an eighth member", [=] { return withValue("extra", true); }, kPlayerKey, "RTC_SCHEMA"},
      {"a message with a third member",
       [] { return requestFrame(0, {with(message(3, candidate(1, 5)), "extra", 1)}); }, kPlayerKey, "RTC_SCHEMA"},
      {"a binding from the player", [] { return requestFrame(0, {message(3, bindingEvent(configuration("host")))}); },
       kPlayerKey, "LOCAL_RTC_EVENT"},
      {"an answer from the player", [] { return requestFrame(0, {message(3, answer())}); }, kPlayerKey,
       "LOCAL_RTC_ROLE"},
      {"a candidate of epoch 3", [] { return requestFrame(0, candidates(3, 5, 1, 3)); }, kPlayerKey,
       "LOCAL_RTC_EPOCH"},
      {"a good message before a bad one", [] { return requestFrame(1, {message(3, candidate(1, 5)), message(4, answer())}); },
       kPlayerKey, "LOCAL_RTC_ROLE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh pair is set up for each case, so no case depends on the ones before it.
    expectRefusedUnchanged("host", hostMidway, [&](RtcNegotiation& host) { host.exchange(c.key, c.frame()); }, c.code);
  }
}

TEST(RtcNegotiation, AcknowledgementStaysBetweenPeerAcknowledgedAndLastSent) {
  // After this the host has dropped event 1 and still holds event 2, so the accepted
  // acknowledgements have narrowed from 0..2 to 1..2.
  const auto acknowledgedOne = [](RtcNegotiation& host) {
    hostMidway(host);
    host.exchange(kPlayerKey, requestFrame(1, Json::array()));
  };
  // An acknowledgement of 0 was fine in hostMidway, but may not fall back once the peer has
  // acknowledged 1.
  expectRefusedUnchanged("host", acknowledgedOne,
                         [](RtcNegotiation& host) { host.exchange(kPlayerKey, requestFrame(0, Json::array())); },
                         "LOCAL_RTC_SEQUENCE");

  auto host = make("host");
  acknowledgedOne(*host);
  // Equal to what the peer acknowledged before: accepted, nothing moves.
  const Json again = host->exchange(kPlayerKey, requestFrame(1, Json::array()));
  EXPECT_EQ(again.at("messages"), Json::array({message(2, candidate(1, 100))}));
  // This frame carried no messages. The 2 counts what arrived during hostMidway, whether or not it
  // has been taken.
  EXPECT_EQ(again.at("acknowledged"), 2);
  // Acknowledging the last sent event empties the outbound queue. The player's two events are
  // still untaken, which shows that pending() looks only at local events.
  host->exchange(kPlayerKey, requestFrame(2, Json::array()));
  EXPECT_FALSE(host->pending());
}

TEST(RtcNegotiation, RepeatsAreDroppedAndTheNewMessageAppended) {
  auto host = make("host");
  hostMidway(*host);
  const Json reply =
      host->exchange(kPlayerKey, requestFrame(0, {message(1, offer()), message(2, candidate(1, 0)), message(3, candidate(1, 1))}));
  // The reply acknowledges 3, the highest message received, and repeats both host events because
  // the frame acknowledged 0.
  EXPECT_EQ(reply, answerFrame(3, {message(1, answer()), message(2, candidate(1, 100))}));
  EXPECT_EQ(host->take(), offer());
  EXPECT_EQ(host->take(), candidate(1, 0));
  EXPECT_EQ(host->take(), candidate(1, 1));
  // A fourth event here would mean that a repeated message had been queued a second time.
  EXPECT_TRUE(host->take().is_null());
}

TEST(RtcNegotiation, PushedEventsAreCheckedBeforeTheyQueue) {
  struct Case {
    const char* name;
    const char* role;
    Json event;
    std::string code;
  };
  // Each document starts from an accepted event and changes one thing, so the expected code can be
  // traced to that change. Here an SDP that passes as it stands gains one candidate line, although
  // candidates travel as events of their own.
  Json withCandidateLine = offer();
  withCandidateLine["sdp"] = sdp("offer") + "a=candidate:1 1 udp 1 192.168.1.20 5000 typ host\r\n";
  Json emptySdp = offer();
  emptySdp["sdp"] = "";
  // The digest keeps the right length of 64 characters and only its letter case is wrong.
  Json badDigest = bindingEvent(configuration("host"));
  badDigest["transcript"]["binding_digest"] = std::string(64, 'A');
  Json otherAttempt = bindingEvent(configuration("host"));
  otherAttempt["transcript"]["binding"]["attempt_id"] = std::string(32, 'f');
  Json longMid = candidate(1, 0);
  longMid["mid"] = std::string(65, 'm');
  Json mline17 = candidate(1, 0);
  mline17["mline"] = 17;
  const std::vector<Case> cases{
      {"offer from the host", "host", offer(), "LOCAL_RTC_ROLE"},
      {"answer from the player", "player", answer(), "LOCAL_RTC_ROLE"},
      {"SDP with a candidate line", "player", withCandidateLine, "LOCAL_RTC_SDP"},
      {"empty SDP", "player", emptySdp, "RTC_LOCAL_SDP"},
      {"binding from the player", "player", bindingEvent(configuration("player")), "LOCAL_RTC_EVENT"},
      {"binding digest in upper case", "host", badDigest, "LOCAL_RTC_BINDING"},
      {"binding of another attempt", "host", otherAttempt, "RTC_NATIVE_BINDING"},
      {"mid of 65 bytes", "player", longMid, "LOCAL_RTC_CANDIDATE"},
      {"mline 17", "player", mline17, "RTC_RANGE"},
      {"unknown kind", "player", Json{{"event", "bye"}}, "LOCAL_RTC_EVENT"},
      {"not an object", "player", Json::array(), "RTC_SCHEMA"},
      {"candidate with a fifth member", "player", with(candidate(1, 0), "extra", 1), "RTC_SCHEMA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectRefusedUnchanged(c.role, [](RtcNegotiation&) {}, [&](RtcNegotiation& side) { side.push(c.event); }, c.code);
  }
  // The unchanged binding is accepted, so the binding cases above fail because of their altered
  // member or the player's role.
  auto host = make("host");
  host->push(bindingEvent(configuration("host")));
  EXPECT_TRUE(host->pending());
}

// The binding's "rtc" is not the negotiation's to read, so it pads the event.
Json bindingOfSize(std::size_t size) {
  // Measures the event with an empty pad, then fills the pad. Each 'x' needs no escape and adds
  // exactly one byte, so a base of B bytes takes size - B of them. The requested size must not be
  // below the base, or the unsigned subtraction wraps to a huge length.
  Json event = bindingEvent(configuration("host"));
  event["transcript"]["binding"]["rtc"] = Json{{"pad", ""}};
  const std::size_t base = platform::writeJsonSorted(event).size();
  event["transcript"]["binding"]["rtc"]["pad"] = std::string(size - base, 'x');
  return event;
}

TEST(RtcNegotiation, BindingEventsAreAtMost16KiB) {
  auto host = make("host");
  // No expectation is needed for the accepted size: a refusal would throw and fail the test. One
  // byte more is refused.
  host->push(bindingOfSize(16'384));
  expectRefusedUnchanged("host", [](RtcNegotiation&) {}, [](RtcNegotiation& h) { h.push(bindingOfSize(16'385)); },
                         "LOCAL_RTC_LIMIT");
}

TEST(RtcNegotiation, CandidatesCountPerEpoch) {
  // Uses up epoch 1 with candidates 0 to 127. The next one in that epoch is the 129th candidate
  // and breaks the limit.
  const auto fullEpoch = [](RtcNegotiation& player) {
    for (int i = 0; i < 128; ++i) player.push(candidate(1, i));
  };
  expectRefusedUnchanged("player", fullEpoch, [](RtcNegotiation& p) { p.push(candidate(1, 128)); }, "LOCAL_RTC_LIMIT");
  // Moving from epoch 1 straight to 4 is refused, while the step from 1 to 2 below is accepted and
  // starts a new count.
  expectRefusedUnchanged("player", fullEpoch, [](RtcNegotiation& p) { p.push(candidate(4, 0)); }, "LOCAL_RTC_EPOCH");

  auto player = make("player");
  fullEpoch(*player);
  player->push(candidate(2, 0));
  player->push(offer(5));  // descriptions never move the epoch
  // Once a candidate of epoch 2 has been queued, epoch 1 cannot be used again. The refusal names
  // the epoch, although epoch 1 is also full.
  EXPECT_EQ(code_of([&] { player->push(candidate(1, 1)); }), "LOCAL_RTC_EPOCH");
  // Accepted only because the offer of epoch 5 left the candidate epoch at 2.
  player->push(candidate(2, 1));
  // The queue now holds 131 events: 128 candidates, one candidate, the offer and the last
  // candidate. A request carries the first 128.
  EXPECT_EQ(player->request().at("messages").size(), 128u);
}

TEST(RtcNegotiation, The257thQueuedEventCountsInboundEventsNotTaken) {
  // 200 events from the player wait untaken; the host pushes 56 more.
  const auto nearlyFull = [](RtcNegotiation& host) {
    // The 200 events need two frames, as a host takes at most 128 messages in one. They also need
    // two epochs, as an epoch allows 128 candidates: 1 to 128 go in epoch 1 and 129 to 200 in
    // epoch 2.
    host.exchange(kPlayerKey, requestFrame(0, candidates(1, 0, 128, 1)));
    host.exchange(kPlayerKey, requestFrame(0, candidates(2, 0, 72, 129)));
    for (int i = 0; i < 56; ++i) host.push(candidate(1 + i / 128, i));
  };
  // 200 inbound and 56 outbound events make 256, so one more is refused, whether it is pushed
  // locally or arrives in a frame as message 201.
  expectRefusedUnchanged("host", nearlyFull, [](RtcNegotiation& h) { h.push(answer()); }, "LOCAL_RTC_LIMIT");
  expectRefusedUnchanged("host", nearlyFull,
                         [](RtcNegotiation& h) { h.exchange(kPlayerKey, requestFrame(0, candidates(2, 72, 1, 201))); },
                         "LOCAL_RTC_LIMIT");

  auto host = make("host");
  nearlyFull(*host);
  // The limit counts what is queued now, not what has ever passed through. Taking one event leaves
  // 255 and makes room for the answer.
  host->take();
  host->push(answer());
}

TEST(RtcNegotiation, QueuedBytesStopAtOneMebibyte) {
  // With 4,096 bytes in one member alone, the whole event is longer than 4,096 bytes. Fewer than
  // 256 of them fit in 1,048,576 bytes, so the byte limit is reached before the limit on the
  // number of events.
  Json big = candidate(1, 0);
  big["candidate"] = std::string(4'096, 'c');
  const std::size_t size = platform::writeJsonSorted(big).size();
  auto player = make("player");
  std::size_t queued = 0;
  std::string code = "ok";
  while (code == "ok") {
    Json event = big;
    // Moves to the next epoch after every 128 events, so the limit on candidates per epoch cannot
    // end the loop early. The epoch stays a single digit, which keeps each event at the measured
    // size.
    event["negotiation_epoch"] = 1 + static_cast<int>(queued / 128);
    code = code_of([&] { player->push(event); });
    if (code == "ok") ++queued;
  }
  EXPECT_EQ(code, "LOCAL_RTC_LIMIT");
  // Integer division gives the number of whole events that fit, since the event that would cross
  // the limit is not queued.
  EXPECT_EQ(queued, 1'048'576 / size);
}

TEST(RtcNegotiation, PlayerTakesAnswersOfUpTo256Messages) {
  // 200 messages in one frame are more than the 128 a host would take from a player.
  Json messages = candidates(1, 0, 128, 1);
  for (const Json& more : candidates(2, 0, 72, 129)) messages.push_back(more);
  auto player = make("player");
  player->accept(answerFrame(0, messages));
  EXPECT_EQ(player->request().at("acknowledged"), 200);

  Json tooMany = candidates(1, 0, 128, 1);
  for (const Json& more : candidates(2, 0, 128, 129)) tooMany.push_back(more);
  // The 257th message uses epoch 3 because epoch 2 already has its 128 candidates. No epoch is
  // over its own limit, so the refusal comes from the number of messages.
  tooMany.push_back(message(257, candidate(3, 0)));
  expectRefusedUnchanged("player", [](RtcNegotiation&) {}, [&](RtcNegotiation& p) { p.accept(answerFrame(0, tooMany)); },
                         "LOCAL_RTC_LIMIT");
}

TEST(RtcNegotiation, AcceptIsThePlayersAndNamesItsAttempt) {
  // The first two cases are well-formed answer frames and are refused for the receiver's role or
  // the attempt named. The request frame fails earlier, on its set of members.
  Json otherAttempt = answerFrame(0, Json::array());
  otherAttempt["attempt_id"] = std::string(32, 'f');
  const struct {
    const char* role;
    Json frame;
    const char* code;
  } cases[] = {
      {"host", answerFrame(0, Json::array()), "LOCAL_RTC_ROLE"},
      {"player", otherAttempt, "LOCAL_RTC_ROLE"},
      {"player", requestFrame(0, Json::array()), "RTC_SCHEMA"},
  };
  for (const auto& c : cases)
    expectRefusedUnchanged(c.role, [](RtcNegotiation&) {}, [&](RtcNegotiation& side) { side.accept(c.frame); }, c.code);
}

TEST(RtcNegotiation, RequestRepeatsAtMost128UnacknowledgedEvents) {
  auto player = make("player");
  player->push(offer());
  // The offer takes number 1 and the candidates 2 to 129, one more than a request can carry.
  for (int i = 0; i < 128; ++i) player->push(candidate(1, i));
  const Json frame = player->request();
  EXPECT_EQ(frame.at("messages").size(), 128u);
  EXPECT_EQ(frame.at("messages").front(), message(1, offer()));
  // Rebuilding the frame around its own messages checks the remaining members: version,
  // acknowledgement 0 and the four identifiers.
  EXPECT_EQ(frame, requestFrame(0, frame.at("messages")));
  // Acknowledging 128 drops events 1 to 128, so the last candidate, index 127 under number 129,
  // moves to the front.
  player->accept(answerFrame(128, Json::array()));
  EXPECT_EQ(player->request().at("messages"), Json::array({message(129, candidate(1, 127))}));
}

TEST(RtcNegotiation, ConstructionNeedsRolePermissionAndAWindowOf120Seconds) {
  // With the test clock standing still, `now` is the same instant the constructor reads, and cases
  // one nanosecond apart give a fixed result.
  const platform::ScopedTestClock clock;
  const auto now = platform::monotonicNow();
  const RtcNegotiation::Permission yes = [] { return true; };
  Json viewer = configuration("host");
  viewer["role"] = "viewer";
  Json internet = configuration("host");
  internet.erase("connection_kind");
  const struct {
    const char* name;
    Json config;
    platform::Nanoseconds deadline;
    RtcNegotiation::Permission permission;
    const char* code;
  } cases[] = {
      {"120 s ahead", configuration("player"), now + 120s, yes, "ok"},
      {"1 ns ahead", configuration("host"), now + 1ns, yes, "ok"},
      {"120 s and 1 ns ahead", configuration("host"), now + 120s + 1ns, yes, "LOCAL_RTC_ATTEMPT"},
      {"now", configuration("host"), now, yes, "LOCAL_RTC_ATTEMPT"},
      {"role viewer", viewer, now + 1s, yes, "LOCAL_RTC_ATTEMPT"},
      {"no permission", configuration("host"), now + 1s, nullptr, "LOCAL_RTC_ATTEMPT"},
      {"not local", internet, now + 1s, yes, "RTC_CONNECTION_KIND"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(code_of([&] { RtcNegotiation(c.config, c.deadline, c.permission); }), c.code);
  }
}

TEST(RtcNegotiation, PermissionIsAskedBeforeEveryStepButPendingAndClose) {
  bool allowed = true;
  // The callback reads `allowed` by reference, so one negotiation can be permitted first and
  // denied later.
  auto player = make("player", [&] { return allowed; });
  player->push(offer());
  allowed = false;
  // Acknowledging 1 would empty the outbound queue if accept() went through. That pending() is
  // still true after the loop shows that the denied call had no effect.
  const std::vector<std::function<void()>> steps{
      [&] { player->request(); },
      [&] { player->push(candidate(1, 0)); },
      [&] { player->accept(answerFrame(1, Json::array())); },
      [&] { player->take(); },
      [&] { player->established(); },
  };
  for (const auto& step : steps) EXPECT_EQ(code_of(step), "LOCAL_RTC_PERMISSION");
  EXPECT_TRUE(player->pending());
  player->close();
  EXPECT_FALSE(player->pending());
}

TEST(RtcNegotiation, TheWindowEndsAtTheDeadlineUnlessEstablished) {
  platform::ScopedTestClock clock;
  const auto yes = [] { return true; };
  RtcNegotiation expiring(configuration("player"), platform::monotonicNow() + 50ms, yes);
  RtcNegotiation lasting(configuration("player"), platform::monotonicNow() + 50ms, yes);
  expiring.push(offer());
  lasting.push(offer());
  lasting.established();
  // Advances exactly to the deadline, which already counts as past it.
  clock.advance(50ms);
  EXPECT_EQ(code_of([&] { expiring.request(); }), "LOCAL_RTC_ENDED");
  EXPECT_EQ(code_of([&] { expiring.established(); }), "LOCAL_RTC_ENDED");
  // Expiry refuses further calls but keeps the queue, so the offer still counts as waiting.
  // close() is what drops it, as the last line shows.
  EXPECT_TRUE(expiring.pending());
  EXPECT_EQ(lasting.request().at("messages").size(), 1u);

  // established() lifts only the deadline; a closed negotiation refuses calls all the same.
  lasting.close();
  EXPECT_EQ(code_of([&] { lasting.take(); }), "LOCAL_RTC_ENDED");
  EXPECT_EQ(code_of([&] { lasting.push(candidate(1, 0)); }), "LOCAL_RTC_ENDED");
  EXPECT_FALSE(lasting.pending());
}

}  // namespace
}  // namespace zyl::desktop
