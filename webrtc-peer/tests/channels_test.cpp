// Data channels between two real peers: announcement on both sides, bytes
// through a stream, and the refusals that end a session.
#include <chrono>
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

const std::string kControl(32, 'c');

// Pads the number with zeros to 32 hex digits, so id(10) is 31 zeros and an a. The 33rd char holds
// the terminating null.
std::string id(int number) {
  char text[33];
  std::snprintf(text, sizeof text, "%032x", number);
  return text;
}

// Keeps the events in order of arrival. Comparing the result with a one-element vector therefore
// also shows that the stream was not announced twice.
std::vector<Json> opened(Side& side) {
  std::vector<Json> events;
  for (const auto& event : side.events()) {
    if (event.at("event") == "stream_open") events.push_back(event);
  }
  return events;
}

using ChannelsInNetns = test::PeersInNetns;

TEST_F(ChannelsInNetns, ControlStreamCarriesBytesIntactAndInOrder) {
  inside(*where_, [] {
    Pair pair;
    pair.negotiate(1);
    ASSERT_EQ(api().zyl_webrtc_open(pair.player.handle, "control", kControl.c_str()), 1);
    // Each side announces the stream in its own time, so both waits must succeed before the events
    // are compared. The opener reports incoming as false, the other side as true.
    ASSERT_TRUE(pair.player.host.wait_until(has("stream_open")));
    ASSERT_TRUE(pair.host.host.wait_until(has("stream_open")));
    EXPECT_EQ(opened(pair.player),
              std::vector<Json>{(Json{{"event", "stream_open"}, {"kind", "control"}, {"id", kControl}, {"incoming", false}})});
    EXPECT_EQ(opened(pair.host),
              std::vector<Json>{(Json{{"event", "stream_open"}, {"kind", "control"}, {"id", kControl}, {"incoming", true}})});

    std::string sent;
    for (int piece = 0; piece < 16; ++piece) {
      std::string bytes(65'536, '\0');
      // The pieces start at different values, 0, 13, 26 and so on up to 195, and step by 7 modulo
      // 256. A piece that is lost, repeated or swapped with another therefore changes the total.
      for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + piece * 13) & 0xff);
      // 0 means "not now": the queue is full until the stack takes more.
      std::int32_t answer = 0;
      // Only 0 is retried, up to 2,000 times with a 1 ms sleep between tries. A -1 leaves the loop
      // at once and fails the assertion below.
      for (int tries = 0; tries < 2'000 && answer == 0; ++tries) {
        answer = api().zyl_webrtc_write(pair.player.handle, kControl.c_str(), bytes.data(), 65'536);
        if (answer == 0) std::this_thread::sleep_for(1ms);
      }
      ASSERT_EQ(answer, 1) << piece;
      sent += bytes;
    }
    // The predicate ignores the events and counts bytes. It uses >= so that surplus bytes also end
    // the wait and are then caught by the comparison.
    ASSERT_TRUE(pair.host.host.wait_until(
        [&](const std::vector<std::string>&) { return pair.host.host.received[kControl].size() >= sent.size(); }, 20s));
    EXPECT_TRUE(pair.host.host.received_on(kControl) == sent) << "1 MiB arrives intact and in order";

    // One write takes 1 to 65,536 bytes; one byte more, or none, returns -1. Such a refusal harms
    // neither stream nor session: the next write succeeds, exactly its 65,536 bytes arrive, and
    // neither side reports closed. These writes run from host to player, so the stream is shown to
    // carry both directions.
    const std::string large(65'537, 'x');
    EXPECT_EQ(api().zyl_webrtc_write(pair.host.handle, kControl.c_str(), large.data(), 65'537), -1);
    EXPECT_EQ(api().zyl_webrtc_write(pair.host.handle, kControl.c_str(), large.data(), 0), -1);
    EXPECT_EQ(api().zyl_webrtc_write(pair.host.handle, kControl.c_str(), large.data(), 65'536), 1);
    ASSERT_TRUE(pair.player.host.wait_until(
        [&](const std::vector<std::string>&) { return pair.player.host.received[kControl].size() == 65'536; }));
    EXPECT_EQ(find_event(pair.player.events(), "closed"), -1);
    EXPECT_EQ(find_event(pair.host.events(), "closed"), -1);
  });
}

// Each row names an act that ends the session and the closed event expected from the side that
// performed it. Refused opens carry the failed operation, while a deliberate close has only a
// reason.
TEST_F(ChannelsInNetns, RefusedChannelsAndAClosedBootstrapEndTheSession) {
  inside(*where_, [] {
    struct Case {
      const char* name;
      std::function<void(Pair&)> act;
      bool on_player;
      Json closed;
    };
    const auto failed = [](const char* operation) {
      return Json{{"event", "closed"}, {"reason", "RTC_OPERATION_FAILED"}, {"operation", operation}};
    };
    const Case cases[] = {
        {"the host opens control",
         [](Pair& pair) { api().zyl_webrtc_open(pair.host.handle, "control", kControl.c_str()); }, false,
         failed("open_channel")},
        {"the 17th non-input channel",
         [](Pair& pair) {
           // One channel already counts once negotiation is done, so the last of these 16 opens is
           // the 17th.
           for (int i = 0; i < 16; ++i) api().zyl_webrtc_open(pair.player.handle, "control", id(i).c_str());
         },
         true, failed("open_channel")},
        {"the player closes bootstrap",
         [](Pair& pair) {
           // The bootstrap stream goes by the attempt id of the local document, so closing that id
           // cancels the whole session.
           const auto attempt = test::local_document().at("attempt_id").get<std::string>();
           api().zyl_webrtc_close_stream(pair.player.handle, attempt.c_str());
         },
         true, Json{{"event", "closed"}, {"reason", "LOCAL_CANCELLED"}}},
    };
    for (const auto& row : cases) {
      // A fresh pair for each row, because the act ends the session it is used on.
      Pair pair;
      pair.negotiate(1);
      row.act(pair);
      auto& side = row.on_player ? pair.player : pair.host;
      EXPECT_EQ(side.closed(), row.closed) << row.name;
    }
  });
}

// Looks at the side that did not act: the player cancels, and the host must report the lost
// channel as its reason. Waiting for stream_open on the host first makes sure that the session is
// in working order when the cancel comes.
TEST_F(ChannelsInNetns, ClosingTheBootstrapChannelEndsTheOtherSide) {
  inside(*where_, [] {
    Pair pair;
    pair.negotiate(1);
    ASSERT_EQ(api().zyl_webrtc_open(pair.player.handle, "control", kControl.c_str()), 1);
    ASSERT_TRUE(pair.host.host.wait_until(has("stream_open")));
    api().zyl_webrtc_cancel(pair.player.handle);
    EXPECT_EQ(pair.host.closed(), (Json{{"event", "closed"}, {"reason", "REQUIRED_CHANNEL_CLOSED"}}));
  });
}

}  // namespace
}  // namespace zyl::internet::webrtc
