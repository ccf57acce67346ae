// The extension channel against a scripted host: framing, the owner epoch,
// the reply checks row by row, the limits and the deadline.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.hpp"
#include "platform/main_queue.hpp"
#include "platform/main_task.hpp"
#include "stream-host/desktop-input/tests/input_fixture.hpp"
#include "stream-player/extensions/extension_channel.hpp"
#include "stream-player/extensions/tests/support/outcome.hpp"
#include "stream-player/extensions/tests/support/scripted_byte_connection.hpp"

namespace zyl::player {
namespace {

using namespace std::chrono_literals;
using host::input_test::frame;
using host::input_test::rawHeader;
using host::input_test::textFrame;
using platform::Json;
using test::outcomeOf;
using test::ScriptedByteConnection;
namespace Frame = host::ExtensionWire;

const std::string kHostKey(64, 'a');
const std::string kSource = "gen-1";

struct Sent {
  Frame::Header header;
  Json object;
};

Sent decodeSent(const platform::Bytes& bytes) {
  const auto header = Frame::Header::decode(platform::ByteView(bytes.data(), Frame::Header::kSize));
  const std::string payload(bytes.begin() + Frame::Header::kSize, bytes.end());
  EXPECT_EQ(payload.size(), header.size);
  return {header, Frame::object(payload)};
}

Json ok(Json extra = Json::object()) {
  extra["status"] = "ok";
  return extra;
}

class ExtensionChannelScripted : public ::testing::Test {
 protected:
  ExtensionChannelScripted() {
    target.computer.address = "127.0.0.1";
    target.fingerprint = kHostKey;
    target.localID = "player-1";
    target.internetAuthority = [valid = valid] {
      if (!*valid) throw core::ZYLSecurityError::staleAuthorization();
    };
  }

  std::shared_ptr<ExtensionChannel> bound() {
    connection->script(frame(2, 1, ok({{"sourceGeneration", kSource}})));
    return ExtensionChannel::over(connection, target, names);
  }
  Sent lastSent() const { return decodeSent(connection->sent().back()); }

  std::shared_ptr<ScriptedByteConnection> connection = std::make_shared<ScriptedByteConnection>(kHostKey);
  std::shared_ptr<std::atomic<bool>> valid = std::make_shared<std::atomic<bool>>(true);
  DesktopTarget target;
  ExtensionChannel::Names names{std::string(32, 'b'), std::string(32, 'c'), kSource};
};

TEST_F(ExtensionChannelScripted, BindsWithTheFirstFrameAndNumbersEveryFrameAfterIt) {
  const auto channel = bound();
  const auto binding = decodeSent(connection->sent().front());
  EXPECT_EQ(binding.header, (Frame::Header{1, binding.header.size, 0, 1}));
  EXPECT_EQ(binding.object, (Json{{"product", "ZYLStreamDesktop"},
                                  {"capabilityVersion", 2},
                                  {"receiverId", "player-1"},
                                  {"sessionId", names.session},
                                  {"authorizationGeneration", names.authorization},
                                  {"channel", "control"},
                                  {"producer", "user"}}));

  connection->script(frame(2, 2, ok({{"ready", true}})));
  EXPECT_EQ(channel->requestBlocking(Json{{"op", "state"}}, 1).json["ready"], true);
  EXPECT_EQ(lastSent().header, (Frame::Header{1, lastSent().header.size, 0, 2}));
  EXPECT_EQ(lastSent().object, (Json{{"op", "state"}}));  // a control request goes unchanged
}

TEST_F(ExtensionChannelScripted, ABindingMeetingAnotherHostOrSourceFailsAndCloses) {
  struct Case {
    const char* name;
    std::string fingerprint;
    std::string replyGeneration;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"another host key", std::string(64, 'd'), kSource, "unavailable"},
      {"another source", kHostKey, "gen-2", "unavailable"},
      {"a source with a control character", kHostKey, "gen\n1", "invalid"},
      {"an empty source", kHostKey, "", "invalid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto scripted = std::make_shared<ScriptedByteConnection>(c.fingerprint);
    scripted->script(frame(2, 1, ok({{"sourceGeneration", c.replyGeneration}})));
    EXPECT_EQ(outcomeOf([&] { ExtensionChannel::over(scripted, target, names); }), c.expected);
    EXPECT_TRUE(scripted->closed());
  }
}

// Each bad reply to a control request: the error, the channel closed, and
// the next request failing on it.
TEST_F(ExtensionChannelScripted, AnUnacceptableReplyKillsTheChannel) {
  struct Case {
    const char* name;
    platform::Bytes reply;
    std::string expected;
  };
  const auto payload = platform::writeJsonSorted(ok());
  const std::vector<Case> cases{
      {"an earlier sequence", frame(2, 1, ok()), "invalid"},
      {"a later sequence", frame(2, 3, ok()), "invalid"},
      {"the input reply kind", frame(4, 2, ok()), "invalid"},
      {"the request's own kind", frame(1, 2, ok()), "invalid"},
      {"kind 8", rawHeader(8, 0, 2), "invalid"},
      {"flags 1", [&] {
         auto bytes = rawHeader(2, static_cast<std::uint32_t>(payload.size()), 2, 1);
         bytes.insert(bytes.end(), payload.begin(), payload.end());
         return bytes;
       }(),
       "invalid"},
      {"version 3", [] {
         auto bytes = rawHeader(2, 2, 2);
         bytes[5] = 3;
         return bytes;
       }(),
       "unsupported"},
      {"an empty payload", rawHeader(2, 0, 2), "invalid"},
      {"an oversized size field", rawHeader(2, 65'537, 2), "invalid"},
      {"an array", textFrame(2, 2, "[1]"), "invalid"},
      {"status done", frame(2, 2, Json{{"status", "done"}}), "invalid"},
      {"no status", frame(2, 2, Json{{"ready", true}}), "invalid"},
      {"a numeric status", frame(2, 2, Json{{"status", 1}}), "invalid"},
      {"status unknown", frame(2, 2, Json{{"status", "unknown"}}), "unknown"},
      {"a non-canonical epoch", frame(2, 2, ok({{"ownerEpoch", "0012"}})), "invalid"},
      {"a numeric epoch", frame(2, 2, ok({{"ownerEpoch", 12}})), "invalid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    connection = std::make_shared<ScriptedByteConnection>(kHostKey);
    const auto channel = bound();
    connection->script(c.reply);
    EXPECT_EQ(outcomeOf([&] { channel->requestBlocking(Json{{"op", "state"}}, 1); }), c.expected);
    EXPECT_TRUE(connection->closed());
    connection->script(frame(2, 3, ok()));
    EXPECT_EQ(outcomeOf([&] { channel->requestBlocking(Json{{"op", "state"}}, 1); }), "transport");
  }
}

TEST_F(ExtensionChannelScripted, EveryAcceptedStatusIsASuccess) {
  const auto channel = bound();
  std::uint64_t number = 1;
  for (const char* status : {"ok", "pending", "accepted", "completed", "applied"}) {
    connection->script(frame(2, ++number, Json{{"status", status}}));
    EXPECT_EQ(outcomeOf([&] { channel->requestBlocking(Json{{"op", "state"}}, 1); }), "ok") << status;
  }
  EXPECT_FALSE(connection->closed());
}

TEST_F(ExtensionChannelScripted, ARejectionKeepsTheChannel) {
  struct Case {
    Json reply;
    std::string expected;
  };
  const std::vector<Case> cases{
      {Json{{"status", "rejected"}}, "rejected failed"},
      {Json{{"status", "rejected"}, {"code", 5}}, "rejected failed"},
      {Json{{"status", "rejected"}, {"code", "not_owner"}}, "rejected not_owner"},
      // A rejection's epoch is not taken.
      {Json{{"status", "rejected"}, {"ownerEpoch", "0012"}}, "rejected failed"},
  };
  const auto channel = bound();
  std::uint64_t number = 1;
  for (const auto& c : cases) {
    connection->script(frame(2, ++number, c.reply));
    EXPECT_EQ(outcomeOf([&] { channel->requestBlocking(Json{{"op", "capture"}}, 1); }), c.expected);
    // Rejected input is not unknown input: the host said what it did.
    connection->script(frame(4, ++number, c.reply));
    EXPECT_EQ(outcomeOf([&] { channel->requestBlocking(Json{{"op", "input"}}, 3); }), c.expected);
  }
  EXPECT_FALSE(connection->closed());
  EXPECT_EQ(channel->ownerEpoch(), 1u);
  connection->script(frame(2, ++number, ok()));
  EXPECT_EQ(outcomeOf([&] { channel->requestBlocking(Json{{"op", "state"}}, 1); }), "ok");
}

TEST_F(ExtensionChannelScripted, InputCarriesTheLatestEpochAndTheChannelsSource) {
  const auto channel = bound();
  connection->script(frame(4, 2, Json{{"status", "applied"}}));
  channel->requestBlocking(Json{{"op", "input"}, {"sourceGeneration", "stale"}}, 3);
  EXPECT_EQ(lastSent().header.kind, 3);
  EXPECT_EQ(lastSent().object, (Json{{"op", "input"}, {"ownerEpoch", "1"}, {"sourceGeneration", kSource}}));

  connection->script(frame(2, 3, Json{{"status", "completed"}, {"ownerEpoch", "7"}}));
  channel->requestBlocking(Json{{"op", "capture"}}, 1);
  EXPECT_EQ(channel->ownerEpoch(), 7u);
  connection->script(frame(4, 4, Json{{"status", "applied"}}));
  channel->requestBlocking(Json{{"op", "input"}}, 3);
  EXPECT_EQ(lastSent().object["ownerEpoch"], "7");

  // A request's own epoch stays, even one that is not canonical.
  connection->script(frame(4, 5, Json{{"status", "applied"}}));
  channel->requestBlocking(Json{{"op", "input"}, {"ownerEpoch", "3"}}, 3);
  EXPECT_EQ(lastSent().object["ownerEpoch"], "3");
}

TEST_F(ExtensionChannelScripted, AFailedInputExchangeReportsItsEpochAndNumber) {
  struct Case {
    const char* name;
    Json request;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"the channel's epoch", Json{{"op", "input"}}, "unknownInput 1 2"},
      {"the request's epoch", Json{{"op", "input"}, {"ownerEpoch", "9"}}, "unknownInput 9 2"},
      {"an unreadable epoch", Json{{"op", "input"}, {"ownerEpoch", "09"}}, "unknownInput 0 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    connection = std::make_shared<ScriptedByteConnection>(kHostKey);
    const auto channel = bound();
    connection->script(frame(4, 1, Json{{"status", "applied"}}));  // an earlier number
    EXPECT_EQ(outcomeOf([&] { channel->requestBlocking(c.request, 3); }), c.expected);
    EXPECT_TRUE(connection->closed());
  }
}

TEST_F(ExtensionChannelScripted, AnInvalidTargetStopsAnExchangeBeforeOrAfterTheHost) {
  const auto channel = bound();
  *valid = false;
  EXPECT_EQ(outcomeOf([&] { channel->requestBlocking(Json{{"op", "state"}}, 1); }), "stale");
  EXPECT_EQ(connection->sent().size(), 1u);  // nothing sent, nothing closed
  EXPECT_FALSE(connection->closed());

  *valid = true;
  connection->onSend([valid = valid] { *valid = false; });
  connection->script(frame(4, 2, Json{{"status", "applied"}}));
  EXPECT_EQ(outcomeOf([&] { channel->requestBlocking(Json{{"op", "input"}}, 3); }), "unknownInput 1 2");
  EXPECT_TRUE(connection->closed());
}

TEST_F(ExtensionChannelScripted, AnOversizedPayloadIsRefusedBeforeItTakesANumber) {
  const auto channel = bound();
  // {"op":"x","pad":"..."}: 19 bytes around the padding.
  const auto padded = [](std::size_t size) { return Json{{"op", "x"}, {"pad", std::string(size - 19, 'p')}}; };
  EXPECT_EQ(outcomeOf([&] { channel->requestBlocking(padded(65'537), 1); }), "invalid");
  EXPECT_EQ(connection->sent().size(), 1u);
  EXPECT_FALSE(connection->closed());

  connection->script(frame(2, 2, ok()));
  channel->requestBlocking(padded(65'536), 1);
  EXPECT_EQ(lastSent().header.size, 65'536u);
  EXPECT_EQ(lastSent().header.sequence, 2u);
}

TEST_F(ExtensionChannelScripted, ASixtyFifthOutstandingRequestClosesTheChannel) {
  const auto channel = bound();
  std::vector<std::future<std::string>> outcomes;
  for (std::size_t i = 0; i < ExtensionChannel::kOutstanding; ++i) {
    auto answer = std::make_shared<std::promise<std::string>>();
    outcomes.push_back(answer->get_future());
    channel->enqueue(Json{{"op", "state"}}, 1, [answer](ExtensionChannel::Outcome outcome) {
      answer->set_value(outcomeOf([&] {
        if (outcome.error) std::rethrow_exception(outcome.error);
      }));
    });
  }
  connection->waitForSends(2);  // the first waits for a reply that never comes
  EXPECT_EQ(channel->pending(), ExtensionChannel::kOutstanding);
  EXPECT_EQ(outcomeOf([&] { channel->requestBlocking(Json{{"op", "state"}}, 1); }), "unavailable");
  EXPECT_TRUE(connection->closed());
  for (auto& outcome : outcomes) EXPECT_EQ(outcome.get(), "transport");
  EXPECT_EQ(channel->pending(), 0u);
}

TEST_F(ExtensionChannelScripted, ASilentHostLosesTheExchangeAtTheDeadline) {
  platform::ScopedTestClock clock;
  const auto channel = bound();
  auto silent = std::async(std::launch::async, [&] {
    return outcomeOf([&] { channel->requestBlocking(Json{{"op", "state"}}, 1); });
  });
  connection->waitForSends(2);
  clock.advance(5s);
  EXPECT_EQ(silent.wait_for(50ms), std::future_status::timeout);
  clock.advance(1s);
  EXPECT_EQ(silent.get(), "transport");  // the watchdog closed the connection
  EXPECT_TRUE(connection->closed());
}

TEST_F(ExtensionChannelScripted, ADeadlinePassedBeforeTheReadFailsWithoutReading) {
  platform::ScopedTestClock clock;
  const auto channel = bound();
  connection->onSend([&clock] { clock.advance(ExtensionChannel::kExchangeTime); });
  connection->script(frame(2, 2, ok()));
  EXPECT_EQ(outcomeOf([&] { channel->requestBlocking(Json{{"op", "state"}}, 1); }), "timeout");
  EXPECT_TRUE(connection->closed());
}

TEST_F(ExtensionChannelScripted, ASilentHostLosesTheExchangeInRealTimeSlow) {
  const auto channel = bound();
  EXPECT_EQ(outcomeOf([&] { channel->requestBlocking(Json{{"op", "state"}}, 1); }), "transport");
  EXPECT_TRUE(connection->closed());
}

platform::MainTask<> stateInto(std::shared_ptr<ExtensionChannel> channel, std::string& answer) {
  // g++ 12 cannot keep an initializer list inside a co_await expression.
  Json state{{"op", "state"}};
  const auto reply = co_await channel->request(std::move(state), 1);
  answer = reply.json.dump();
}

TEST_F(ExtensionChannelScripted, AnswersAMainTaskOnTheMainQueue) {
  platform::TestMainQueue queue;
  const auto channel = bound();
  connection->script(frame(2, 2, ok({{"ready", true}})));
  std::string answer;
  const auto task = stateInto(channel, answer);
  while (!task.done()) {
    queue.runPending();
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(answer, R"({"ready":true,"status":"ok"})");
}

}  // namespace
}  // namespace zyl::player
