// Two real peers bound to one native permission binding after their first
// negotiation, and the faults that end a binding session.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "binding_steps.hpp"
#include "two_peers.hpp"
#include "webrtc-peer/binding_document.hpp"

namespace zyl::internet::webrtc {
namespace {

using platform::Json;
using test::api;
using test::bind;
using test::binding_for;
using test::binding_text;
using test::connect;
using test::find_event;
using test::has;
using test::inside;
using test::Pair;
using test::Side;
using namespace std::chrono_literals;

// Counts events by name, so that a test can tell "once" from "at least once". Each event must have
// an "event" member, since at() throws without it.
int count(const std::vector<Json>& events, const std::string& name) {
  return static_cast<int>(std::count_if(events.begin(), events.end(), [&](const Json& e) { return e.at("event") == name; }));
}

using BindingInNetns = test::PeersInNetns;

TEST_F(BindingInNetns, BothPeersBindAndThePlayerOffersAgain) {
  inside(*where_, [] {
    Pair pair;
    // Connecting comes before binding_for, which reads the certificate digests out of each side's
    // first description and throws when none has been announced.
    connect(pair);
    const auto text = binding_text(binding_for(pair, test::role("player"), {"audio", "screen"}));
    ASSERT_EQ(bind(pair.host, text), 1);
    ASSERT_EQ(bind(pair.player, text), 1);
    ASSERT_TRUE(pair.host.host.wait_until(has("bound")));
    ASSERT_TRUE(pair.player.host.wait_until(has("bound")));
    // The event is compared as a whole, so an additional member would fail the test too. Epoch 2
    // is the negotiation that follows the first one made by connect.
    const auto expected = Json{{"event", "bound"},
                               {"binding_digest", binding_digest(platform::parseJson(text).at("binding"))},
                               {"media_negotiation_epoch", 2}};
    for (Side* side : {&pair.host, &pair.player}) {
      const auto events = side->events();
      // find_event gives -1 when the event is absent, which the cast turns into a huge index that
      // at() rejects. The waits above have already seen "bound" on both sides.
      EXPECT_EQ(events.at(static_cast<std::size_t>(find_event(events, "bound"))), expected);
      EXPECT_EQ(side->host.verify_calls, 1);
    }
    // The player's offer after both digests matched, and the host's answer.
    const auto second = [](const std::vector<std::string>& texts) {
      // wait_until hands its predicate the raw event texts, so each is parsed here, unlike the
      // result of events(). The epoch check matters because both sides already have a description
      // from epoch 1.
      for (const auto& t : texts) {
        const auto e = platform::parseJson(t);
        if (e.at("event") == "description" && e.at("negotiation_epoch") == 2) return true;
      }
      return false;
    };
    ASSERT_TRUE(pair.player.host.wait_until(second));
    ASSERT_TRUE(pair.host.host.wait_until(second));
    EXPECT_TRUE(pair.host.host.wait_until(has("media_ready")));
    EXPECT_TRUE(pair.player.host.wait_until(has("media_ready")));
    // Gives a repeated or late event time to arrive; counting at once could miss a second "bound"
    // or a "closed".
    std::this_thread::sleep_for(200ms);
    for (Side* side : {&pair.host, &pair.player}) {
      const auto events = side->events();
      EXPECT_EQ(count(events, "bound"), 1);
      EXPECT_EQ(count(events, "media_ready"), 1);
      EXPECT_EQ(count(events, "stream_open"), 0);  // no input channels unless asked for
      EXPECT_EQ(find_event(events, "closed"), -1);
    }
  });
}

TEST_F(BindingInNetns, AndroidTvPlayerWithInputOpensBothInputChannels) {
  inside(*where_, [] {
    // The same changed document is used for the pair and for the binding, so that both describe
    // one session.
    auto player = test::role("player");
    player["android_tv"] = true;
    Pair pair(player);
    connect(pair);
    const auto text = binding_text(binding_for(pair, player, {"audio", "input", "screen"}));
    ASSERT_EQ(bind(pair.host, text), 1);
    ASSERT_EQ(bind(pair.player, text), 1);
    ASSERT_TRUE(pair.player.host.wait_until(has("stream_open", 2)));
    std::vector<std::string> kinds;
    for (const auto& event : pair.player.events()) {
      if (event.at("event") == "stream_open") kinds.push_back(event.at("kind").get<std::string>());
    }
    // The order is part of the check: "input" is reported before "input-ordered".
    EXPECT_EQ(kinds, (std::vector<std::string>{"input", "input-ordered"}));
    EXPECT_EQ(find_event(pair.player.events(), "closed"), -1);
  });
}

TEST_F(BindingInNetns, RefusedBindingsEndTheSession) {
  // In each case below bind itself returns 1, because the text was taken for later work. The
  // refusal arrives afterwards as this event, so the tests wait for it instead of reading a return
  // code.
  const Json failed = {{"event", "closed"}, {"reason", "RTC_OPERATION_FAILED"}, {"operation", "bind"}};
  inside(*where_, [&] {
    // Before any description: nothing to bind the certificates to.
    Side early("host");
    // The application is never asked to vouch here, as the verify count of 0 shows.
    ASSERT_EQ(bind(early, "{}"), 1);
    EXPECT_EQ(early.closed(), failed);
    EXPECT_EQ(early.host.verify_calls, 0);
  });
  inside(*where_, [&] {
    Pair pair;
    connect(pair);
    const auto text = binding_text(binding_for(pair, test::role("player"), {"audio", "screen"}));
    ASSERT_EQ(bind(pair.player, text, 0), 1);  // the application does not vouch for it
    EXPECT_EQ(pair.player.closed(), failed);
  });
  inside(*where_, [&] {
    Pair pair;
    connect(pair);
    const auto text = binding_text(binding_for(pair, test::role("player"), {"audio", "screen"}));
    ASSERT_EQ(bind(pair.host, text), 1);
    // Waiting for the first "bound" makes sure that the next call really is a second binding. Even
    // the identical text is then a fault, and no second "bound" is reported.
    ASSERT_TRUE(pair.host.host.wait_until(has("bound")));
    ASSERT_EQ(bind(pair.host, text), 1);
    EXPECT_EQ(pair.host.closed(), failed);
    EXPECT_EQ(count(pair.host.events(), "bound"), 1);
  });
}

}  // namespace
}  // namespace zyl::internet::webrtc
