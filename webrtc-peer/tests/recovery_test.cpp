// Bound sessions whose connection drops: the private namespace's loopback
// is taken down under two live peers and, in most rows, brought back.
#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "binding_steps.hpp"
#include "support/av_codecs.hpp"
#include "support/av_picture.hpp"
#include "support/capture.hpp"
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
using namespace std::chrono_literals;

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kFps = 30;

int count(const std::vector<Json>& events, const std::string& name, std::size_t from = 0) {
  // A start beyond the end is cut to the size of the list, so the count is then 0 and not an
  // invalid iterator.
  return static_cast<int>(std::count_if(events.begin() + static_cast<std::ptrdiff_t>(std::min(from, events.size())),
                                        events.end(), [&](const Json& e) { return e.at("event") == name; }));
}

// A side's events but the negotiation's, for failure messages.
std::string story(Side& side) {
  std::string text;
  for (const auto& event : side.events()) {
    const auto name = event.at("event");
    if (name != "description" && name != "candidate" && name != "stats") text += event.dump() + "\n";
  }
  return text;
}

Json document(const char* role) {
  auto document = test::role(role);
  // This is a reference, so the settings below land in the returned document. Both roles use the
  // same values.
  auto& media = document["media"];
  media["width"] = kWidth;
  media["height"] = kHeight;
  media["fps"] = kFps;
  media["bitrate_mbps"] = 4;
  return document;
}

class RecoverySlowInNetns : public test::PeersInNetns {
 protected:
  // An ASSERT in a helper leaves only the helper. If the ip command fails, the failure is recorded
  // but the calling test goes on.
  void loopback(bool up) { ASSERT_EQ(where_->exec({"ip", "link", "set", "lo", up ? "up" : "down"}), 0); }

  // Takes loopback down until the player restarts ICE, then brings it back.
  // (The stack notices a silent path only after several seconds.)
  void drop(Pair& pair) {
    // Loopback must stay down until both events were seen. Brought back sooner, the path could
    // heal before the session starts its recovery, and the tests would wait in vain for the
    // recovered event.
    loopback(false);
    EXPECT_TRUE(pair.host.host.wait_until(has("recovering"), 20s)) << story(pair.host);
    EXPECT_TRUE(pair.player.host.wait_until(has("reconnecting"), 20s)) << story(pair.player);
    loopback(true);
  }

  // Connects, binds both sides with `scopes` and waits for media.
  static void bind(Pair& pair, const Json& player_document, const Json& scopes, const Json& extra = Json::object()) {
    test::connect(pair);
    auto binding = test::binding_for(pair, player_document, scopes);
    // The extra members are merged last and replace any of the same name. Both sides then receive
    // the very same text.
    binding.update(extra);
    const auto text = test::binding_text(binding);
    ASSERT_EQ(test::bind(pair.host, text), 1);
    ASSERT_EQ(test::bind(pair.player, text), 1);
    ASSERT_TRUE(pair.host.host.wait_until(has("media_ready"), 20s));
    ASSERT_TRUE(pair.player.host.wait_until(has("media_ready"), 20s));
  }
};

// The decoded pictures' media epochs, in the order they were shown.
struct Epochs {
  // Guards the list, which the video callback fills while the test reads it.
  std::mutex mutex;
  std::vector<std::uint32_t> shown;

  void watch(test::Host& host) {
    // The callback keeps a pointer to this object, so the object must be declared before the pair
    // and live longer.
    host.video = [this](const zyl_webrtc_frame& frame) {
      std::lock_guard lock(mutex);
      shown.push_back(frame.media_epoch);
    };
  }
  std::size_t of(std::uint32_t epoch) {
    std::lock_guard lock(mutex);
    return static_cast<std::size_t>(std::count(shown.begin(), shown.end(), epoch));
  }
};

bool wait_for(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // The condition is tried before the time is checked, so it is evaluated at least once even with
  // a limit of zero. The wait can overrun the limit by about one pause of 20 ms.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

TEST_F(RecoverySlowInNetns, ADropRecoversUnderTheNextEpoch) {
  // The encoder, the decoder and the epoch list are created outside the lambda, so they outlive
  // the pair whose hooks use them.
  test::AvEncoder encoder(api().zyl_webrtc_encoded_frame);
  test::AvDecoder decoder(api().zyl_webrtc_decoded_frame);
  Epochs epochs;
  inside(*where_, [&] {
    Pair pair(document("player"), document("host"), encoder.hooks(), decoder.hooks(),
              [&](test::Host& host) { epochs.watch(host); });
    bind(pair, document("player"), {"audio", "input", "screen"});
    // One channel of each of three kinds, with ids that differ, so that the closing of each can be
    // matched by id and kind later.
    const std::array<std::pair<const char*, std::string>, 3> released = {{{"input", std::string(32, 'c')},
                                                                          {"extension", std::string(32, 'd')},
                                                                          {"capture-stats", std::string(32, 'e')}}};
    for (const auto& [kind, id] : released) ASSERT_EQ(api().zyl_webrtc_open(pair.player.handle, kind, id.c_str()), 1);
    ASSERT_TRUE(pair.player.host.wait_until(has("stream_open", 3)));
    ASSERT_TRUE(pair.host.host.wait_until(has("stream_open", 2)));  // input channels open silently on the host

    test::Capture capture(pair.host.handle, kWidth, kHeight, kFps);
    // Thirty pictures are about one second at 30 fps. They prove that media ran in epoch 1 before
    // the drop; without them the comparison of epochs at the end would have nothing old to look
    // at.
    ASSERT_TRUE(wait_for([&] { return epochs.of(1) >= 30; }, 20s));
    drop(pair);
    ASSERT_TRUE(pair.player.host.wait_until(has("recovered"), 30s)) << story(pair.player) << story(pair.host);
    ASSERT_TRUE(pair.host.host.wait_until(has("recovered"), 30s)) << story(pair.host);
    // A recovered event alone does not prove that pictures flow again, so the test also waits for
    // thirty with the new epoch.
    ASSERT_TRUE(wait_for([&] { return epochs.of(2) >= 30; }, 20s)) << "epoch-2 pictures: " << epochs.of(2);

    for (Side* side : {&pair.player, &pair.host}) {
      const auto events = side->events();
      const auto recovering = find_event(events, "recovering");
      ASSERT_GE(recovering, 0);
      EXPECT_EQ(count(events, "recovering"), 1);
      // Input must be released once per drop, and only after the recovery was announced, as the
      // order check below demands.
      EXPECT_EQ(count(events, "input_released"), 1);
      EXPECT_GT(find_event(events, "input_released"), recovering);
      for (const auto& [kind, id] : released) {
        // Both sides must report each channel closed exactly once. That includes the input channel
        // on the host, although its opening was not reported there.
        const auto closed = std::count_if(events.begin(), events.end(), [&](const Json& e) {
          return e.at("event") == "stream_closed" && e.at("id") == id && e.at("kind") == kind;
        });
        EXPECT_EQ(closed, 1) << kind;
      }
      const auto recovered = events.at(static_cast<std::size_t>(find_event(events, "recovered")));
      // The whole event is compared, so an additional member would fail the test as well. The
      // epoch rises from 1 to 2.
      EXPECT_EQ(recovered, Json({{"event", "recovered"}, {"capture_required", true}, {"media_epoch", 2}}));
      EXPECT_EQ(find_event(events, "closed"), -1);
    }
    const auto player = pair.player.events();
    const auto reconnecting = find_event(player, "reconnecting");
    // On the player the order is recovering, reconnecting, recovered.
    EXPECT_GT(reconnecting, find_event(player, "recovering"));
    EXPECT_LT(reconnecting, find_event(player, "recovered"));
    EXPECT_EQ(find_event(pair.host.events(), "reconnecting"), -1);  // only the player restarts ICE
    // The frames the library handed to the stack reach the host's statistics.
    std::uint64_t input = 0;
    for (const auto& event : pair.host.events()) {
      if (event.at("event") == "stats" && event.at("sender").contains("video")) {
        // Later reports overwrite earlier ones, so the value left is that of the last report with
        // video; a report without the counter sets it to 0.
        input = event.at("sender").at("video").value("zylFramesInput", std::uint64_t{0});
      }
    }
    EXPECT_GT(input, 0u);
  });
  // Once epoch 2 is shown, no older picture follows.
  std::lock_guard lock(epochs.mutex);
  // A list such as 1, 1, 2, 2 passes. With 1, 2, 1, 2 the part from the first 2 onwards contains a
  // 1 and the first check fails; any epoch other than 1 before that point fails the second.
  const auto first_new = std::find(epochs.shown.begin(), epochs.shown.end(), 2u);
  ASSERT_NE(first_new, epochs.shown.end());
  EXPECT_TRUE(std::all_of(first_new, epochs.shown.end(), [](std::uint32_t epoch) { return epoch == 2; }));
  EXPECT_TRUE(std::all_of(epochs.shown.begin(), first_new, [](std::uint32_t epoch) { return epoch == 1; }));
}

TEST_F(RecoverySlowInNetns, ALastingDropEndsTheRecoveryAfterTwoRestarts) {
  inside(*where_, [&] {
    Pair pair;
    bind(pair, test::role("player"), {"audio", "screen"});
    // Loopback stays down for the rest of this test, so no restart can succeed.
    loopback(false);
    const auto player = pair.player.closed(40s);
    const auto host = pair.host.closed(40s);
    EXPECT_EQ(player, Json({{"event", "closed"}, {"reason", "RTC_RECOVERY_ENDED"}}));
    EXPECT_EQ(host, Json({{"event", "closed"}, {"reason", "RTC_RECOVERY_ENDED"}}));
    const auto events = pair.player.events();
    // The number of restarts is checked as a range: one must have been tried, and there may be no
    // third.
    EXPECT_GE(count(events, "reconnecting"), 1);
    EXPECT_LE(count(events, "reconnecting"), 2);
    EXPECT_EQ(count(events, "recovered"), 0);
  });
}

TEST_F(RecoverySlowInNetns, ASecondDropAfterARecoveryEndsTheSession) {
  inside(*where_, [&] {
    Pair pair;
    bind(pair, test::role("player"), {"audio", "screen"});
    // The first drop is used up by a complete recovery on both sides. Without waiting for both,
    // the next loss could fall into the recovery still under way.
    drop(pair);
    ASSERT_TRUE(pair.player.host.wait_until(has("recovered"), 30s)) << story(pair.player) << story(pair.host);
    ASSERT_TRUE(pair.host.host.wait_until(has("recovered"), 30s)) << story(pair.host);
    // Marks the end of the events so far. The counts below start here, so the recovering and
    // input_released events of the first drop are left out.
    const auto before = pair.player.events().size();
    loopback(false);
    EXPECT_EQ(pair.player.closed(20s), Json({{"event", "closed"}, {"reason", "RTC_RECOVERY_ENDED"}}));
    const auto events = pair.player.events();
    EXPECT_EQ(count(events, "recovering", before), 0);
    // The session ends without a second recovery, yet input is still released once for this drop.
    EXPECT_EQ(count(events, "input_released", before), 1);
  });
}

// Each row: a session that must not recover, and how it ends.
struct Unrecoverable {
  const char* name;
  bool sign_in;
  bool android_tv;
  // The reason expected in the player's closed event.
  const char* reason;
};

// GoogleTest finds this function by the type of its argument and prints the row's name instead of
// its raw bytes.
void PrintTo(const Unrecoverable& row, std::ostream* out) { *out << row.name; }

class UnrecoverableSlowInNetns : public RecoverySlowInNetns, public ::testing::WithParamInterface<Unrecoverable> {};

TEST_P(UnrecoverableSlowInNetns, TheFirstDropEndsThePlayersSession) {
  const auto row = GetParam();
  auto player = test::role("player");
  auto host = test::role("host");
  Json extra = Json::object();
  // The sign-in mark goes into both documents and, through extra, into the binding. The Android TV
  // mark is set on the player alone.
  if (row.sign_in) player["windows_sign_in"] = host["windows_sign_in"] = extra["windows_sign_in"] = true;
  if (row.android_tv) player["android_tv"] = true;
  // Both rows grant input; the sign-in row leaves out audio.
  const Json scopes = row.sign_in ? Json{"screen", "input"} : Json{"audio", "input", "screen"};
  inside(*where_, [&] {
    Pair pair(player, host);
    bind(pair, player, scopes, extra);
    loopback(false);
    // Only the player is checked, and it must end without ever announcing a recovery.
    EXPECT_EQ(pair.player.closed(20s), Json({{"event", "closed"}, {"reason", row.reason}}));
    EXPECT_EQ(find_event(pair.player.events(), "recovering"), -1);
  });
}

INSTANTIATE_TEST_SUITE_P(Rows, UnrecoverableSlowInNetns,
                         ::testing::Values(Unrecoverable{"SignIn", true, false, "RTC_SIGN_IN_DISCONNECTED"},
                                           Unrecoverable{"AndroidTvWithInput", false, true, "RTC_RECOVERY_ENDED"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecoverySlowInNetns, AnUnboundSessionIgnoresTheDrop) {
  inside(*where_, [&] {
    Pair pair;
    // The peers are connected but never bound, which is the one difference from the tests above.
    test::connect(pair);
    loopback(false);
    std::this_thread::sleep_for(10s);  // the stack reports the loss within this
    loopback(true);
    // Gives events that come only with the return of the path time to arrive before the lists are
    // read.
    std::this_thread::sleep_for(1s);
    for (Side* side : {&pair.player, &pair.host}) {
      const auto events = side->events();
      // A result of -1 means that no such event was found.
      EXPECT_EQ(find_event(events, "closed"), -1);
      EXPECT_EQ(find_event(events, "recovering"), -1);
      EXPECT_EQ(find_event(events, "input_released"), -1);
    }
  });
}

}  // namespace
}  // namespace zyl::internet::webrtc
