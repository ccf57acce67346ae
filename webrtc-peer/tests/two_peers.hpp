#pragma once
// Two real peers, a player and a host on the local connection kind, in one
// process inside a private network namespace (only loopback exists there),
// relaying their descriptions and candidates to each other through C.
#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "documents.hpp"
#include "library_api.hpp"
#include "platform/json.hpp"
#include "platform/unique_fd.hpp"
#include "tests/support/network_namespace.hpp"

namespace zyl::internet::webrtc::test {

using platform::Json;
using zyl::test::NetworkNamespace;
using namespace std::chrono_literals;

// A private network namespace for each test; skipped where none can be made.
class PeersInNetns : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!NetworkNamespace::available()) GTEST_SKIP() << "network namespaces need root and iproute2";
    where_ = std::make_unique<NetworkNamespace>();
  }

  std::unique_ptr<NetworkNamespace> where_;
};

// Runs `body` on a thread that entered the namespace; the peers it creates
// start their own threads from there and stay inside.
inline void inside(const NetworkNamespace& where, const std::function<void()>& body) {
  std::exception_ptr failure;
  std::thread([&] {
    try {
      const platform::UniqueFd handle(::open(("/run/netns/" + where.name()).c_str(), O_RDONLY | O_CLOEXEC));
      if (!handle || ::setns(handle.get(), CLONE_NEWNET) != 0) throw std::runtime_error("cannot enter namespace");
      body();
    } catch (...) {
      failure = std::current_exception();
    }
  }).join();
  if (failure) std::rethrow_exception(failure);
}

// Watches the namespace's IPv4 traffic for a DTLS application-data record
// in a UDP datagram: one only flows once ICE has connected and the DTLS
// handshake over it has finished. Made on a thread inside the namespace.
class DtlsTraffic {
 public:
  DtlsTraffic() : socket_(::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_IP))) {
    if (!socket_) throw std::runtime_error("cannot open a packet socket");
  }

  bool application_data_within(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    std::vector<unsigned char> packet(65'536);
    while (std::chrono::steady_clock::now() < end) {
      pollfd ready{socket_.get(), POLLIN, 0};
      if (::poll(&ready, 1, 100) <= 0) continue;
      const auto length = ::recv(socket_.get(), packet.data(), packet.size(), 0);
      if (length > 0 && dtls_application_data(packet.data(), static_cast<std::size_t>(length))) return true;
    }
    return false;
  }

 private:
  static bool dtls_application_data(const unsigned char* packet, std::size_t length) {
    if (length < sizeof(iphdr)) return false;
    const auto header = (packet[0] & 0x0f) * 4u;
    if (packet[9] != IPPROTO_UDP || length < header + sizeof(udphdr) + 3) return false;
    const unsigned char* payload = packet + header + sizeof(udphdr);
    return payload[0] == 23 && payload[1] == 0xfe && payload[2] == 0xfd;  // application data, DTLS 1.2
  }

  platform::UniqueFd socket_;
};

inline Json role(const char* name) {
  auto document = test::local_document();
  document["role"] = name;
  return document;
}

inline std::vector<Json> parsed(const std::vector<std::string>& texts) {
  std::vector<Json> events;
  for (const auto& text : texts) events.push_back(platform::parseJson(text));
  return events;
}

// The index of the first event named `name` from `from` on, or -1.
inline int find_event(const std::vector<Json>& events, const std::string& name, std::size_t from = 0) {
  for (std::size_t i = from; i < events.size(); ++i) {
    if (events[i].at("event") == name) return static_cast<int>(i);
  }
  return -1;
}

inline int count_events(const std::vector<std::string>& texts, const std::string& name) {
  int seen = 0;
  for (const auto& text : texts) seen += platform::parseJson(text).at("event") == name ? 1 : 0;
  return seen;
}

inline std::function<bool(const std::vector<std::string>&)> has(const std::string& name, int count = 1) {
  return [name, count](const std::vector<std::string>& texts) { return count_events(texts, name) >= count; };
}

// One peer and the application side that records its events.
struct Side {
  Host host;
  void* handle = nullptr;

  explicit Side(const char* name) : Side(role(name)) {}
  // `prepare` sets up the application side before the peer exists.
  explicit Side(const Json& document, const zyl_webrtc_video_backend& video = {},
                const zyl_webrtc_decoder_backend& decoder = {}, const std::function<void(Host&)>& prepare = {}) {
    if (prepare) prepare(host);
    handle = test::create(document, host, video, decoder);
    if (handle == nullptr) throw std::runtime_error("peer not created");
  }
  ~Side() { api().zyl_webrtc_destroy(handle); }
  Side(const Side&) = delete;
  Side& operator=(const Side&) = delete;

  std::vector<Json> events() { return parsed(host.seen()); }

  // The "closed" event once it came, else null.
  Json closed(std::chrono::milliseconds limit = 10s) {
    host.wait_until(has("closed"), limit);
    const auto all = events();
    const auto at = find_event(all, "closed");
    return at < 0 ? Json() : all[static_cast<std::size_t>(at)];
  }
};

// Hands every "description" and "candidate" event of one side to the other.
inline void relay(Side& from, Side& to) {
  from.host.forward = [target = to.handle](const std::string& text) {
    const auto event = platform::parseJson(text);
    if (event.at("event") == "description") {
      const auto type = event.at("type").get<std::string>();
      const auto sdp = event.at("sdp").get<std::string>();
      api().zyl_webrtc_description(target, type.c_str(), sdp.c_str(), event.at("negotiation_epoch").get<int>());
    } else if (event.at("event") == "candidate") {
      const auto mid = event.at("mid").get<std::string>();
      const auto candidate = event.at("candidate").get<std::string>();
      api().zyl_webrtc_candidate(target, mid.c_str(), event.at("mline").get<int>(), candidate.c_str(),
                                 event.at("negotiation_epoch").get<int>());
    }
  };
}

// A player and a host relayed to each other. Made inside the namespace.
struct Pair {
  DtlsTraffic traffic;
  Side player;
  Side host;

  explicit Pair(const Json& player_document = role("player"), const Json& host_document = role("host"))
      : player(player_document), host(host_document) {
    relay(player, host);
    relay(host, player);
  }

  // A pair whose host encodes with `encoder` and whose player decodes with
  // `decoder`; `watch` prepares the player's application side.
  Pair(const Json& player_document, const Json& host_document, const zyl_webrtc_video_backend& encoder,
       const zyl_webrtc_decoder_backend& decoder, const std::function<void(Host&)>& watch)
      : player(player_document, {}, decoder, watch), host(host_document, encoder) {
    relay(player, host);
    relay(host, player);
  }

  // Offers and waits until both sides announced their description of the
  // negotiation numbered `count`. The first one also waits until a next
  // offer is in turn: DTLS data flows once the stack has applied the answer,
  // but the player settles its negotiation in a task queued behind the one
  // that applied it, and an offer before that closes the session. Any
  // statistics report the player publishes after the data flowed comes from
  // a later task on the same thread.
  void negotiate(int count) {
    if (api().zyl_webrtc_offer(player.handle, 0) != 1) throw std::runtime_error("offer refused");
    if (!host.host.wait_until(has("description", count)) || !player.host.wait_until(has("description", count))) {
      throw std::runtime_error("negotiation did not complete");
    }
    if (count != 1) return;
    if (!traffic.application_data_within(10s)) throw std::runtime_error("ICE and DTLS never connected");
    const int reports = count_events(player.host.seen(), "stats");
    if (!player.host.wait_until(has("stats", reports + 1))) throw std::runtime_error("the player reports no statistics");
  }
};

}  // namespace zyl::internet::webrtc::test
