/*
 * Runs a TLS channel at both ends of a simulated byte channel and checks what crosses it, which
 * peers are refused and how a channel ends. After a failure or a close, the tests look at the
 * failure word, at the side's fence and stream, and at how often the stream was ended. Where a
 * call waits for something the test does next, such as reading or closing, it runs on a second
 * thread.
 */
#include "smart-client/streams/smart_tls_channel.hpp"

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/err.h>

#include "platform/clock.hpp"
#include "smart-client/streams/impl/stream_bio.hpp"
#include "smart-client/streams/tests/support/channel_pair.hpp"

namespace {

using namespace std::chrono_literals;
using zyl::platform::ByteView;
using zyl::platform::Bytes;
using zyl::platform::ScopedTestClock;
using zyl::smart::ZYLSmartTLSChannel;
using zyl::test::smart::ChannelPair;
using zyl::test::smart::ChannelSetup;
using zyl::test::smart::failureOf;
using zyl::test::smart::IdentityKind;
using zyl::test::smart::StreamPair;
using zyl::test::smart::testIdentity;
using zyl::test::smart::Wire;

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The i / 251 term keeps the bytes from repeating every 256: byte 0 is 0, and byte 256 is 1792 + 1
// cut to eight bits, which is 1. A lost block of 256 bytes therefore changes the result.
Bytes pattern(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return bytes;
}

// A pair whose handshake succeeded.
std::unique_ptr<ChannelPair> connected(Wire wire = {}) {
  auto pair = std::make_unique<ChannelPair>(ChannelSetup{.wire = wire});
  const auto outcome = pair->handshake();
  EXPECT_EQ(outcome.client, "");
  EXPECT_EQ(outcome.server, "");
  return pair;
}

TEST(SmartTLSChannel, CarriesBytesBothWaysOverAnySplitOfTheChannel) {
  const std::vector<std::pair<const char*, Wire>> wires = {
      {"whole chunks", {}},
      {"seven-byte pieces", {.split = 7}},
      {"delayed pieces", {.split = 1000, .delay = 300us}},
  };
  for (const auto& [name, wire] : wires) {
    SCOPED_TRACE(name);
    auto pair = connected(wire);
    // More than one TLS record and more than one stream's worth of unread
    // bytes: the sender waits for the reader rather than overrunning it.
    const Bytes upstream = pattern(300'000);
    // Sent from a second thread: send() waits once the reader's unread budget is full, so a single
    // thread that sends before it reads would never get on.
    auto sending = std::async(std::launch::async, [&] { pair->client->send(upstream); });
    Bytes received;
    while (received.size() < upstream.size()) {
      const Bytes piece = pair->server->receiveAvailable(ZYLSmartTLSChannel::kLargestReceive);
      received.insert(received.end(), piece.begin(), piece.end());
    }
    sending.get();
    EXPECT_EQ(received, upstream);

    pair->server->send(bytesOf("pong"));
    EXPECT_EQ(pair->client->receiveExactly(4, 6s), bytesOf("pong"));
    EXPECT_EQ(pair->client->peerFingerprint(), pair->serverIdentity.fingerprint);
    EXPECT_EQ(pair->server->peerFingerprint(), pair->clientIdentity.fingerprint);
    EXPECT_EQ(pair->client->remoteHost(), "server");
  }
}

TEST(SmartTLSChannel, EachSideRefusesAPeerThatFailsItsPin) {
  struct Case {
    const char* name;
    ChannelSetup setup;
    const char* client;  // its start's failure word
    const char* server;
  };
  const auto device = IdentityKind::device;
  // Each setup lists wire, client kind, server kind, client pin off by one, server pin off by one.
  // The first four rows make the client refuse, the last four the server; nullptr leaves the other
  // side's exact word open.
  const std::vector<Case> cases = {
      {"server fingerprint off by one digit", {{}, device, device, true, false}, "tls_peer_identity", nullptr},
      {"server key on P-384", {{}, device, IdentityKind::p384, false, false}, "tls_peer_identity", nullptr},
      {"server leaf expired", {{}, device, IdentityKind::expired, false, false}, "tls_peer_identity", nullptr},
      {"server leaf signed by another key", {{}, device, IdentityKind::foreignSigned, false, false}, "tls_peer_identity", nullptr},
      {"client fingerprint off by one digit", {{}, device, device, false, true}, nullptr, "tls_peer_identity"},
      {"client key on P-384", {{}, IdentityKind::p384, device, false, false}, nullptr, "tls_peer_identity"},
      {"client leaf expired", {{}, IdentityKind::expired, device, false, false}, nullptr, "tls_peer_identity"},
      {"client leaf signed by another key", {{}, IdentityKind::foreignSigned, device, false, false}, nullptr, "tls_peer_identity"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChannelPair pair(c.setup);
    const auto outcome = pair.handshake();
    if (c.client) {
      EXPECT_EQ(outcome.client, c.client);
      EXPECT_NE(outcome.server, "");
    }
    if (c.server) {
      EXPECT_EQ(outcome.server, c.server);
      // Under TLS 1.3 the client finishes before the server judges its
      // certificate; it learns of the refusal at its first read.
      if (outcome.client.empty()) {
        const auto read = failureOf([&] { pair.client->receiveAvailable(16); });
        EXPECT_TRUE(read == "tls_read" || read == "tls_timeout") << read;
      }
    }
    // Whoever failed closed its fence and ended its side of the channel, once.
    for (const auto side : {StreamPair::client, StreamPair::server}) {
      const bool failed = !(side == StreamPair::client ? outcome.client : outcome.server).empty();
      // A side that finished its handshake may still be open, so only a failed side is judged. Its
      // end count may be 0, since an end by the peer can close the stream first.
      if (!failed) continue;
      EXPECT_FALSE((side == StreamPair::client ? pair.clientFence : pair.serverFence)->current());
      EXPECT_FALSE(pair.streams.stream(side)->current());
      EXPECT_LE(pair.streams.ends(side), 1);
    }
  }
}

// A TLS client without any certificate, over the client side of `streams`.
class BareClient {
 public:
  explicit BareClient(StreamPair& streams)
      : context_(SSL_CTX_new(TLS_client_method())), connection_(SSL_new(context_.get())) {
    BIO* bio = zyl::smart::impl::streamBio(*streams.stream(StreamPair::client));
    // SSL_set_bio takes over the one reference to `bio`, even when it serves for both reading and
    // writing, so it is not freed here. The stream behind it is kept alive by the StreamPair,
    // which must outlive this client.
    SSL_set_bio(connection_.get(), bio, bio);
    // Accepts whatever certificate the server presents, so a refusal is the server's decision.
    SSL_set_verify(connection_.get(), SSL_VERIFY_NONE, nullptr);
    SSL_set_connect_state(connection_.get());
  }

  // Drives its handshake until it ends.
  void handshake() {
    // WANT_READ and WANT_WRITE only mean that the stream cannot go on yet, so the step is tried
    // again after 1 ms. The 10,000 turns bound the wait at ten seconds or a little more.
    for (int i = 0; i < 10'000; ++i) {
      const int result = SSL_do_handshake(connection_.get());
      if (result == 1) return;
      const int error = SSL_get_error(connection_.get(), result);
      // The error queue belongs to the thread and SSL_get_error looks at it, so an entry left
      // behind could turn the next WANT_READ into a fatal error. It is cleared only after the
      // result has been read.
      ERR_clear_error();
      if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) return;
      std::this_thread::sleep_for(1ms);
    }
  }

 private:
  zyl::smart::impl::UniqueSslCtx context_;
  zyl::smart::impl::UniqueSsl connection_;
};

TEST(SmartTLSChannel, TheServerAlwaysRequiresAClientCertificate) {
  StreamPair streams;
  const auto serverIdentity = testIdentity();
  // The pin of 64 'a's is well formed, so the constructor takes it. With no certificate to compare
  // it to, the failure is tls_handshake and not tls_peer_identity.
  ZYLSmartTLSChannel server(streams.stream(StreamPair::server), serverIdentity.identity, std::string(64, 'a'), true,
                            "client", zyl::smart::ZYLSmartFence::make());
  auto serving = std::async(std::launch::async, [&] { return failureOf([&] { server.start(); }); });
  BareClient client(streams);
  // Under TLS 1.3 the bare client may believe it finished.
  client.handshake();
  EXPECT_EQ(serving.get(), "tls_handshake");
  EXPECT_FALSE(streams.stream(StreamPair::server)->current());
}

TEST(SmartTLSChannel, ReceiveArgumentsOutOfRangeLeaveTheChannelUsable) {
  auto pair = connected();
  auto& client = *pair->client;
  const Bytes sent = bytesOf("still here");
  pair->server->send(sent);
  struct Case {
    const char* name;
    std::function<void()> call;
  };
  // A refused argument, unlike a timeout, leaves the channel open. Times must lie above 0 and at
  // most 10 s: 10'001ms is refused here and 10s accepted below. A count of 0 is refused by
  // receiveAvailable but gives an empty result from receiveExactly.
  const std::vector<Case> cases = {
      {"receiveAvailable of 0", [&] { client.receiveAvailable(0); }},
      {"receive over the largest", [&] { client.receive(ZYLSmartTLSChannel::kLargestReceive + 1, zyl::platform::monotonicNow() + 1s); }},
      {"receiveExactly over the largest", [&] { client.receiveExactly(ZYLSmartTLSChannel::kLargestReceive + 1, 1s); }},
      {"receiveExactly of a negative count", [&] { client.receiveExactly(-1, 1s); }},
      {"receiveExactly with no time", [&] { client.receiveExactly(4, 0s); }},
      {"receiveExactly with a negative time", [&] { client.receiveExactly(4, -1s); }},
      {"receiveExactly just over 10 s", [&] { client.receiveExactly(4, 10'001ms); }},
  };
  for (const auto& c : cases) EXPECT_EQ(failureOf(c.call), "tls_read_limit") << c.name;
  // Nothing was read and nothing was closed.
  EXPECT_TRUE(client.receiveExactly(0, 1s).empty());
  EXPECT_TRUE(pair->clientFence->current());
  EXPECT_EQ(client.receiveExactly(static_cast<std::int64_t>(sent.size()), 10s), sent);
}

TEST(SmartTLSChannel, AShortExactReceiveTimesOutAndEndsTheChannelOnce) {
  auto pair = connected();
  pair->server->send(pattern(20));
  ScopedTestClock clock;
  // 20 of the 24 bytes are there. The receive fails rather than return the part it has, and the
  // failure closes the channel for good.
  EXPECT_EQ(failureOf([&] { pair->client->receiveExactly(24, 1s); }), "tls_timeout");
  EXPECT_FALSE(pair->clientFence->current());
  EXPECT_FALSE(pair->streams.stream(StreamPair::client)->current());
  EXPECT_EQ(pair->streams.ends(StreamPair::client), 1);
  // The peer saw its channel close.
  EXPECT_FALSE(pair->streams.stream(StreamPair::server)->current());
}

TEST(SmartTLSChannel, AClosedChannelRefusesEveryStepButEmptySends) {
  struct Case {
    const char* name;
    std::function<void(ChannelPair&)> close;
  };
  const std::vector<Case> closings = {
      {"closed", [](ChannelPair& p) { p.client->close(); }},
      {"fence closed", [](ChannelPair& p) { p.clientFence->close(); }},
      {"peer ended the channel", [](ChannelPair& p) { p.server->close(); }},
  };
  for (const auto& c : closings) {
    SCOPED_TRACE(c.name);
    auto pair = connected();
    c.close(*pair);
    auto& client = *pair->client;
    // An empty send has nothing to write and succeeds whatever state the channel is in.
    EXPECT_EQ(failureOf([&] { client.send({}); }), "ok");
    EXPECT_EQ(failureOf([&] { client.send(bytesOf("x")); }), "tls_timeout");
    EXPECT_EQ(failureOf([&] { client.receiveAvailable(1); }), "tls_timeout");
    EXPECT_EQ(failureOf([&] { client.start(); }), "tls_timeout");
    EXPECT_LE(pair->streams.ends(StreamPair::client), 1);
  }
}

TEST(SmartTLSChannel, StartOnAClosedFenceFailsWithoutTouchingTheChannel) {
  ChannelPair pair;
  pair.clientFence->close();
  // No server is started, so start() has to look at the fence before it waits for a peer.
  EXPECT_EQ(failureOf([&] { pair.client->start(); }), "tls_timeout");
  // Nothing was written: the server's stream never got a record.
  EXPECT_EQ(pair.streams.sent(StreamPair::client), 0);
}

TEST(SmartTLSChannel, CloseFromAnotherThreadEndsAReceiveThatWouldWaitAnHour) {
  auto pair = connected();
  auto receiving = std::async(std::launch::async, [&] {
    return failureOf([&] { pair->client->receive(16, zyl::platform::monotonicNow() + 1h); });
  });
  // Gives the receive time to begin waiting. If it is late, it meets a closed channel, which is
  // tls_timeout too, so the result does not hang on the length of this pause.
  std::this_thread::sleep_for(20ms);
  pair->client->close();
  // Between two polls the closed channel is "tls_timeout"; inside a TLS
  // read the stream's end fails that read.
  const auto read = receiving.get();
  EXPECT_TRUE(read == "tls_timeout" || read == "tls_read") << read;
  EXPECT_EQ(pair->streams.ends(StreamPair::client), 1);
}

TEST(SmartTLSChannel, CloseFromInsideTheChannelsQueueReturns) {
  // The session's end handler runs on the failing channel's queue and closes
  // that channel and another of the session; neither close waits for a queue.
  auto failing = connected();
  auto other = connected();
  // The hook runs from within the stream's end callback, so closing `failing` here re-enters a
  // channel that is already ending. The counts of 1 below show that this adds no second end.
  failing->streams.onEnd(StreamPair::client, [&] {
    failing->client->close();
    other->client->close();
  });
  // Keeps `other` busy for up to an hour, so a close() that waited for that channel's queue would
  // hold up the handler just as long.
  auto receiving = std::async(std::launch::async, [&] {
    return failureOf([&] { other->client->receive(16, zyl::platform::monotonicNow() + 1h); });
  });
  EXPECT_EQ(failureOf([&] { failing->client->receive(8, zyl::platform::monotonicNow() + 50ms); }), "tls_timeout");
  const auto read = receiving.get();
  EXPECT_TRUE(read == "tls_timeout" || read == "tls_read") << read;
  EXPECT_EQ(failing->streams.ends(StreamPair::client), 1);
  EXPECT_EQ(other->streams.ends(StreamPair::client), 1);
}

TEST(SmartTLSChannel, OperationsFromTheChannelsOwnQueueAreRefused) {
  auto pair = connected();
  std::string fromInside;
  // A failing receive ends the stream on the channel's queue; a blocking
  // call made there would wait for itself.
  pair->streams.onEnd(StreamPair::client, [&] { fromInside = failureOf([&] { pair->client->receiveAvailable(1); }); });
  EXPECT_EQ(failureOf([&] { pair->client->receive(1, zyl::platform::monotonicNow() + 20ms); }), "tls_timeout");
  // failureOf gives "other" for an exception that is no ZYLSmartError, so this refusal cannot be
  // mistaken for a timeout. Reading the variable here relies on the hook having run by the time
  // the outer receive throws.
  EXPECT_EQ(fromInside, "other");
}

}  // namespace
