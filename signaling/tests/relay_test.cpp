/*
 * Runs whole sessions against a room server, first two peers that negotiate normally and then
 * single host sessions whose server misbehaves. Each fault is a set of settings for startRoom, so
 * every run has its own room and session. Results are read from two places: next() gives what a
 * session reports to its owner, and heard() gives what the server received or relayed. Deadlines
 * are reached by moving the library's clock with advance(), not by waiting for them.
 */
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "signaling/tests/support/room_fixture.hpp"

namespace zyl::internet::signaling::test {
namespace {

using platform::Json;

class RelayTest : public RoomFixture {};

Json offer() {
  return {{"type", "offer"},
          {"payload",
           {{"transport_version", 12}, {"transport_epoch", 5}, {"negotiation_epoch", 1}, {"type", "offer"},
            {"sdp", "v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\n"}}}};
}

Json answer() {
  Json signal = offer();
  // The type stands both beside the payload and inside it, and a document in which the two differ
  // is refused, so they change together.
  signal["type"] = signal["payload"]["type"] = "answer";
  return signal;
}

TEST_F(RelayTest, TwoSessionsCarryTheNegotiationBothWaysEachSignalOnce) {
  startRoom();
  auto host = open(Role::host);
  auto player = open(Role::player);
  ASSERT_NE(host->handle(), nullptr);
  ASSERT_NE(player->handle(), nullptr);
  // Both joins must be seen before the first send, because a signal sent before its session has
  // joined ends that session.
  EXPECT_EQ(host->next(), "joined");
  EXPECT_EQ(player->next(), "joined");

  ASSERT_EQ(player->send(offer()), 1);
  // Compares the whole event, so the receiver gets the type and the payload and no other member,
  // such as a message id or a sender.
  EXPECT_EQ(host->nextEvent(), (Json{{"event", "signal"}, {"type", "offer"}, {"payload", offer()["payload"]}}));
  ASSERT_EQ(host->send(answer()), 1);
  EXPECT_EQ(player->nextEvent(), (Json{{"event", "signal"}, {"type", "answer"}, {"payload", answer()["payload"]}}));
  // Both candidates are under way before either is read, so the two directions overlap.
  ASSERT_EQ(host->send(candidate("candidate:host")), 1);
  ASSERT_EQ(player->send(candidate("candidate:player")), 1);
  EXPECT_EQ(player->next(), "signal candidate:host");
  EXPECT_EQ(host->next(), "signal candidate:player");
  EXPECT_EQ(host->next(300ms), "") << "each signal is delivered once";
  EXPECT_EQ(player->next(300ms), "");

  // Every message the server relayed came back acknowledged by its receiver.
  const std::regex shape("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
  // Both maps are keyed by message id: this one holds the endpoint that ought to acknowledge, the
  // other the endpoint that did.
  std::map<std::string, std::string> receiverOf;
  std::map<std::string, std::string> ackedBy;
  // Four signals were sent: an offer, an answer and two candidates. Sends and acknowledgements of
  // different messages may interleave, so lines of any kind are read until both maps hold four
  // ids; an empty line means the server has nothing more to say and the test fails.
  while (receiverOf.size() < 4 || ackedBy.size() < 4) {
    const std::string line = heard("");
    ASSERT_FALSE(line.empty()) << receiverOf.size() << " sent, " << ackedBy.size() << " acknowledged";
    std::istringstream words(line);
    std::string verb, from, type, id;
    // A line starts with its verb and an endpoint; "send" goes on with the type and the id, "ack"
    // with the id alone. Lines with other verbs are passed over.
    words >> verb >> from;
    if (verb == "send") {
      words >> type >> id;
      EXPECT_TRUE(std::regex_match(id, shape)) << id;
      // The endpoint on a "send" line is the sender, so the other one is expected to acknowledge.
      receiverOf[id] = from == endpoint(Role::host) ? endpoint(Role::player) : endpoint(Role::host);
    } else if (verb == "ack") {
      words >> id;
      // A message seen live and again in the catch-up is acknowledged again, by its receiver.
      const auto [entry, added] = ackedBy.emplace(id, from);
      // emplace keeps the first entry for an id, so a repeated acknowledgement is compared with
      // the endpoint that gave the first.
      EXPECT_EQ(entry->second, from) << "acknowledged by both ends: " << id;
    }
  }
  // Equality also rules out an acknowledgement for an id that was never sent.
  EXPECT_EQ(ackedBy, receiverOf);
}

// What the host's session reports when the room's server misbehaves.
struct Fault {
  // The defaults let most rows stop after their events: no line to wait for, a clock that stands
  // still and a route with 60 s left.
  Fault(std::string name, Json settings, std::vector<std::string> events, std::string then_heard = "",
        std::int64_t advance_ms = 0, std::int32_t remaining_ms = 60'000)
      : name(std::move(name)),
        settings(std::move(settings)),
        events(std::move(events)),
        then_heard(std::move(then_heard)),
        advance_ms(advance_ms),
        remaining_ms(remaining_ms) {}

  std::string name;
  Json settings;
  std::vector<std::string> events;  // ending in "closed <reason>" when the session ends
  // The server's line to wait for, then the library's clock moves on.
  std::string then_heard;
  // Used only when `then_heard` is not empty; otherwise the clock is not moved.
  std::int64_t advance_ms;
  // Goes into the creation document as "remaining_ms", so it sets how far away the route's end is.
  std::int32_t remaining_ms;
};

class RoomFaultTest : public RelayTest {
 protected:
  std::string text(const Json& message) { return message.dump(); }

  // Plays one fault from a new room to the silence after the last expected event. Its assertions
  // leave only this function, so a caller with several faults has to ask for the failure itself.
  void run(const Fault& fault) {
    SCOPED_TRACE(fault.name);
    startRoom(fault.settings);
    Json document = creation(Role::host);
    document["remaining_ms"] = fault.remaining_ms;
    Session host(document.dump());
    ASSERT_NE(host.handle(), nullptr);
    if (!fault.then_heard.empty()) {
      // The server's line proves that the session has reached the step whose deadline is meant;
      // moving the clock earlier could miss it. Events reported in the meantime are kept and read
      // in order below.
      ASSERT_NE(heard(fault.then_heard), "");
      advance(std::chrono::milliseconds(fault.advance_ms));
    }
    for (const auto& expected : fault.events) ASSERT_EQ(host.next(), expected);
    EXPECT_EQ(host.next(200ms), "") << "nothing after the expected events";
  }
};

TEST_F(RoomFaultTest, TheServersMistakesEndTheSessionWithTheirReason) {
  const Json first = message("m-1", candidate("c1"));
  Json changed = message("m-1", candidate("c1 changed"));
  Json ownEcho = first;
  ownEcho["fromEndpointId"] = endpoint(Role::host);
  std::string floatSequence = first.dump();
  // The text "sequence":1 with its quotes is 12 characters long, and exactly these are replaced,
  // so the number arrives as a float of equal value.
  floatSequence.replace(floatSequence.find("\"sequence\":1"), 12, "\"sequence\":1.0");
  // An extra member whose deepest value lies at `depth`, the message at 0.
  const auto nested = [&](int depth) {
    // The member itself is at depth 1, so the loop starts there. nested(12) wraps the number in 11
    // arrays and puts it at depth 12, the deepest one taken; nested(13) puts it one level too
    // deep.
    Json deep = 1;
    for (int level = 1; level < depth; ++level) deep = Json::array({deep});
    Json message = first;
    message["trace"] = deep;
    return message.dump();
  };
  // A value whose deepest member lies `levels` below it.
  const auto deepValue = [](int levels) {
    // Here the depth is counted from the value itself. deepValue(12) as a member of an object at
    // depth 0 has its number at depth 13, one past the bound.
    Json deep = 1;
    for (int level = 0; level < levels; ++level) deep = Json::array({deep});
    return deep;
  };
  // 64 is exactly the largest list taken from the server. The expected events are built in the
  // same loop, so the order of delivery is checked along with the number.
  Json catchUp64 = Json::array();
  std::vector<std::string> delivered64{"joined"};
  for (int index = 0; index < 64; ++index) {
    catchUp64.push_back(message("s-" + std::to_string(index), candidate("s" + std::to_string(index))));
    delivered64.push_back("signal s" + std::to_string(index));
  }
  Json catchUp65 = catchUp64;
  catchUp65.push_back(message("s-64", candidate("s64")));

  // In the rows with a silent join, whichever limit is reached first names the reason: 8,000 ms
  // with 60,000 ms left gives the connect timeout, while 3,000 ms with 3,000 ms left gives the
  // route's end.
  const std::vector<Fault> faults{
      {"a join for another generation", {{"join", {{"generation", 8}}}}, {"closed SIGNALING_FAILED"}},
      {"a join acknowledged with two values", {{"join", "two-values"}}, {"closed SIGNALING_RESPONSE_INVALID"}},
      // Refused as they arrive: the library's clock stands still, so the
      // join's deadline never comes.
      {"a join acknowledged with a 100 KiB text", {{"join", {{"padding", std::string(100 * 1024, 'x')}}}},
       {"closed SIGNALING_RESPONSE_INVALID"}},
      {"a join acknowledged in a message over 256 KiB", {{"join", {{"padding", std::string(300 * 1024, 'x')}}}},
       {"closed SIGNALING_MESSAGE_INVALID"}},
      {"a join acknowledged 14 levels deep", {{"join", {{"trace", deepValue(12)}}}},
       {"closed SIGNALING_RESPONSE_INVALID"}},
      {"64 messages caught up, in order", {{"sync", catchUp64}}, delivered64},
      // A list of 65 is already past what a server value may hold.
      {"65 messages caught up", {{"sync", catchUp65}}, {"joined", "closed SIGNALING_RESPONSE_INVALID"}},
      {"one message live and caught up", {{"live", {text(first)}}, {"sync", {first}}}, {"joined", "signal c1"}},
      {"an id again with other content",
       {{"live", {text(first), text(changed)}}},
       {"joined", "signal c1", "closed SIGNALING_FAILED"}},
      {"sequence 0", {{"live", {text(message("m-1", candidate("c1"), 0))}}}, {"joined", "closed SIGNALING_FAILED"}},
      {"sequence 1.0", {{"live", {floatSequence}}}, {"joined", "closed SIGNALING_FAILED"}},
      {"an echo of our own endpoint", {{"live", {text(ownEcho)}}}, {"joined", "closed SIGNALING_FAILED"}},
      {"another epoch", {{"live", {text(message("m-1", candidate("c1", 6)))}}}, {"joined", "closed SIGNALING_FAILED"}},
      {"an offer to the host is taken", {{"live", {text(message("m-1", offer()))}}}, {"joined", "signal offer"}},
      {"an answer to the host", {{"live", {text(message("m-1", answer()))}}}, {"joined", "closed SIGNALING_FAILED"}},
      {"a value 13 levels deep", {{"live", {nested(12)}}}, {"joined", "signal c1"}},
      {"a value 14 levels deep", {{"live", {nested(13)}}}, {"joined", "closed SIGNALING_MESSAGE_INVALID"}},
      {"an acknowledgement for a closed request", {{"staleAck", true}, {"live", {text(first)}}},
       {"joined", "signal c1"}},
      {"the room closed", {{"events", {"closed"}}}, {"joined", "closed SIGNALING_ROOM_CLOSED"}},
      {"the peer disconnected", {{"events", {"peer-disconnected"}}, {"live", {text(first)}}},
       {"joined", "peer_signaling_disconnected", "signal c1"}},
      {"the connection dropped", {{"events", {"disconnect"}}}, {"joined", "closed SIGNALING_CLOSED"}},
      {"the token refused", {{"refuse", true}}, {"closed SIGNALING_AUTH_DENIED"}},
      {"no acknowledgement", {{"silent", {"ack"}}, {"live", {text(first)}}},
       {"joined", "signal c1", "closed SIGNALING_ACK_TIMEOUT"}, "ack ", 8'000},
      {"a join never acknowledged", {{"join", "silent"}}, {"closed SIGNALING_CONNECT_TIMEOUT"}, "join ", 8'000},
      {"the route's end while joined", Json::object(), {"joined", "closed PILOT_EXPIRED"}, "sync ", 60'000},
      {"a join never acknowledged before the route's end", {{"join", "silent"}}, {"closed PILOT_EXPIRED"}, "join ",
       3'000, 3'000},
  };
  for (const auto& fault : faults) {
    run(fault);
    // An assertion that fails in run() does not stop this loop; without the check the remaining
    // rows would run after the failure.
    if (HasFatalFailure()) return;
  }
}

TEST_F(RoomFaultTest, TheServersAcknowledgementsOfOneRepeatedMessage) {
  const Json first = message("m-1", candidate("c1"));
  // The host reports the signal once, yet the server must hear two acknowledgements of the same
  // id, one for the live copy and one for the copy in the catch-up.
  run({"one message live and caught up", {{"live", {first.dump()}}, {"sync", {first}}}, {"joined", "signal c1"}});
  EXPECT_EQ(heard("ack "), "ack " + endpoint(Role::host) + " m-1");
  EXPECT_EQ(heard("ack "), "ack " + endpoint(Role::host) + " m-1") << "the repeat is acknowledged too";
}

TEST_F(RoomFaultTest, AnIdForgottenAfter512OthersIsDeliveredAgain) {
  Json live = Json::array();
  std::vector<std::string> delivered{"joined"};
  // The bound is inclusive, so the ids m-0 to m-512 are 513 messages. After m-0 come 512 others,
  // which is enough for it to be forgotten.
  for (int index = 0; index <= 512; ++index) {
    live.push_back(message("m-" + std::to_string(index), candidate("c" + std::to_string(index))).dump());
    delivered.push_back("signal c" + std::to_string(index));
  }
  // The same text as the first message. While an id is remembered, such a repeat is not reported,
  // so a second "signal c0" shows that the id is gone.
  live.push_back(live.front());
  delivered.push_back("signal c0");
  run({"513 distinct ids, then the first again", {{"live", live}}, delivered});
}

}  // namespace
}  // namespace zyl::internet::signaling::test
