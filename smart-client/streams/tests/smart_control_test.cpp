/*
 * Checks how a control line is read and how one request is exchanged for one reply, over a
 * simulated TLS channel pair. The line tests handshake first and let the server side send raw
 * text. The request tests leave the handshake to control::request, so a host that answers runs on
 * a second thread and starts the server side itself. Two tests give impl::readLine a scripted
 * receiver instead, which fixes piece sizes and time exactly.
 */
#include "smart-client/streams/smart_control.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "smart-client/streams/impl/line_reader.hpp"
#include "smart-client/streams/tests/support/channel_pair.hpp"

namespace {

using namespace std::chrono_literals;
using zyl::platform::Bytes;
using zyl::platform::Json;
using zyl::platform::parseJson;
using zyl::platform::ScopedTestClock;
using zyl::smart::ZYLSmartTLSChannel;
namespace control = zyl::smart::ZYLSmartControl;
using zyl::test::smart::ChannelPair;
using zyl::test::smart::ChannelSetup;
using zyl::test::smart::StreamPair;
using zyl::test::smart::Wire;

// How `action` ends: "ok", a ZYLSmartError's code, a DesktopWire failure's
// word or "json_error".
std::string outcome(const std::function<void()>& action) {
  try {
    action();
  } catch (const zyl::smart::ZYLSmartError& error) {
    return error.code();
  } catch (const zyl::smart::DesktopWire::Failure& failure) {
    return failure.what();
  } catch (const zyl::platform::JsonError&) {
    return "json_error";
  }
  return "ok";
}

void sendText(ZYLSmartTLSChannel& channel, std::string_view text) {
  channel.send(zyl::platform::ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::unique_ptr<ChannelPair> connected(Wire wire = {}) {
  auto pair = std::make_unique<ChannelPair>(ChannelSetup{.wire = wire});
  const auto handshake = pair->handshake();
  EXPECT_EQ(handshake.client, "");
  EXPECT_EQ(handshake.server, "");
  return pair;
}

// {"a":"xxx…"} written with exactly `size` bytes.
Json documentOfSize(std::size_t size) { return Json{{"a", std::string(size - 8, 'x')}}; }

TEST(SmartControlLine, AMaximumOutOfRangeIsRefusedBeforeReading) {
  auto pair = connected();
  sendText(*pair->server, "{}\n");
  // 0, -1 and kLargestLine + 1 are refused. The "{}" line sent beforehand is read by the last
  // check, so a refusal that had consumed bytes or closed the channel would show there.
  for (const std::int64_t maximum : {std::int64_t{0}, std::int64_t{-1}, control::kLargestLine + 1})
    EXPECT_EQ(outcome([&] { control::line(*pair->client, maximum); }), "control_limit") << maximum;
  EXPECT_EQ(control::line(*pair->client, control::kLargestLine), Json::object());
}

TEST(SmartControlLine, ReadsOneLineWithinItsMaximum) {
  struct Case {
    const char* name;
    std::int64_t maximum;
    std::vector<std::string> records;  // each sent as its own TLS record
    const char* expected;
  };
  // Exactly 10 and 11 bytes: braces, the three-byte key and the colon take 6, the quoted digits 4
  // or 5.
  const std::string ten = R"({"a":"12"})";
  const std::string eleven = R"({"a":"123"})";
  const std::string big = documentOfSize(10'000).dump();
  // The maximum leaves out the line feed: ten bytes plus "\n" fit a maximum of 10, while an
  // eleventh byte that is no line feed is refused without waiting for the line to end. Bytes
  // behind the first line feed are a framing error, even a complete second line. An array or an
  // empty line gives invalid_request, but a bare number gives json_error like broken text.
  const std::vector<Case> cases = {
      {"exactly the maximum and a line feed", 10, {ten + "\n"}, "ok"},
      {"one byte over the maximum, no line feed", 10, {eleven}, "control_limit"},
      {"one byte over the maximum, with a line feed", 10, {eleven + "\n"}, "control_limit"},
      {"a byte after the line feed", 10, {"{}\nX"}, "control_framing"},
      {"a second line behind the first", 100, {"{}\n{}\n"}, "control_framing"},
      {"carriage return and line feed", 10, {"{}\r\n"}, "ok"},
      {"a line over several reads and records", 16'384, {big.substr(0, 3000), big.substr(3000) + "\n"}, "ok"},
      {"a line feed alone", 10, {"\n"}, "invalid_request"},
      {"an array", 10, {"[1]\n"}, "invalid_request"},
      {"not JSON", 10, {"nope\n"}, "json_error"},
      {"a bare number", 10, {"12\n"}, "json_error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new pair for each case keeps leftover bytes and closed channels from reaching the next
    // one. With 5-byte pieces, every TLS record has to be reassembled.
    auto pair = connected({.split = 5});
    for (const auto& record : c.records) sendText(*pair->server, record);
    Json read;
    EXPECT_EQ(outcome([&] { read = control::line(*pair->client, c.maximum); }), c.expected);
    if (std::string(c.expected) == "ok") {
      // With two records the whole text is `big`, which has no line feed, so find() gives npos and
      // substr keeps all of it. In the carriage return case the "\r" stays in the text and is
      // parsed as JSON whitespace.
      const std::string& first = c.records.size() == 1 ? c.records.front() : big;
      EXPECT_EQ(read, parseJson(first.substr(0, first.find('\n'))));
    }
  }
}

TEST(SmartControlLine, ASilentPeerFailsTheReadAfterSixSeconds) {
  auto pair = connected();
  ScopedTestClock clock;
  const auto start = clock.now();
  EXPECT_EQ(outcome([&] { control::line(*pair->client, 100); }), "tls_timeout");
  // The read's own deadline ended it, not the whole line's.
  EXPECT_LT(clock.now() - start, control::kLineDeadline);
  EXPECT_FALSE(pair->clientFence->current());
}

TEST(SmartControlLine, ATricklingLineStillUnfinishedAfterTenSecondsIsRefused) {
  ScopedTestClock clock;
  int reads = 0;
  // Every piece comes 2 s after its read began: each read is in time, the
  // line as a whole is not.
  const zyl::smart::impl::Receive trickle = [&](std::int64_t, zyl::platform::Nanoseconds deadline) {
    // Each read gets the full kReadDeadline from its own start, even the one begun at 8 s. The
    // maximum of 65,536 is far above the few bytes delivered, so only time can end this line.
    EXPECT_EQ(deadline - clock.now(), control::kReadDeadline);
    ++reads;
    clock.advance(2s);
    return Bytes{'x'};
  };
  EXPECT_EQ(outcome([&] { zyl::smart::impl::readLine(trickle, 65'536); }), "control_limit");
  // Reads began at 0, 2, 4, 6 and 8 s; at 10 s no read is due any more.
  EXPECT_EQ(reads, 5);
}

TEST(SmartControlLine, EachReadAsksForAtMostOneBytePastTheMaximum) {
  std::vector<std::int64_t> asked;
  const zyl::smart::impl::Receive pieces = [&](std::int64_t want, zyl::platform::Nanoseconds) {
    asked.push_back(want);
    return Bytes(static_cast<std::size_t>(std::min<std::int64_t>(want, 3000)), 'x');
  };
  EXPECT_EQ(outcome([&] { zyl::smart::impl::readLine(pieces, 5000); }), "control_limit");
  // The first ask is capped by kLargestRead and yields 3000 bytes; 5000 + 1 - 3000 leaves 2001.
  // The extra byte is room for the line feed of a full line; here it is another 'x', so the line
  // is too long.
  EXPECT_EQ(asked, (std::vector<std::int64_t>{control::kLargestRead, 2001}));
}

// The host's side of one request: the request line as it arrived, then the
// reply sent. The request text is "" when reading failed.
std::future<std::string> answer(ChannelPair& pair, std::string reply) {
  // The task holds `pair` by reference. Callers declare the pair before the future, and the
  // destructor of a std::async future waits for its task, so the pair outlives it.
  return std::async(std::launch::async, [&pair, reply] {
    std::string request;
    try {
      pair.server->start();
      // A piece may end anywhere, so pieces are joined until the last byte is a line feed. The
      // empty() test keeps back() from being called on an empty string.
      while (request.empty() || request.back() != '\n') {
        const Bytes piece = pair.server->receiveAvailable(4096);
        request.append(piece.begin(), piece.end());
      }
      sendText(*pair.server, reply);
    } catch (const zyl::smart::ZYLSmartError&) {
      // A failed start or send ends here as well, so a request already read is dropped for "".
      return std::string();
    }
    return request;
  });
}

TEST(SmartControlRequest, ARequestGetsItsReplyAndLeavesTheChannelClosed) {
  ChannelPair pair({.wire = {.split = 9}});
  auto host = answer(pair, "{\"status\":\"accepted\",\"lease\":{\"b\":1}}\r\n");
  const Json reply = control::request(Json{{"z", 1}, {"a", Json::array({true, "é"})}}, *pair.client);
  EXPECT_EQ(reply, (Json{{"status", "accepted"}, {"lease", {{"b", 1}}}}));
  // Sorted keys, unescaped UTF-8, one line feed.
  EXPECT_EQ(host.get(), "{\"a\":[true,\"é\"],\"z\":1}\n");
  EXPECT_FALSE(pair.clientFence->current());
  EXPECT_FALSE(pair.streams.stream(StreamPair::client)->current());
  EXPECT_EQ(pair.streams.ends(StreamPair::client), 1);
  // A channel carries one request.
  EXPECT_EQ(outcome([&] { control::request(Json::object(), *pair.client); }), "tls_timeout");
  EXPECT_EQ(pair.streams.ends(StreamPair::client), 1);
}

TEST(SmartControlRequest, ARequestOverItsLimitIsNotSentAndClosesTheChannel) {
  for (const std::size_t size : {control::kLargestRequest, control::kLargestRequest + 1}) {
    SCOPED_TRACE(size);
    ChannelPair pair;
    const Json document = documentOfSize(size);
    // Guards the boundary itself: if the encoding were a byte longer or shorter, the two sizes
    // would no longer sit on either side of the limit.
    ASSERT_EQ(zyl::smart::DesktopWire::encode(document, zyl::smart::DesktopWire::rtcLimit).size(), size);
    auto host = std::async(std::launch::async, [&] {
      return outcome([&] {
        pair.server->start();
        control::line(*pair.server, static_cast<std::int64_t>(control::kLargestRequest));
        sendText(*pair.server, "{}\n");
      });
    });
    const auto result = outcome([&] { control::request(document, *pair.client); });
    // In the oversized case it is the client's closing that ends the host's blocked line(), so
    // this get() returns.
    const auto hostResult = host.get();
    EXPECT_FALSE(pair.streams.stream(StreamPair::client)->current());
    if (size == control::kLargestRequest) {
      EXPECT_EQ(result, "ok");
      EXPECT_EQ(hostResult, "ok");
    } else {
      EXPECT_EQ(result, "invalid_request");
      EXPECT_NE(hostResult, "ok");
      // The handshake went out, the request did not.
      EXPECT_LT(pair.streams.sent(StreamPair::client), static_cast<std::int64_t>(control::kLargestRequest));
    }
  }
}

TEST(SmartControlRequest, AFailedHandshakeClosesTheChannelToo) {
  ChannelSetup setup;
  setup.clientPinOffByOne = true;
  ChannelPair pair(setup);
  auto host = answer(pair, "{}\n");
  EXPECT_EQ(outcome([&] { control::request(Json::object(), *pair.client); }), "tls_peer_identity");
  EXPECT_EQ(host.get(), "");
  EXPECT_FALSE(pair.clientFence->current());
  EXPECT_FALSE(pair.streams.stream(StreamPair::client)->current());
}

TEST(SmartControlRequest, JSONBytesInAndOut) {
  {
    ChannelPair pair;
    auto host = answer(pair, "{\"z\":[1],\"a\":null}\n");
    EXPECT_EQ(control::requestJSON(R"({ "command" : "ping" })", *pair.client), R"({"a":null,"z":[1]})");
    EXPECT_EQ(host.get(), "{\"command\":\"ping\"}\n");
  }
  {
    // A reply within the line's limit that grows past it when written again.
    std::string numbers;
    // 15,000 numbers of 3 bytes with 14,999 commas are 59,999 bytes, 60,007 with the text around
    // them. Written without an exponent, 1e9 needs at least ten digits, so the list grows to
    // 164,999 bytes or more.
    for (int i = 0; i < 15'000; ++i) numbers += i == 0 ? "1e9" : ",1e9";
    ChannelPair pair;
    auto host = answer(pair, "{\"n\":[" + numbers + "]}\n");
    EXPECT_EQ(outcome([&] { control::requestJSON("{}", *pair.client); }), "invalid_request");
    EXPECT_NE(host.get(), "");
  }
  for (const std::string& bad : {std::string("[]"), documentOfSize(control::kLargestRequest + 1).dump(), std::string("{")}) {
    ChannelPair pair;
    // No host is running, so an array, an object one byte too long and broken JSON all have to be
    // refused before the handshake starts. Even its first byte would show in sent().
    EXPECT_NE(outcome([&] { control::requestJSON(bad, *pair.client); }), "ok");
    EXPECT_EQ(pair.streams.sent(StreamPair::client), 0);
  }
}

}  // namespace
