// Pinned TLS over two cross-connected data-channel byte streams, beside the
// same exchange with OpenSSL over a socketpair (the anchor): one 1 KiB
// control request and its 1 KiB reply, and bulk bytes one way. The channel
// wakes when its stream has bytes, so its round trip is the cost of TLS and
// of the hand-overs between threads. Where the round trip goes beyond the
// anchor's is told by three parts measured alone: the same bytes through
// the two streams without TLS (the wake of the peer's waiting thread, both
// ways), one hop to a channel's serial queue and back (every send and every
// receive is one), and reading the 1 KiB line as a control document (each
// side reads one).
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include "bench/comparison.hpp"
#include "platform/serial_queue.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "smart-client/streams/smart_control.hpp"
#include "smart-client/streams/tests/support/channel_pair.hpp"

namespace {

using zyl::platform::ByteView;
using zyl::platform::Bytes;
namespace control = zyl::smart::ZYLSmartControl;

constexpr std::size_t kBulkPerIteration = 4 << 20;
constexpr std::size_t kBulkSend = 1 << 20;

// A 1 KiB control line: a JSON object and its line feed.
std::string controlLine(char fill) {
  std::string text = "{\"a\":\"" + std::string(1024 - 9, fill) + "\"}\n";
  return text;
}

ByteView viewOf(const std::string& text) {
  return ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

std::unique_ptr<zyl::test::smart::ChannelPair> connectedChannels() {
  auto pair = std::make_unique<zyl::test::smart::ChannelPair>();
  const auto outcome = pair->handshake();
  if (!outcome.client.empty() || !outcome.server.empty()) throw std::runtime_error("handshake failed");
  return pair;
}

void SmartControlRoundTrip(benchmark::State& state) {
  auto pair = connectedChannels();
  const std::string request = controlLine('q');
  const std::string reply = controlLine('r');
  // The host: one line in, one line out, until its channel closes.
  auto host = std::async(std::launch::async, [&] {
    try {
      while (true) {
        control::line(*pair->server, static_cast<std::int64_t>(control::kLargestReply));
        pair->server->send(viewOf(reply));
      }
    } catch (const std::exception&) {
    }
  });
  for (auto _ : state) {
    pair->client->send(viewOf(request));
    benchmark::DoNotOptimize(control::line(*pair->client, static_cast<std::int64_t>(control::kLargestReply)));
  }
  pair->server->close();
  host.get();
}

void SmartBulkThroughput(benchmark::State& state) {
  auto pair = connectedChannels();
  const Bytes block(kBulkSend, 0x5a);
  for (auto _ : state) {
    auto sender = std::async(std::launch::async, [&] {
      for (std::size_t sent = 0; sent < kBulkPerIteration; sent += block.size()) pair->client->send(block);
    });
    std::size_t received = 0;
    while (received < kBulkPerIteration)
      received += pair->server->receiveAvailable(zyl::smart::ZYLSmartTLSChannel::kLargestReceive).size();
    sender.get();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBulkPerIteration));
}

// OpenSSL over a socketpair with blocking reads and writes.
struct SslFree {
  void operator()(SSL* ssl) const { SSL_free(ssl); }
  void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};

class AnchorPair {
 public:
  AnchorPair() : clientIdentity_(zyl::test::smart::testIdentity()), serverIdentity_(zyl::test::smart::testIdentity()) {
    // A write to a socket whose peer has gone fails rather than ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds_) != 0) throw std::runtime_error("socketpair failed");
    server_ = make(true, fds_[1]);
    client_ = make(false, fds_[0]);
    auto accepted = std::async(std::launch::async, [&] { return SSL_accept(server_.get()); });
    const int connected = SSL_connect(client_.get());
    const int accepted_ = accepted.get();
    if (connected != 1 || accepted_ != 1) {
      ERR_print_errors_fp(stderr);
      throw std::runtime_error("anchor handshake failed");
    }
  }
  ~AnchorPair() {
    client_.reset();
    server_.reset();
    ::close(fds_[0]);
    ::close(fds_[1]);
  }

  SSL* client() { return client_.get(); }
  SSL* server() { return server_.get(); }
  // Ends the server's reading: the client's side of the socket shuts.
  void shutClient() { ::shutdown(fds_[0], SHUT_RDWR); }

 private:
  std::unique_ptr<SSL, SslFree> make(bool server, int fd) {
    contexts_[server ? 1 : 0].reset(SSL_CTX_new(server ? TLS_server_method() : TLS_client_method()));
    std::unique_ptr<SSL, SslFree> ssl(SSL_new(contexts_[server ? 1 : 0].get()));
    (server ? serverIdentity_ : clientIdentity_).identity.presentOn(ssl.get());
    SSL_set_fd(ssl.get(), fd);
    return ssl;
  }

  zyl::test::smart::TestIdentity clientIdentity_;
  zyl::test::smart::TestIdentity serverIdentity_;
  int fds_[2] = {-1, -1};
  std::unique_ptr<SSL_CTX, SslFree> contexts_[2];
  std::unique_ptr<SSL, SslFree> server_;
  std::unique_ptr<SSL, SslFree> client_;
};

// Reads up to and including a line feed; false when the connection ended.
bool readLine(SSL* ssl, std::string& into) {
  into.clear();
  char buffer[4096];
  while (into.empty() || into.back() != '\n') {
    const int count = SSL_read(ssl, buffer, sizeof buffer);
    if (count <= 0) return false;
    into.append(buffer, static_cast<std::size_t>(count));
  }
  return true;
}

void AnchorControlRoundTrip(benchmark::State& state) {
  AnchorPair pair;
  const std::string request = controlLine('q');
  const std::string reply = controlLine('r');
  auto host = std::async(std::launch::async, [&] {
    std::string line;
    while (readLine(pair.server(), line)) SSL_write(pair.server(), reply.data(), static_cast<int>(reply.size()));
  });
  std::string line;
  for (auto _ : state) {
    SSL_write(pair.client(), request.data(), static_cast<int>(request.size()));
    readLine(pair.client(), line);
    benchmark::DoNotOptimize(line.data());
  }
  pair.shutClient();
  host.get();
}

void AnchorBulkThroughput(benchmark::State& state) {
  AnchorPair pair;
  const Bytes block(kBulkSend, 0x5a);
  std::vector<std::uint8_t> buffer(1 << 20);
  for (auto _ : state) {
    auto sender = std::async(std::launch::async, [&] {
      for (std::size_t sent = 0; sent < kBulkPerIteration; sent += block.size())
        SSL_write(pair.client(), block.data(), static_cast<int>(block.size()));
    });
    std::size_t received = 0;
    while (received < kBulkPerIteration) {
      const int count = SSL_read(pair.server(), buffer.data(), static_cast<int>(buffer.size()));
      if (count <= 0) break;
      received += static_cast<std::size_t>(count);
    }
    sender.get();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBulkPerIteration));
}

// 1 KiB each way through the two byte streams alone: the client writes, the
// host's thread wakes from its wait, reads and answers, the client's wakes.
void StreamHandOffRoundTrip(benchmark::State& state) {
  zyl::test::smart::StreamPair streams;
  const auto client = streams.stream(zyl::test::smart::StreamPair::client);
  const auto server = streams.stream(zyl::test::smart::StreamPair::server);
  const std::string request = controlLine('q');
  const std::string reply = controlLine('r');
  const auto readAll = [](zyl::smart::ZYLSmartByteStream& stream, std::size_t count) {
    std::vector<std::uint8_t> buffer(count);
    std::size_t got = 0;
    while (got < count) {
      const auto read = stream.read(std::span(buffer).subspan(got));
      if (read < 0) return false;
      if (read == 0 && !stream.waitReadable(std::chrono::seconds(1))) continue;
      got += static_cast<std::size_t>(std::max<std::int64_t>(read, 0));
    }
    return true;
  };
  std::atomic<bool> running{true};
  auto host = std::async(std::launch::async, [&] {
    while (running && readAll(*server, request.size())) server->write(viewOf(reply));
  });
  for (auto _ : state) {
    client->write(viewOf(request));
    benchmark::DoNotOptimize(readAll(*client, reply.size()));
  }
  running = false;
  client->write(viewOf(request));  // wakes the host to see it
  host.get();
}

// One send or receive's hop to the channel's queue and back.
void QueueHop(benchmark::State& state) {
  zyl::platform::SerialQueue queue("zyl.smart.mtls");
  int ran = 0;
  for (auto _ : state) queue.sync([&] { ++ran; });
  benchmark::DoNotOptimize(ran);
}

// Reading the 1 KiB line as a control document, as each side does.
void ControlLineParse(benchmark::State& state) {
  const std::string line = controlLine('q');
  const std::string_view text(line.data(), line.size() - 1);
  for (auto _ : state) benchmark::DoNotOptimize(zyl::smart::DesktopWire::object(text, control::kLargestReply));
}

BENCHMARK(SmartControlRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(AnchorControlRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(StreamHandOffRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(QueueHop)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ControlLineParse)->Unit(benchmark::kMicrosecond);
BENCHMARK(SmartBulkThroughput)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(AnchorBulkThroughput)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  const std::vector<zyl::bench::Comparison> comparisons{
      {"SmartControlRoundTrip/real_time", "AnchorControlRoundTrip/real_time"},
      {"SmartBulkThroughput/real_time", "AnchorBulkThroughput/real_time"}};
  return zyl::bench::runComparisons(argc, argv, comparisons, [](const zyl::bench::MedianReporter& reporter) {
    const double ours = reporter.median("SmartControlRoundTrip/real_time");
    const double anchor = reporter.median("AnchorControlRoundTrip/real_time");
    const double streams = reporter.median("StreamHandOffRoundTrip/real_time");
    const double hop = reporter.median("QueueHop/real_time");
    const double parse = reporter.median("ControlLineParse");
    if (ours == 0 || anchor == 0) return;
    // A round trip: two stream wakes (one each way), four queue hops (a
    // send and a receive on each side) and two line reads, around TLS.
    const double parts = streams + 4 * hop + 2 * parse;
    std::printf("\ncontrol round trip, medians in µs: ours %.1f, anchor %.1f\n", ours, anchor);
    std::printf("  the streams' hand-offs both ways %.1f, four queue hops %.1f, two line reads %.1f\n", streams,
                4 * hop, 2 * parse);
    std::printf("  left for TLS and the rest %.1f (the anchor's TLS and socket wakes: %.1f)\n", ours - parts, anchor);
  });
}
