// Data channels of the WebRTC peer: "callback" writes of 64 KiB from the
// host to the player (MB/s), and input packets of 200 bytes at 1,000/s from
// the player's zyl_webrtc_input to the host's input_packet (p50, p99 µs).
// Anchor beside each: the same transfer over two stack peer connections
// wired directly, without the library. Both pairs talk over 127.0.0.1: run
// it inside `unshare -rn` (a namespace with only loopback).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "api/create_peerconnection_factory.h"
#include "api/jsep.h"
#include "api/peer_connection_interface.h"
#include "api/rtc_event_log/rtc_event_log_factory.h"
#include "api/set_local_description_observer_interface.h"
#include "api/set_remote_description_observer_interface.h"
#include "api/task_queue/default_task_queue_factory.h"
#include "api/transport/field_trial_based_config.h"
#include "rtc_base/thread.h"
#include "webrtc-peer/tests/documents.hpp"
#include "webrtc-peer/tests/peer_probe.hpp"

namespace zyl::internet::webrtc {
namespace {

using platform::Json;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The throughput loops advance by this step, and kTransfer is an exact multiple of it: 16,777,216
// / 65,536 = 256 pieces. A remainder would send more than the target and leak bytes into the next
// iteration's count.
constexpr std::size_t kPiece = 65'536;
// Room for four pieces. Only the anchor's writer checks it; the library's writer goes by the
// result of write().
constexpr std::uint64_t kSendThreshold = 262'144;
constexpr std::size_t kTransfer = 16u << 20;
constexpr int kPackets = 1'000;
// Must stay at 16 or more, since the send time fills bytes 8 to 15.
constexpr std::size_t kPacketSize = 200;
// Both writers wait this long when the channel is full, so neither spins
// against the stack's threads.
constexpr auto kBackOff = std::chrono::microseconds(50);
const std::string kCallback(32, 'b');
const std::string kInput(32, 'd');

// Polls about once a millisecond on the calling thread, so a condition on state that other threads
// change needs an atomic or a lock. The condition is tested before the deadline, and a timed wait
// can run about a millisecond past the real finish.
void wait_for(const std::function<bool()>& done, std::chrono::seconds limit = 20s) {
  const auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > end) throw std::runtime_error("timed out");
    std::this_thread::sleep_for(1ms);
  }
}

// Steady time, comparable between sender and receiver because both ends live in this process.
std::int64_t now_ns() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

// Latencies of one run, in microseconds.
struct Latencies {
  // Guards samples: packets are noted from receive callbacks while the benchmark thread clears,
  // polls and reports.
  std::mutex mutex;
  std::vector<double> samples;

  // The buffer must hold at least 16 bytes. A packet stamped 250,000 ns ago is stored as 250.0.
  void note(const void* bytes) {
    std::int64_t sent = 0;
    // Copied out rather than read through a cast pointer, as the payload need not be aligned for a
    // 64-bit integer.
    std::memcpy(&sent, static_cast<const char*>(bytes) + 8, sizeof sent);
    std::lock_guard lock(mutex);
    samples.push_back(static_cast<double>(now_ns() - sent) / 1'000.0);
  }
  // Sorts in place and leaves the counters unset when nothing arrived. With 1,000 samples p50 is
  // index 500 and p99 index 990; the integer division keeps both indexes below the size.
  void report(benchmark::State& state) {
    std::lock_guard lock(mutex);
    std::sort(samples.begin(), samples.end());
    if (samples.empty()) return;
    state.counters["p50_us"] = samples[samples.size() / 2];
    state.counters["p99_us"] = samples[samples.size() * 99 / 100];
    state.counters["received"] = static_cast<double>(samples.size());
  }
};

// The stamp goes in while the packet is built, so the latency includes handing it to the sender's
// API. The layout has to match Latencies::note.
std::string input_packet() {
  std::string packet(kPacketSize, '\0');
  packet[4] = 3;  // an "input" packet toward the host
  const auto sent = now_ns();
  std::memcpy(packet.data() + 8, &sent, sizeof sent);
  return packet;
}

// Sends 1,000 packets at 1,000/s through `send`; waits for the stragglers.
void paced_packets(const std::function<void(const std::string&)>& send, Latencies& latencies) {
  auto next = Clock::now();
  for (int i = 0; i < kPackets; ++i) {
    std::this_thread::sleep_until(next);
    send(input_packet());
    // Deadlines step from the previous deadline, not from the end of the send. After a 3 ms stall
    // the next sleeps return at once until the schedule is caught up, which keeps the average
    // rate.
    next += 1ms;
  }
  // This wait is part of the caller's iteration time: 999 ms of pacing plus 100 ms makes about 1.1
  // s. Packets arriving later can miss the report.
  std::this_thread::sleep_for(100ms);
  (void)latencies;
}

// ---- The library: a player and a host peer, relayed in-process.

struct LibraryPair {
  // Both applications precede the probes built on them, so they are constructed first and
  // destroyed last.
  Application player_application;
  Application host_application;
  std::unique_ptr<PeerProbe> player;
  std::unique_ptr<PeerProbe> host;
  std::atomic<std::uint64_t> received{0};
  Latencies latencies;

  static Json document(const char* role) {
    auto made = test::local_document();
    made["role"] = role;
    made["remaining_ms"] = 120'000;
    return made;
  }

  // Forwards descriptions and candidates one way, so the pair needs two calls, one per direction.
  // Other events are ignored here, and the negotiation epoch travels along unchanged.
  static void relay(Application& from, PeerProbe& to) {
    from.on_event = [peer = to.peer_](const Json& event) {
      if (event.at("event") == "description") {
        // The strings are copied into the posted closure, because the event is only a reference
        // belonging to the callback.
        peer->post(
            "description",
            [type = event.at("type").get<std::string>(), sdp = event.at("sdp").get<std::string>(),
             epoch = event.at("negotiation_epoch").get<int>()](Peer& peer) { peer.description(type, sdp, epoch); },
            0);
      } else if (event.at("event") == "candidate") {
        peer->post(
            "candidate",
            [mid = event.at("mid").get<std::string>(), mline = event.at("mline").get<int>(),
             text = event.at("candidate").get<std::string>(),
             epoch = event.at("negotiation_epoch").get<int>()](Peer& peer) { peer.candidate(mid, mline, text, epoch); },
            0);
      }
    };
  }

  static std::size_t count(Application& application, const char* name) {
    std::size_t seen = 0;
    for (const auto& event : application.seen()) seen += event.at("event") == name ? 1 : 0;
    return seen;
  }

  // Callbacks and both relays are in place before the offer is posted, as events may follow at
  // once. After that each step waits for the one before: descriptions, binding, channels, then a
  // first input packet.
  LibraryPair() {
    player = std::make_unique<PeerProbe>(document("player"), player_application);
    host = std::make_unique<PeerProbe>(document("host"), host_application);
    relay(player_application, *host);
    relay(host_application, *player);
    player_application.on_stream = [this](std::uint32_t length) { received += length; };
    host_application.on_input_packet = [this](const void* bytes, std::uint32_t) { latencies.note(bytes); };
    player->peer_->post("offer", [](Peer& peer) { peer.offer(false); }, 0);
    // One description from each side: the player's offer and the host's answer.
    wait_for([&] { return count(player_application, "description") == 1 && count(host_application, "description") == 1; });
    // The binding is the application's; here both sides are simply granted.
    player->bind_with_input();
    host->bind_with_input();
    host->peer_->post("open_channel", [](Peer& peer) { peer.open("callback", kCallback); }, 0);
    player->peer_->post("open_channel", [](Peer& peer) { peer.open("input", kInput); }, 0);
    // The player reports both channels, the host only "callback"; readiness of "input" on the host
    // is probed next.
    wait_for([&] { return count(player_application, "stream_open") == 2 && count(host_application, "stream_open") == 1; });
    // The host announces "input" silently; its first packet shows it is ready.
    wait_for([&] {
      // Repeated on every poll until one gets through. The samples these probes leave are dropped
      // when the latency benchmark clears the list.
      player->input(input_packet());
      std::this_thread::sleep_for(10ms);
      std::lock_guard lock(latencies.mutex);
      return !latencies.samples.empty();
    });
    if (player->closed() || host->closed()) throw std::runtime_error("a peer closed");
  }
};

// Built on first use and shared by both library benchmarks, so connecting stays outside the timed
// loops. If the constructor throws, the next call tries again.
LibraryPair& library() {
  static LibraryPair pair;
  return pair;
}

void BM_LibraryCallbackThroughput(benchmark::State& state) {
  auto& pair = library();
  const std::string piece(kPiece, 'x');
  for (auto _ : state) {
    const auto start = Clock::now();
    // The counter is never reset, so the goal is relative: starting at 16,777,216, the iteration
    // ends at 33,554,432. It is read before the first write so no byte is missed, and the previous
    // iteration has already waited for its own bytes.
    const auto target = pair.received + kTransfer;
    // A piece counts as sent only once write() returns 1; until then the same piece is retried
    // after a back-off.
    for (std::size_t sent = 0; sent < kTransfer; sent += kPiece) {
      while (pair.host->write(kCallback, piece) != 1) std::this_thread::sleep_for(kBackOff);
    }
    wait_for([&] { return pair.received >= target; });
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTransfer));
}

void BM_LibraryInputLatency(benchmark::State& state) {
  auto& pair = library();
  for (auto _ : state) {
    {
      std::lock_guard lock(pair.latencies.mutex);
      // Cleared in each iteration, so the report after the loop covers the last one only.
      pair.latencies.samples.clear();
    }
    const auto start = Clock::now();
    paced_packets([&](const std::string& packet) { pair.player->input(packet); }, pair.latencies);
    // The manual time mostly reflects the pacing; the result to read is in the latency counters.
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  pair.latencies.report(state);
}

// ---- The anchor: two stack peer connections wired directly.

class LocalSet : public ::webrtc::SetLocalDescriptionObserverInterface {
 public:
  explicit LocalSet(std::function<void()> done) : done_(std::move(done)) {}
  void OnSetLocalDescriptionComplete(::webrtc::RTCError error) override {
    if (!error.ok()) throw std::runtime_error(error.message());
    // Runs once the description is applied, so the continuation can read it back from the
    // connection.
    done_();
  }

 private:
  std::function<void()> done_;
};

// The counterpart for the remote side; its continuation is where queued candidates can first be
// added.
class RemoteSet : public ::webrtc::SetRemoteDescriptionObserverInterface {
 public:
  explicit RemoteSet(std::function<void()> done) : done_(std::move(done)) {}
  void OnSetRemoteDescriptionComplete(::webrtc::RTCError error) override {
    if (!error.ok()) throw std::runtime_error(error.message());
    done_();
  }

 private:
  std::function<void()> done_;
};

// The message is a reference lent for the call, so the function given here must copy what it wants
// to keep.
class Receiver : public ::webrtc::DataChannelObserver {
 public:
  explicit Receiver(std::function<void(const ::webrtc::DataBuffer&)> take) : take_(std::move(take)) {}
  void OnStateChange() override {}
  void OnMessage(const ::webrtc::DataBuffer& buffer) override { take_(buffer); }

 private:
  std::function<void(const ::webrtc::DataBuffer&)> take_;
};

// One side of the anchor: its own threads and factory, as a second process
// would have.
class AnchorPeer : public ::webrtc::PeerConnectionObserver {
 public:
  AnchorPeer() {
    network->Start();
    signaling->Start();
    ::webrtc::PeerConnectionFactoryDependencies dependencies;
    // The factory gets raw pointers: the threads stay owned by this object and must outlive it.
    // The signaling thread doubles as the worker.
    dependencies.network_thread = network.get();
    dependencies.worker_thread = signaling.get();
    dependencies.signaling_thread = signaling.get();
    dependencies.task_queue_factory = ::webrtc::CreateDefaultTaskQueueFactory();
    // Needs the task queue factory set just above, and must come before the dependencies are moved
    // away.
    dependencies.event_log_factory =
        std::make_unique<::webrtc::RtcEventLogFactory>(dependencies.task_queue_factory.get());
    dependencies.trials = std::make_unique<::webrtc::FieldTrialBasedConfig>();
    factory = ::webrtc::CreateModularPeerConnectionFactory(std::move(dependencies));
    ::webrtc::PeerConnectionFactoryInterface::Options options;
    // The stack ignores loopback adapters by default; an empty mask lets it gather candidates on
    // 127.0.0.1.
    options.network_ignore_mask = 0;
    factory->SetOptions(options);
    ::webrtc::PeerConnectionInterface::RTCConfiguration configuration;
    configuration.sdp_semantics = ::webrtc::SdpSemantics::kUnifiedPlan;
    configuration.bundle_policy = ::webrtc::PeerConnectionInterface::kBundlePolicyMaxBundle;
    // Leaves UDP candidates only.
    configuration.tcp_candidate_policy = ::webrtc::PeerConnectionInterface::kTcpCandidatePolicyDisabled;
    // The connection keeps this object as its observer, and a gathered candidate dereferences
    // `other`, so that must be set before negotiation starts.
    auto made = factory->CreatePeerConnectionOrError(configuration, ::webrtc::PeerConnectionDependencies(this));
    if (!made.ok()) throw std::runtime_error("no peer connection");
    connection = made.MoveValue();
  }

  ~AnchorPeer() override {
    // Released on the signaling thread while both threads still run. Channels go first because
    // they point to the receivers as observers, and the factory goes last.
    signaling->BlockingCall([this] {
      remote_channels.clear();
      connection->Close();
      connection = nullptr;
      factory = nullptr;
    });
  }

  void OnSignalingChange(::webrtc::PeerConnectionInterface::SignalingState) override {}
  void OnIceGatheringChange(::webrtc::PeerConnectionInterface::IceGatheringState) override {}
  void OnDataChannel(rtc::scoped_refptr<::webrtc::DataChannelInterface> channel) override {
    // Any label but "bulk" gets the input receiver. Both receivers must therefore exist before the
    // remote side's channels arrive.
    channel->RegisterObserver(channel->label() == "bulk" ? bulk_receiver.get() : input_receiver.get());
    // Holding the reference keeps the channel alive after this callback.
    remote_channels.push_back(channel);
  }
  void OnIceCandidate(const ::webrtc::IceCandidateInterface* candidate) override {
    std::string text;
    candidate->ToString(&text);
    {
      std::lock_guard lock(mutex);
      // The candidate is only lent for the callback, so its parts are stored as text.
      pending.push_back({candidate->sdp_mid(), candidate->sdp_mline_index(), text});
    }
    other->signaling->PostTask([peer = other] { peer->take_candidates(); });
  }
  // On this side's signaling thread, once its remote description is set.
  void take_candidates() {
    // Leaves early candidates queued at the other side. Nothing is lost, because this is called
    // again as soon as the remote description is set.
    if (!connection->remote_description()) return;
    std::vector<Candidate> taken;
    {
      std::lock_guard lock(other->mutex);
      // The swap keeps the lock short and lets the candidates be added without holding it.
      taken.swap(other->pending);
    }
    for (const auto& each : taken) {
      ::webrtc::SdpParseError error;
      std::unique_ptr<::webrtc::IceCandidateInterface> parsed(
          ::webrtc::CreateIceCandidate(each.mid, each.mline, each.text, &error));
      if (parsed) connection->AddIceCandidate(parsed.get());
    }
  }

  struct Candidate {
    std::string mid;
    int mline;
    std::string text;
  };
  // Network traffic needs a thread with a socket server; the signaling thread only runs tasks.
  std::unique_ptr<rtc::Thread> network = rtc::Thread::CreateWithSocketServer();
  std::unique_ptr<rtc::Thread> signaling = rtc::Thread::Create();
  rtc::scoped_refptr<::webrtc::PeerConnectionFactoryInterface> factory;
  rtc::scoped_refptr<::webrtc::PeerConnectionInterface> connection;
  AnchorPeer* other = nullptr;
  // Guards pending, which the other peer empties from its own signaling thread.
  std::mutex mutex;
  std::vector<Candidate> pending;  // this side's, until the other takes them
  std::unique_ptr<Receiver> bulk_receiver;
  std::unique_ptr<Receiver> input_receiver;
  std::vector<rtc::scoped_refptr<::webrtc::DataChannelInterface>> remote_channels;  // signaling thread
};

struct AnchorPair {
  AnchorPeer sender;
  AnchorPeer receiver;
  rtc::scoped_refptr<::webrtc::DataChannelInterface> bulk;
  rtc::scoped_refptr<::webrtc::DataChannelInterface> input;
  std::atomic<std::uint64_t> received{0};
  Latencies latencies;

  AnchorPair() {
    receiver.bulk_receiver =
        std::make_unique<Receiver>([this](const ::webrtc::DataBuffer& buffer) { received += buffer.size(); });
    receiver.input_receiver =
        std::make_unique<Receiver>([this](const ::webrtc::DataBuffer& buffer) { latencies.note(buffer.data.cdata()); });
    sender.other = &receiver;
    receiver.other = &sender;
    ::webrtc::DataChannelInit ordered;
    // Created before the offer, so that the offer describes a data transport. The default settings
    // are ordered and reliable.
    bulk = sender.connection->CreateDataChannelOrError("bulk", &ordered).MoveValue();
    ::webrtc::DataChannelInit unordered;
    // Unordered and without retransmission: a lost packet delays no later one, but the "received"
    // counter can then fall below 1,000.
    unordered.ordered = false;
    unordered.maxRetransmits = 0;
    input = sender.connection->CreateDataChannelOrError("input", &unordered).MoveValue();
    sender.signaling->PostTask([this] { offer(); });
    wait_for([&] {
      return bulk->state() == ::webrtc::DataChannelInterface::kOpen &&
             input->state() == ::webrtc::DataChannelInterface::kOpen;
    });
  }

  ~AnchorPair() {
    // Runs before the peers are destroyed, so the channel references go while the signaling thread
    // is still there.
    sender.signaling->BlockingCall([this] {
      bulk = nullptr;
      input = nullptr;
    });
  }

  // Offer and answer hop between the two signaling threads, as a relay would.
  void offer() {
    // Called without a description, this makes the offer itself; the text is read back only once
    // it is set.
    sender.connection->SetLocalDescription(rtc::make_ref_counted<LocalSet>([this] {
      std::string sdp;
      sender.connection->local_description()->ToString(&sdp);
      receiver.signaling->PostTask([this, sdp] { answer(sdp); });
    }));
  }
  void answer(const std::string& offer) {
    receiver.connection->SetRemoteDescription(
        ::webrtc::CreateSessionDescription(::webrtc::SdpType::kOffer, offer),
        rtc::make_ref_counted<RemoteSet>([this] {
          // Candidates that came before the offer was applied are still queued and are added now.
          receiver.take_candidates();
          // With a remote offer in place, the same call without a description produces the answer.
          receiver.connection->SetLocalDescription(rtc::make_ref_counted<LocalSet>([this] {
            std::string sdp;
            receiver.connection->local_description()->ToString(&sdp);
            sender.signaling->PostTask([this, sdp] {
              sender.connection->SetRemoteDescription(
                  ::webrtc::CreateSessionDescription(::webrtc::SdpType::kAnswer, sdp),
                  rtc::make_ref_counted<RemoteSet>([this] { sender.take_candidates(); }));
            });
          }));
        }));
  }
};

AnchorPair& anchor() {
  static AnchorPair pair;
  return pair;
}

void BM_AnchorThroughput(benchmark::State& state) {
  auto& pair = anchor();
  // Built once; each message shares this copy-on-write buffer instead of copying 64 KiB.
  const rtc::CopyOnWriteBuffer piece(std::string(kPiece, 'x').data(), kPiece);
  for (auto _ : state) {
    const auto start = Clock::now();
    const auto target = pair.received + kTransfer;
    // With 196,608 bytes buffered one more piece just fits, reaching 262,144; beyond that the
    // writer sleeps until the stack drains.
    for (std::size_t sent = 0; sent < kTransfer; sent += kPiece) {
      while (pair.bulk->buffered_amount() + kPiece > kSendThreshold) std::this_thread::sleep_for(kBackOff);
      pair.bulk->Send(::webrtc::DataBuffer(piece, true));
    }
    wait_for([&] { return pair.received >= target; });
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTransfer));
}

void BM_AnchorInputLatency(benchmark::State& state) {
  auto& pair = anchor();
  for (auto _ : state) {
    {
      std::lock_guard lock(pair.latencies.mutex);
      pair.latencies.samples.clear();
    }
    const auto start = Clock::now();
    paced_packets(
        [&](const std::string& packet) {
          // Each packet needs its own buffer because each carries its own stamp.
          pair.input->Send(::webrtc::DataBuffer(rtc::CopyOnWriteBuffer(packet.data(), packet.size()), true));
        },
        pair.latencies);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  pair.latencies.report(state);
}

// Manual time makes the reported time the one set in the loop. Four iterations move 64 MiB.
BENCHMARK(BM_LibraryCallbackThroughput)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnchorThroughput)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);
// Two iterations of about 1.1 s, of which the second supplies the percentiles.
BENCHMARK(BM_LibraryInputLatency)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnchorInputLatency)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zyl::internet::webrtc
