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

#include <atomic>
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

namespace zyl::internet::webrtc {
namespace {

using platform::Json;
using test::api;
using test::Host;
using zyl::test::NetworkNamespace;
using namespace std::chrono_literals;

// Runs `body` on a thread that entered the namespace; the peers it creates
// start their own threads from there and stay inside.
void inside(const NetworkNamespace& where, const std::function<void()>& body) {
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

Json role(const char* name) {
  auto document = test::local_document();
  document["role"] = name;
  return document;
}

std::vector<Json> parsed(const std::vector<std::string>& texts) {
  std::vector<Json> events;
  for (const auto& text : texts) events.push_back(platform::parseJson(text));
  return events;
}

// The index of the first event named `name` from `from` on, or -1.
int find_event(const std::vector<Json>& events, const std::string& name, std::size_t from = 0) {
  for (std::size_t i = from; i < events.size(); ++i) {
    if (events[i].at("event") == name) return static_cast<int>(i);
  }
  return -1;
}

std::function<bool(const std::vector<std::string>&)> has(const std::string& name, int count = 1) {
  return [name, count](const std::vector<std::string>& texts) {
    int seen = 0;
    for (const auto& text : texts) seen += platform::parseJson(text).at("event") == name ? 1 : 0;
    return seen >= count;
  };
}

bool has_candidate_lines(const std::string& sdp) {
  return sdp.find("a=candidate:") != std::string::npos || sdp.find("a=end-of-candidates") != std::string::npos;
}

// The first word of each "m=" line.
std::vector<std::string> sections(const std::string& sdp) {
  std::vector<std::string> kinds;
  for (auto at = sdp.find("\nm="); at != std::string::npos; at = sdp.find("\nm=", at + 1)) {
    kinds.push_back(sdp.substr(at + 1, sdp.find(' ', at) - at - 1));
  }
  return kinds;
}

// One peer and the application side that records its events.
struct Side {
  Host host;
  void* handle = nullptr;

  explicit Side(const char* name) {
    handle = test::create(role(name), host);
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
void relay(Side& from, Side& to) {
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
  Side player{"player"};
  Side host{"host"};

  Pair() {
    relay(player, host);
    relay(host, player);
  }

  // Offers and waits until both sides announced their description of the
  // negotiation numbered `count`. The first one also waits for DTLS data,
  // which flows only once the player has applied the answer, so a next
  // offer is in turn.
  void negotiate(int count) {
    if (api().zyl_webrtc_offer(player.handle, 0) != 1) throw std::runtime_error("offer refused");
    if (!host.host.wait_until(has("description", count)) || !player.host.wait_until(has("description", count))) {
      throw std::runtime_error("negotiation did not complete");
    }
    if (count == 1 && !traffic.application_data_within(10s)) throw std::runtime_error("ICE and DTLS never connected");
  }
};

const char* const kListedCandidate = "candidate:9 1 udp 2122260223 127.0.0.1 9 typ host generation 0";
const char* const kUnlistedCandidate = "candidate:9 1 udp 2122260223 10.9.9.9 9 typ host generation 0";

class NegotiationInNetns : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!NetworkNamespace::available()) GTEST_SKIP() << "network namespaces need root and iproute2";
    where_ = std::make_unique<NetworkNamespace>();
  }

  std::unique_ptr<NetworkNamespace> where_;
};

TEST_F(NegotiationInNetns, FirstNegotiationConnectsAndNumbersEveryAnnouncement) {
  inside(*where_, [] {
    Pair pair;
    pair.negotiate(1);
    std::this_thread::sleep_for(200ms);

    for (auto* side : {&pair.player, &pair.host}) {
      const bool is_player = side == &pair.player;
      const auto events = side->events();
      const auto description = find_event(events, "description");
      ASSERT_GE(description, 0);
      const auto& announced = events[static_cast<std::size_t>(description)];
      EXPECT_EQ(announced.at("type"), is_player ? "offer" : "answer");
      EXPECT_EQ(announced.at("negotiation_epoch"), 1);
      EXPECT_EQ(announced.at("dtls_sha256").get<std::string>().size(), 64u);
      EXPECT_FALSE(has_candidate_lines(announced.at("sdp").get<std::string>()));
      EXPECT_EQ(sections(announced.at("sdp").get<std::string>()), std::vector<std::string>{"m=application"})
          << "the bootstrap channel is the only section";
      EXPECT_EQ(find_event(events, "closed"), -1) << events.back().dump();
      const auto first_candidate = find_event(events, "candidate");
      ASSERT_GT(first_candidate, description) << "candidates follow their description";
      for (std::size_t i = static_cast<std::size_t>(first_candidate); i < events.size(); ++i) {
        EXPECT_EQ(events[i].at("event"), "candidate");
        EXPECT_EQ(events[i].at("negotiation_epoch"), 1);
        EXPECT_NE(events[i].at("candidate").get<std::string>().find(" 127.0.0.1 "), std::string::npos)
            << events[i].dump();
      }
    }

    // A candidate of the next negotiation waits for its description.
    EXPECT_EQ(api().zyl_webrtc_candidate(pair.host.handle, "0", 0, kListedCandidate, 2), 1);
    pair.negotiate(2);
    std::this_thread::sleep_for(300ms);
    for (auto* side : {&pair.player, &pair.host}) {
      const auto events = side->events();
      const auto first = find_event(events, "description");
      const auto second = find_event(events, "description", static_cast<std::size_t>(first) + 1);
      ASSERT_GE(second, 0);
      EXPECT_EQ(events[static_cast<std::size_t>(second)].at("negotiation_epoch"), 2);
      EXPECT_EQ(find_event(events, "closed"), -1) << events.back().dump();
    }
  });
}

TEST_F(NegotiationInNetns, OffersOutOfTurnCloseTheSession) {
  inside(*where_, [] {
    struct Case {
      const char* name;
      const char* role;
      std::vector<int> offers;  // the restart flag of each offer, in order
    };
    const Case cases[] = {
        {"an offer on the host", "host", {0}},
        {"an ICE restart before the binding", "player", {1}},
        {"a second offer while the first is open", "player", {0, 0}},
    };
    for (const auto& row : cases) {
      Side side(row.role);
      for (const int restart : row.offers) EXPECT_EQ(api().zyl_webrtc_offer(side.handle, restart), 1) << row.name;
      const auto closed = side.closed();
      ASSERT_FALSE(closed.is_null()) << row.name;
      EXPECT_EQ(closed.at("reason"), "RTC_OPERATION_FAILED") << row.name;
      EXPECT_EQ(closed.value("operation", ""), "offer") << row.name;
    }
  });
}

// The player's real first offer, as a host would receive it.
std::string first_offer() {
  Side player("player");
  if (api().zyl_webrtc_offer(player.handle, 0) != 1 || !player.host.wait_until(has("description"))) {
    throw std::runtime_error("no offer");
  }
  const auto events = player.events();
  return events[static_cast<std::size_t>(find_event(events, "description"))].at("sdp").get<std::string>();
}

TEST_F(NegotiationInNetns, RefusedRemoteDescriptionsCloseTheSession) {
  inside(*where_, [] {
    const auto offer = first_offer();
    ASSERT_FALSE(has_candidate_lines(offer));
    struct Case {
      const char* name;
      const char* role;
      const char* type;
      std::string sdp;
      int epoch;
    };
    const Case cases[] = {
        {"video before the binding", "host", "offer", offer + "m=video 9 UDP/TLS/RTP/SAVPF 96\r\n", 1},
        {"epoch 0", "host", "offer", offer, 0},
        {"answer sent to the host", "host", "answer", offer, 1},
        {"offer on the player", "player", "offer", offer, 1},
        {"candidate line", "host", "offer",
         offer + "a=candidate:1 1 udp 2122260223 127.0.0.1 50000 typ host generation 0\r\n", 1},
        {"type Offer", "host", "Offer", offer, 1},
        {"unparsable", "host", "offer", "v=0\r\nnonsense\r\n", 1},
    };
    for (const auto& row : cases) {
      Side side(row.role);
      ASSERT_EQ(api().zyl_webrtc_description(side.handle, row.type, row.sdp.c_str(), row.epoch), 1) << row.name;
      const auto closed = side.closed();
      ASSERT_FALSE(closed.is_null()) << row.name;
      EXPECT_EQ(closed.at("reason"), "RTC_OPERATION_FAILED") << row.name;
      EXPECT_EQ(closed.value("operation", ""), "description") << row.name;
    }

    Side host("host");
    const std::string oversized = offer + std::string(131'073 - offer.size(), 'x');
    EXPECT_EQ(api().zyl_webrtc_description(host.handle, "offer", oversized.c_str(), 1), -1)
        << "longer than a local description may be";
    ASSERT_EQ(api().zyl_webrtc_description(host.handle, "offer", offer.c_str(), 1), 1);
    ASSERT_TRUE(host.host.wait_until(has("description")));
    const auto events = host.events();
    const auto& answer = events[static_cast<std::size_t>(find_event(events, "description"))];
    EXPECT_EQ(answer.at("type"), "answer");
    EXPECT_EQ(answer.at("negotiation_epoch"), 1) << "the answer takes the offer's epoch";
    EXPECT_EQ(find_event(events, "closed"), -1);
  });
}

TEST_F(NegotiationInNetns, RemoteCandidatesAreCheckedAgainstTheirEpoch) {
  inside(*where_, [] {
    struct Case {
      const char* name;
      std::function<void(Pair&)> act;
      const char* operation;  // nullptr: the session stays open
    };
    // Posting may already be refused once an earlier candidate closed the session.
    const auto send = [](Pair& pair, int mline, const char* candidate, int epoch) {
      api().zyl_webrtc_candidate(pair.host.handle, "0", mline, candidate, epoch);
    };
    const Case cases[] = {
        {"mline 17", [&](Pair& pair) { send(pair, 17, kListedCandidate, 1); }, "candidate"},
        {"mline -1", [&](Pair& pair) { send(pair, -1, kListedCandidate, 1); }, "candidate"},
        {"two epochs ahead", [&](Pair& pair) { send(pair, 0, kListedCandidate, 3); }, "candidate"},
        {"unlisted address", [&](Pair& pair) { send(pair, 0, kUnlistedCandidate, 1); }, "candidate"},
        {"not a candidate", [&](Pair& pair) { send(pair, 0, "candidate:nonsense", 1); }, "candidate"},
        {"listed address", [&](Pair& pair) { send(pair, 0, kListedCandidate, 1); }, nullptr},
        {"older epoch ignored",
         [&](Pair& pair) {
           send(pair, 0, "candidate:nonsense", 0);
           pair.negotiate(2);
         },
         nullptr},
        {"queued, then refused when its description is applied",
         [&](Pair& pair) {
           send(pair, 0, kUnlistedCandidate, 2);
           api().zyl_webrtc_offer(pair.player.handle, 0);
         },
         "set_remote_description"},
        {"65th queued",
         [&](Pair& pair) {
           for (int i = 0; i < 65; ++i) send(pair, 0, kListedCandidate, 2);
         },
         "candidate"},
    };
    for (const auto& row : cases) {
      Pair pair;
      pair.negotiate(1);
      row.act(pair);
      const auto closed = pair.host.closed(row.operation ? 10s : 500ms);
      if (row.operation == nullptr) {
        EXPECT_TRUE(closed.is_null()) << row.name << ": " << closed.dump();
        continue;
      }
      ASSERT_FALSE(closed.is_null()) << row.name;
      EXPECT_EQ(closed.at("reason"), "RTC_OPERATION_FAILED") << row.name;
      EXPECT_EQ(closed.value("operation", ""), row.operation) << row.name;
    }
  });
}

}  // namespace
}  // namespace zyl::internet::webrtc
