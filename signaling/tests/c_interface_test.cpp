/*
 * Drives the library through its C entry points, from creating a session to destroying it, with a
 * room server at the other end. A send answers 1 when the signal was taken and -1 when it was
 * refused; what becomes of the session afterwards is read from its events with next(), where an
 * empty text means that none came in time. Several tests set `inside`, which runs during an event,
 * to act on the session while its own callback is still in progress. The server's side is checked
 * through the lines that heard() returns.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

#include "signaling/tests/support/room_fixture.hpp"

namespace zyl::internet::signaling::test {
namespace {

using platform::Json;

class CInterfaceTest : public RoomFixture {};

// `document` padded with trailing spaces to exactly `size` bytes.
std::string padded(const Json& document, std::size_t size) {
  std::string text = document.dump();
  // Trailing spaces keep the JSON valid, so only the length can decide whether the text is
  // accepted. A document already longer than `size` comes back unpadded.
  if (text.size() < size) text.append(size - text.size(), ' ');
  return text;
}

TEST_F(CInterfaceTest, AnswersItsVersionAndContractRevision) {
  EXPECT_EQ(Library::get().abi(), 2u);
  EXPECT_EQ(Library::get().contract_revision(), 12u);
}

TEST_F(CInterfaceTest, CreationRefusesEveryBadDocumentWithNull) {
  const Json valid = creation(Role::host);
  // Works on a copy of the valid document, so a row differs from an accepted one in a single
  // member and its refusal can have no other cause.
  const auto with = [&](const char* key, const Json& value) {
    Json document = valid;
    document[key] = value;
    return document.dump();
  };
  Json otherRequest = valid;
  // Only the id at the top changes; the grant under "response" stays as it was, so the two no
  // longer belong together.
  otherRequest["access_request_id"] = "00000000-0000-4000-8000-000000000000";
  Json noEngine = valid;
  noEngine["response"]["native_session"].erase("transport_engine");
  struct Row {
    std::string name;
    std::string document;
    bool accepted;
    bool with_event = true;
  };
  const std::vector<Row> rows{
      {"empty", "", false},
      {"exactly 32,768 bytes", padded(valid, 32'768), true},
      {"32,769 bytes", padded(valid, 32'769), false},
      {"not JSON", "{\"role\":", false},
      {"something after the value", valid.dump() + " {}", false},
      {"no event slot", valid.dump(), false, false},
      {"role Host", with("role", "Host"), false},
      {"transport epoch 0", with("transport_epoch", 0), false},
      {"transport epoch 5.0", with("transport_epoch", 5.0), false},
      {"remaining 0 ms", with("remaining_ms", 0), false},
      {"remaining 120,001 ms", with("remaining_ms", 120'001), false},
      {"remaining 120,000 ms", with("remaining_ms", 120'000), true},
      {"no self", [&] { Json d = valid; d.erase("self"); return d.dump(); }(), false},
      {"the grant of another request", otherRequest.dump(), false},
      {"no transport engine", noEngine.dump(), false},
      {"the player's grant on the host", with("response", creation(Role::player)["response"]), false},
  };
  for (const auto& row : rows) {
    // Each row makes its own session, so a refused document cannot influence the next row.
    Session session(row.document, row.with_event);
    EXPECT_EQ(session.handle() != nullptr, row.accepted) << row.name;
  }
}

TEST_F(CInterfaceTest, SendsRefusedOnTheCallersSideLeaveTheSessionRunning) {
  startRoom();
  auto host = open(Role::host);
  auto player = open(Role::player);
  ASSERT_EQ(host->next(), "joined");
  ASSERT_EQ(player->next(), "joined");
  Json offer = candidate("x");
  offer = {{"type", "offer"},
           {"payload",
            {{"transport_version", 12}, {"transport_epoch", 5}, {"negotiation_epoch", 1}, {"type", "offer"},
             {"sdp", "v=0"}}}};
  Json answer = offer;
  answer["type"] = answer["payload"]["type"] = "answer";
  Json huge = candidate("x");
  huge["padding"] = std::string(65'537, 'p');

  // The 2 is the length of "{}"; a null session and a null text are each answered with -1.
  EXPECT_EQ(Library::get().send(nullptr, "{}", 2), -1);
  EXPECT_EQ(Library::get().send(host->handle(), nullptr, 2), -1);
  // One byte above the longest text, which is accepted further down. The added bytes are spaces,
  // so nothing but the length is wrong.
  EXPECT_EQ(host->sendText(padded(candidate("x"), 65'537)), -1);
  EXPECT_EQ(host->sendText(""), -1);
  EXPECT_EQ(host->sendText("{\"type\":"), -1);
  // The second argument is the transport epoch: 6 here, while the session runs in epoch 5.
  EXPECT_EQ(host->send(candidate("x", 6)), -1) << "another transport epoch";
  EXPECT_EQ(host->send(offer), -1) << "offers come from the player";
  EXPECT_EQ(player->send(answer), -1) << "answers come from the host";

  // The host has now had six sends refused. That this is the next thing the player hears shows
  // both that the session still works and that none of the refused signals was relayed.
  EXPECT_EQ(host->sendText(padded(candidate("at the limit"), 65'536)), 1);
  EXPECT_EQ(player->next(), "signal at the limit");
  EXPECT_EQ(player->send(offer), 1);
  EXPECT_EQ(host->next(), "signal offer");
  EXPECT_EQ(host->send(answer), 1);
  EXPECT_EQ(player->next(), "signal answer");
}

TEST_F(CInterfaceTest, ASignalBeforeTheJoinIsTakenButEndsTheSession) {
  // The server never acknowledges the join, so the session cannot get past it.
  startRoom({{"join", "silent"}});
  auto host = open(Role::host);
  // The answer says only that the signal was taken; the failure follows as an event. Once "closed"
  // has been reported, the next send is refused at once.
  EXPECT_EQ(host->send(candidate("early")), 1);
  EXPECT_EQ(host->next(), "closed SIGNALING_FAILED");
  EXPECT_EQ(host->send(candidate("late")), -1);
  EXPECT_EQ(host->next(200ms), "");
}

TEST_F(CInterfaceTest, TheSixtyFifthWaitingTaskEndsTheSession) {
  startRoom();
  auto host = open(Role::host);
  std::vector<std::int32_t> answers;
  // Sending from inside the "joined" callback keeps the tasks waiting, because the running task
  // cannot finish before the callback returns. The queue therefore fills by exact count: signals 0
  // to 63 are taken and signal 64, the sixty-fifth, is refused.
  host->inside = [&answers](Session& session, const Json& event) {
    if (event.at("event") != "joined") return;
    for (int sent = 0; sent < 65; ++sent) answers.push_back(session.send(candidate("c" + std::to_string(sent))));
  };
  ASSERT_EQ(host->next(), "joined");
  ASSERT_EQ(answers.size(), 65u);
  EXPECT_EQ(std::count(answers.begin(), answers.begin() + 64, 1), 64);
  EXPECT_EQ(answers.back(), -1);
  EXPECT_EQ(host->next(), "closed SIGNALING_QUEUE_LIMIT");
  EXPECT_EQ(host->next(200ms), "");
}

TEST_F(CInterfaceTest, ACancelledSessionSaysNothingMoreAndTakesNoSignal) {
  startRoom();
  auto host = open(Role::host);
  ASSERT_EQ(host->next(), "joined");
  Library::get().cancel(host->handle());
  EXPECT_EQ(host->send(candidate("after")), -1);
  advance(120s);  // past every deadline
  EXPECT_EQ(host->next(300ms), "") << "no closed after a cancel";
}

TEST_F(CInterfaceTest, ACancelDuringAnEventLetsTheRunningTaskMakeNoFurtherRequest) {
  startRoom();
  auto host = open(Role::host);
  // The cancel comes while the task that reported the join is still running. That task would ask
  // for the catch-up next, so the absence of a "sync" line at the server shows that it stopped.
  host->inside = [](Session& session, const Json& event) {
    if (event.at("event") == "joined") Library::get().cancel(session.handle());
  };
  EXPECT_EQ(host->next(), "joined");
  EXPECT_EQ(heard("sync ", 500ms), "") << "the catch-up request after the join is refused";
  EXPECT_EQ(host->next(100ms), "");
}

TEST_F(CInterfaceTest, DestroyInsideTheEventReturnsAndTheWorkerFreesTheSession) {
  startRoom();
  auto host = open(Role::host);
  // Waiting here for the event to end would be a deadlock, since this call is part of that event.
  // The later "disconnect" line at the server is the visible sign that the session was taken down.
  host->inside = [](Session& session, const Json& event) {
    if (event.at("event") == "joined") session.destroy();
  };
  EXPECT_EQ(host->next(), "joined");
  EXPECT_EQ(heard("disconnect "), "disconnect " + endpoint(Role::host)) << "the worker closed the connection";
}

TEST_F(CInterfaceTest, DestroyFromAnotherThreadWaitsForTheEventInProgress) {
  startRoom();
  auto host = open(Role::host);
  std::promise<void> entered;
  // Written in the callback and read by the test's thread, hence atomic.
  std::atomic<bool> returned{false};
  host->inside = [&](Session&, const Json& event) {
    // A second set_value on the promise would throw, so events other than the join leave early.
    if (event.at("event") != "joined") return;
    // Signalled before the sleep, so that destroy() is called while the callback is still running.
    // The 200 ms leave a destroy() that did not wait enough time to return first, with `returned`
    // still false.
    entered.set_value();
    std::this_thread::sleep_for(200ms);
    returned = true;
  };
  ASSERT_EQ(entered.get_future().wait_for(30s), std::future_status::ready) << "the session never joined";
  host->destroy();
  EXPECT_TRUE(returned) << "destroy waited for the callback";
  EXPECT_EQ(heard("disconnect "), "disconnect " + endpoint(Role::host));
}

}  // namespace
}  // namespace zyl::internet::signaling::test
