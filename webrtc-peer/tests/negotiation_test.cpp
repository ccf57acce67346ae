// Offers, answers and candidates between two real peers.
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "two_peers.hpp"

namespace zyl::internet::webrtc {
namespace {

using platform::Json;
using test::api;
using test::find_event;
using test::has;
using test::inside;
using test::Pair;
using test::Side;
using zyl::test::NetworkNamespace;
using namespace std::chrono_literals;

// Drives real peers through the exported API inside a network namespace and judges them by the
// events each side reports. A Side is one peer and a Pair is a player and a host that negotiate
// under a numbered epoch. A return of 1 from an API call means only that the work was accepted; a
// later refusal arrives as a "closed" event whose reason and operation the tests compare. Each
// table row builds fresh peers, because a refusal ends the session.
bool has_candidate_lines(const std::string& sdp) {
  return sdp.find("a=candidate:") != std::string::npos || sdp.find("a=end-of-candidates") != std::string::npos;
}

// The first word of each "m=" line.
std::vector<std::string> sections(const std::string& sdp) {
  // Searching for the newline before "m=" keeps a match inside another line out. With the newline
  // at 10 in "\nm=video 9", the space is at 18, so 18 - 10 - 1 = 7 characters give "m=video".
  std::vector<std::string> kinds;
  for (auto at = sdp.find("\nm="); at != std::string::npos; at = sdp.find("\nm=", at + 1)) {
    kinds.push_back(sdp.substr(at + 1, sdp.find(' ', at) - at - 1));
  }
  return kinds;
}

// The two candidates differ only in their address, so a different outcome between them comes from
// the address check and not from parsing.
const char* const kListedCandidate = "candidate:9 1 udp 2122260223 127.0.0.1 9 typ host generation 0";
const char* const kUnlistedCandidate = "candidate:9 1 udp 2122260223 10.9.9.9 9 typ host generation 0";

using NegotiationInNetns = test::PeersInNetns;

TEST_F(NegotiationInNetns, FirstNegotiationConnectsAndNumbersEveryAnnouncement) {
  inside(*where_, [] {
    Pair pair;
    pair.negotiate(1);
    // The pause lets late candidates, or a late close, land in the event list before it is copied
    // below.
    std::this_thread::sleep_for(200ms);

    for (auto* side : {&pair.player, &pair.host}) {
      const bool is_player = side == &pair.player;
      const auto events = side->events();
      const auto description = find_event(events, "description");
      // find_event gives -1 when nothing matches, so this must hold before the result is cast to
      // an unsigned index.
      ASSERT_GE(description, 0);
      const auto& announced = events[static_cast<std::size_t>(description)];
      EXPECT_EQ(announced.at("type"), is_player ? "offer" : "answer");
      EXPECT_EQ(announced.at("negotiation_epoch"), 1);
      // A SHA-256 digest is 32 bytes, which makes 64 hex digits without separators.
      EXPECT_EQ(announced.at("dtls_sha256").get<std::string>().size(), 64u);
      EXPECT_FALSE(has_candidate_lines(announced.at("sdp").get<std::string>()));
      EXPECT_EQ(sections(announced.at("sdp").get<std::string>()), std::vector<std::string>{"m=application"})
          << "the bootstrap channel is the only section";
      EXPECT_EQ(find_event(events, "closed"), -1) << events.back().dump();
      const auto first_candidate = find_event(events, "candidate");
      // This also fails when no candidate was announced, since -1 is never greater than a found
      // index.
      ASSERT_GT(first_candidate, description) << "candidates follow their description";
      for (std::size_t i = static_cast<std::size_t>(first_candidate); i < events.size(); ++i) {
        // Once connected, statistics come too.
        if (events[i].at("event") == "stats" || events[i].at("event") == "ready") continue;
        EXPECT_EQ(events[i].at("event"), "candidate");
        EXPECT_EQ(events[i].at("negotiation_epoch"), 1);
        EXPECT_NE(events[i].at("candidate").get<std::string>().find(" 127.0.0.1 "), std::string::npos)
            << events[i].dump();
      }
    }

    // A candidate of the next negotiation waits for its description.
    EXPECT_EQ(api().zyl_webrtc_candidate(pair.host.handle, "0", 0, kListedCandidate, 2), 1);
    // The candidate sent just before is already tagged with epoch 2 while epoch 1 is current. This
    // round must complete with it pending; a host that rejected it would show a "closed" event
    // below.
    pair.negotiate(2);
    std::this_thread::sleep_for(300ms);
    for (auto* side : {&pair.player, &pair.host}) {
      const auto events = side->events();
      const auto first = find_event(events, "description");
      // The search resumes one past the first description. Had the first been missing, -1 cast to
      // unsigned plus 1 wraps to 0, the whole list is searched again, and the next assertion fails
      // cleanly.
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
      // Even the offer that breaks the rules is accepted with 1; the verdict comes only through
      // the closed event.
      for (const int restart : row.offers) EXPECT_EQ(api().zyl_webrtc_offer(side.handle, restart), 1) << row.name;
      const auto closed = side.closed();
      ASSERT_FALSE(closed.is_null()) << row.name;
      EXPECT_EQ(closed.at("reason"), "RTC_OPERATION_FAILED") << row.name;
      // The empty default turns a missing operation into an ordinary mismatch with the row's name.
      EXPECT_EQ(closed.value("operation", ""), "offer") << row.name;
    }
  });
}

// The player's real first offer, as a host would receive it.
std::string first_offer() {
  Side player("player");
  // This throws instead of using a fatal assertion, because those can only be used in functions
  // returning void. The wait is skipped if the offer call itself was refused.
  if (api().zyl_webrtc_offer(player.handle, 0) != 1 || !player.host.wait_until(has("description"))) {
    throw std::runtime_error("no offer");
  }
  const auto events = player.events();
  // The text is copied out as a string, so it outlives the player, which is destroyed on return.
  return events[static_cast<std::size_t>(find_event(events, "description"))].at("sdp").get<std::string>();
}

TEST_F(NegotiationInNetns, RefusedRemoteDescriptionsCloseTheSession) {
  inside(*where_, [] {
    const auto offer = first_offer();
    // The rows below build on this offer. If it already held candidate lines, the "candidate line"
    // row would no longer test its own addition.
    ASSERT_FALSE(has_candidate_lines(offer));
    struct Case {
      const char* name;
      const char* role;
      const char* type;
      std::string sdp;
      int epoch;
    };
    // Apart from the unparsable text, each row takes the real offer and makes one thing wrong: an
    // added line, the epoch, the type or the receiving role.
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
    // The filler brings the text to exactly 131,073 bytes, one more than 128 KiB; an offer of
    // 1,073 bytes gets 130,000 of them. The offer must be shorter than the total, or the unsigned
    // subtraction wraps.
    const std::string oversized = offer + std::string(131'073 - offer.size(), 'x');
    EXPECT_EQ(api().zyl_webrtc_description(host.handle, "offer", oversized.c_str(), 1), -1)
        << "longer than a local description may be";
    // The same host is used again on purpose: the -1 above was an immediate refusal, so it must
    // leave the session open and ready for a valid offer.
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
      // The actions capture the local send helper by reference, so they may run only while this
      // test body's scope is alive.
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
           // The same text closes the session when sent for epoch 1. Staying open here, and then
           // completing epoch 2, shows that a stale epoch is dropped without being judged by its
           // content.
           send(pair, 0, "candidate:nonsense", 0);
           pair.negotiate(2);
         },
         nullptr},
        {"queued, then refused when its description is applied",
         [&](Pair& pair) {
           // Epoch 2 is one ahead of the current one, so the bad address is not refused on
           // arrival. The player's next offer makes the host apply the description, and the
           // refusal carries that operation's name instead of "candidate".
           send(pair, 0, kUnlistedCandidate, 2);
           api().zyl_webrtc_offer(pair.player.handle, 0);
         },
         "set_remote_description"},
        {"65th queued",
         [&](Pair& pair) {
           // No description for epoch 2 is ever sent, so nothing drains the queue while it fills.
           for (int i = 0; i < 65; ++i) send(pair, 0, kListedCandidate, 2);
         },
         "candidate"},
    };
    for (const auto& row : cases) {
      Pair pair;
      // Every row starts with epoch 1 in force, which makes 0 stale, 2 the next one and 3 too far
      // ahead.
      pair.negotiate(1);
      row.act(pair);
      // For a row that must close, 10 seconds is only an upper limit. For one that must stay open,
      // the 500 ms is the time in which no close may appear.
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
