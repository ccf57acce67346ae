// The channel layer of one peer driven in-process over stack channels of
// the test's own: which channels are accepted, the metadata exchange, the
// buffer limits of writes, received messages and input packets, input
// retirement and the drain after the native permission lapsed.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "documents.hpp"
#include "peer_probe.hpp"
#include "webrtc-peer/channel_messages.hpp"

namespace zyl::internet::webrtc {
namespace {

using platform::Json;
using namespace std::chrono_literals;

// The protocol names a channel carries on a local session: "input" and "input-ordered" use kInput,
// the other kinds kLocal. Attaching checks the protocol against the kind in the label.
constexpr const char* kLocal = "zyl-stream-local-v1";
constexpr const char* kInput = "zyl-stream-input-v2";

// A stream id of 32 lower-case hex digits padded with zeros, so id(100) ends in "64". The buffer
// holds the 32 digits and the closing zero byte.
std::string id(int number) {
  char text[33];
  std::snprintf(text, sizeof text, "%032x", number);
  return text;
}

std::string label(const std::string& kind, const std::string& stream_id) { return "zyl2:" + kind + ":" + stream_id; }

// Builds a channel that fits the policy for its kind. "input" is the special one, unordered
// (false) with no retransmissions (0); the others keep the fake's defaults. Tests that need a
// wrong combination construct FakeChannel directly.
rtc::scoped_refptr<FakeChannel> channel(const std::string& kind, const std::string& stream_id) {
  if (kind == "input") return rtc::make_ref_counted<FakeChannel>(label(kind, stream_id), kInput, false, 0);
  return rtc::make_ref_counted<FakeChannel>(label(kind, stream_id), kind == "input-ordered" ? kInput : kLocal);
}

// Most tests here play the host, so the channels they attach stand for those the player opened.
Json host_document() {
  auto document = test::local_document();
  document["role"] = "host";
  return document;
}

// The bootstrap channel is the one whose stream id must be the attempt id; another id is refused
// with RTC_ATTEMPT.
const std::string kAttempt = test::local_document().at("attempt_id").get<std::string>();

// Polls every 2 ms until the condition holds or the limit passes. The peer works on threads of its
// own, so results have to be awaited. The condition is tested before the clock, so one that
// already holds succeeds without a sleep.
bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// The first "closed" event, or a null Json while there is none; the tests use is_null() to tell
// that the session is still open.
Json closed_event(Application& application) {
  for (const auto& event : application.seen()) {
    if (event.at("event") == "closed") return event;
  }
  return Json();
}

TEST(ChannelLayer, AttachRefusesChannelsOutsideThePolicy) {
  struct Case {
    const char* name;
    rtc::scoped_refptr<FakeChannel> channel;
    const char* code;
  };
  // Three codes are told apart. A label that does not split into the expected prefix, kind and id
  // gives RTC_CHANNEL_LABEL; "foreign prefix" gets there by turning "zyl2" into "zyl3". A
  // well-formed label with a wrong kind, id, protocol or delivery mode gives RTC_CHANNEL_POLICY. A
  // bootstrap channel with a valid id of another attempt gives RTC_ATTEMPT. An empty code means
  // the channel is accepted.
  const Case cases[] = {
      {"31-digit id", channel("control", id(1).substr(1)), "RTC_CHANNEL_POLICY"},
      {"33-digit id", channel("control", id(1) + "0"), "RTC_CHANNEL_POLICY"},
      {"upper-case id", channel("control", std::string(31, '0') + "A"), "RTC_CHANNEL_POLICY"},
      {"ordered input", rtc::make_ref_counted<FakeChannel>(label("input", id(1)), kInput, true, 0),
       "RTC_CHANNEL_POLICY"},
      {"input retransmitting", rtc::make_ref_counted<FakeChannel>(label("input", id(1)), kInput, false, 1),
       "RTC_CHANNEL_POLICY"},
      {"control with a retransmit limit", rtc::make_ref_counted<FakeChannel>(label("control", id(1)), kLocal, true, 0),
       "RTC_CHANNEL_POLICY"},
      {"control with the input protocol", rtc::make_ref_counted<FakeChannel>(label("control", id(1)), kInput),
       "RTC_CHANNEL_POLICY"},
      {"internet protocol on a local session", rtc::make_ref_counted<FakeChannel>(label("control", id(1)), "zyl-stream-v2"),
       "RTC_CHANNEL_POLICY"},
      {"callback opened by the player", channel("callback", id(1)), "RTC_CHANNEL_POLICY"},
      {"unknown kind", channel("screen", id(1)), "RTC_CHANNEL_POLICY"},
      {"no second colon", rtc::make_ref_counted<FakeChannel>("zyl2:control", kLocal), "RTC_CHANNEL_LABEL"},
      {"foreign prefix", rtc::make_ref_counted<FakeChannel>(label("control", id(1)).replace(3, 1, "3"), kLocal),
       "RTC_CHANNEL_LABEL"},
      {"bootstrap of another attempt", channel("bootstrap", id(1)), "RTC_ATTEMPT"},
      {"bootstrap of this attempt", channel("bootstrap", kAttempt), ""},
      {"control", channel("control", id(1)), ""},
      {"media-control", channel("media-control", id(1)), ""},
  };
  for (const auto& row : cases) {
    Application application;
    // A new peer for each row keeps the channel limits and a previous refusal from affecting the
    // next result.
    PeerProbe probe(host_document(), application);
    probe.bind_with_input();
    EXPECT_EQ(probe.attach(row.channel), row.code) << row.name;
    // A refused channel must be closed and must have no observer left on it, while an accepted one
    // is observed and still open.
    EXPECT_EQ(row.channel->closes > 0, *row.code != '\0') << row.name << ": a refused channel is closed";
    EXPECT_EQ(row.channel->observed(), *row.code == '\0') << row.name;
  }
}

TEST(ChannelLayer, LimitsOpenChannelsPerKindAndInTotal) {
  Application application;
  PeerProbe probe(host_document(), application);
  probe.bind_with_input();
  ASSERT_EQ(probe.attach(channel("media-control", id(100))), "");
  EXPECT_EQ(probe.attach(channel("media-control", id(101))), "RTC_CHANNEL_LIMIT") << "one media-control";
  ASSERT_EQ(probe.attach(channel("bootstrap", kAttempt)), "");
  // One media-control, one bootstrap and 14 control channels make 16, the most that may be open at
  // once. The next control channel would be the 17th.
  for (int i = 0; i < 14; ++i) ASSERT_EQ(probe.attach(channel("control", id(i))), "") << i;
  EXPECT_EQ(probe.attach(channel("control", id(14))), "RTC_CHANNEL_LIMIT") << "the 17th non-input channel";
  EXPECT_EQ(probe.attach(channel("input", id(200))), "") << "input channels are not counted";
  EXPECT_EQ(probe.attach(channel("input", id(201))), "RTC_CHANNEL_LIMIT") << "one input";
  // This id is already in use and the total is full as well; the limit is what gets reported.
  EXPECT_EQ(probe.attach(channel("control", id(0))), "RTC_CHANNEL_LIMIT");
}

TEST(ChannelLayer, OpenRefusesBadIdsAndKindsOfTheOtherSide) {
  struct Case {
    const char* kind;
    std::string stream_id;
    bool bound;
  };
  // The peer is the host, so "control" and "media-control" are not its kinds to open, while
  // "callback" is. The row without a binding uses a valid kind and id, which leaves the missing
  // binding as the only ground for its refusal.
  const Case cases[] = {
      {"control", id(1), true},                    // the player opens control
      {"callback", id(1).substr(1), true},         // 31 digits
      {"callback", id(1) + "0", true},             // 33 digits
      {"callback", std::string(32, 'F'), true},    // upper case
      {"callback", id(1), false},                  // before the binding
      {"media-control", id(1), true},              // the player's
  };
  for (const auto& row : cases) {
    Application application;
    PeerProbe probe(host_document(), application);
    if (row.bound) probe.bind_with_input();
    EXPECT_EQ(probe.run([&](Peer& peer) { peer.open(row.kind, row.stream_id); }), "RTC_STREAM_DENIED")
        << row.kind << " " << row.stream_id;
  }
}

TEST(ChannelLayer, AnnouncesAChannelOnceBothMetadataDocumentsCrossed) {
  Application application;
  PeerProbe probe(host_document(), application);
  const auto control = channel("control", id(1));
  // The channel is already open when it is attached, so the peer's own metadata has been sent by
  // the time attach returns, and the block below can look for it without waiting.
  control->set_state(::webrtc::DataChannelInterface::kOpen);
  ASSERT_EQ(probe.attach(control), "");
  {
    // The fake's record of sent messages is guarded by this mutex because other threads write to
    // it. The braces release it before the test goes on to write through the same channel.
    std::lock_guard lock(control->mutex);
    ASSERT_EQ(control->sent.size(), 1u);
    const auto sent = platform::parseJson(std::string(control->sent[0].begin(), control->sent[0].end()));
    EXPECT_EQ(sent.at("from"), "host-native");
    EXPECT_EQ(sent.at("to"), "player-native");
    EXPECT_EQ(sent.at("version"), 3);
    EXPECT_EQ(sent.at("issuer"), "local");
    EXPECT_EQ(sent.at("id"), id(1));
  }
  EXPECT_EQ(probe.write(id(1), "x"), 0) << "not writable before the peer's metadata";
  const auto text = probe.peer_metadata("control", id(1));
  // The peer's document has "from" and "to" the other way round. Only after it has arrived is the
  // stream announced and writable.
  control->arrive(text);
  probe.settle();
  ASSERT_TRUE(wait_for([&] { return !application.kinds_of("stream_open").empty(); }));
  const auto open = application.seen().back();
  EXPECT_EQ(open.at("kind"), "control");
  EXPECT_EQ(open.at("id"), id(1));
  // True because the other side opened this channel.
  EXPECT_EQ(open.at("incoming"), true);
  EXPECT_EQ(probe.write(id(1), "x"), 1);
  control->arrive("hello");
  probe.settle();
  EXPECT_EQ(application.streams, std::vector<std::string>{"hello"}) << "the metadata is not delivered";
}

// The same kind of fault has two outcomes. On a control channel wrong metadata ends the whole
// session; on an input kind such as media-control it only retires input, and the session goes on.
TEST(ChannelLayer, MetadataMismatchEndsTheSessionOrRetiresInput) {
  {
    Application application;
    PeerProbe probe(host_document(), application);
    const auto control = channel("control", id(1));
    control->set_state(::webrtc::DataChannelInterface::kOpen);
    ASSERT_EQ(probe.attach(control), "");
    const auto own = platform::writeJsonSorted(stream_metadata(host_document(), "control", id(1), true));
    control->arrive(own);  // "from" and "to" not exchanged
    ASSERT_TRUE(wait_for([&] { return !closed_event(application).is_null(); }));
    EXPECT_EQ(closed_event(application), (Json{{"event", "closed"}, {"reason", "RTC_OPERATION_FAILED"},
                                               {"operation", "channel_message"}}));
  }
  {
    Application application;
    PeerProbe probe(host_document(), application);
    probe.bind_with_input();
    const auto media = channel("media-control", id(1));
    media->set_state(::webrtc::DataChannelInterface::kOpen);
    ASSERT_EQ(probe.attach(media), "");
    // The version is right but the other members are missing, so this document does not match
    // either.
    media->arrive("{\"version\":3}");
    ASSERT_TRUE(wait_for([&] { return !application.kinds_of("stream_closed").empty(); }));
    EXPECT_EQ(application.kinds_of("stream_closed"), std::vector<std::string>{"media-control"});
    EXPECT_TRUE(closed_event(application).is_null());
    // After retirement an input channel is not refused with a code, because a refusal would
    // suggest a fault in a session that is still good.
    EXPECT_EQ(probe.attach(channel("input", id(2))), "") << "accepted input kinds are closed silently";
  }
}

// The results of a write mean: 1 queued, 0 not now, -1 never acceptable. The test first checks the
// size of one message, then the limit of one queue, then the total of all queues, and last the
// permission.
TEST(ChannelLayer, WritesStayWithinTheQueueLimits) {
  Application application;
  PeerProbe probe(host_document(), application);
  probe.bind_with_input();
  std::vector<rtc::scoped_refptr<FakeChannel>> channels;
  // `local` is true for channels the host opens itself, which is the case for "callback"; the
  // control and input channels come from the player.
  const auto add = [&](const std::string& kind, const std::string& stream_id, bool local) {
    auto made = channel(kind, stream_id);
    made->buffered = 1 << 20;  // the stack is full: everything stays queued
    EXPECT_EQ(probe.announce(made, local), "") << kind;
    channels.push_back(made);
  };
  add("control", id(0), false);
  const std::string piece(65'536, 'x');
  // 65,536 bytes is the largest single message. One byte more, or none at all, gives -1 and does
  // not count towards the queue.
  EXPECT_EQ(probe.write(id(0), piece), 1);
  EXPECT_EQ(probe.write(id(0), piece + "x"), -1);
  EXPECT_EQ(probe.write(id(0), ""), -1);
  EXPECT_EQ(probe.write(id(99), "x"), 0) << "unknown stream";
  for (int i = 1; i < 16; ++i) add("callback", id(i), true);
  // Three pieces make 196,608 bytes, and a fourth brings the queue to exactly 262,144. The
  // oversized message in between gets -1, not 0: no amount of draining would make it acceptable. A
  // single byte after the fourth piece gets 0, as it may fit later.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(probe.write(id(1), piece), 1);
  EXPECT_EQ(probe.write(id(1), std::string(65'537, 'x')), -1);
  EXPECT_EQ(probe.write(id(1), piece), 1) << "exactly 262,144 bytes queued";
  EXPECT_EQ(probe.write(id(1), "x"), 0) << "a full callback queue";
  EXPECT_EQ(probe.write(id(2), piece), 1) << "other queues are their own";
  EXPECT_EQ(probe.input(std::string(200, 'i')), 0) << "no input channel";
  add("input", id(50), false);
  EXPECT_EQ(probe.input(std::string(1'201, 'i')), -1);
  // Fills the queues of the control channel and the 15 callback channels until each stops taking
  // pieces: 16 x 262,144 = 4,194,304 bytes. The inner loop ends at the first result that is not 1.
  for (int i = 0; i < 16; ++i) {
    while (probe.write(id(i), piece) == 1) {
    }
  }
  EXPECT_EQ(probe.input(std::string(200, 'i')), 0) << "4 MiB queued in total";

  // Once the stack drains, the queues empty through flushes.
  for (auto& each : channels) each->buffered = 0;
  probe.settle();
  // The queues empty on the peer's own threads, so the input write is repeated until it is taken.
  ASSERT_TRUE(wait_for([&] { return probe.input(std::string(200, 'i')) == 1; }));

  application.permitted = 0;
  EXPECT_EQ(probe.write(id(1), "x"), -1) << "a native kind without permission";
}

// A write asks the application for permission, and the application may answer by writing itself.
// If the peer asked while holding a lock that a write also needs, the inner call would block for
// ever.
TEST(ChannelLayer, PermittedMayWriteFromInside) {
  Application application;
  PeerProbe probe(host_document(), application);
  probe.bind_with_input();
  ASSERT_EQ(probe.announce(channel("control", id(1))), "");
  ASSERT_EQ(probe.announce(channel("callback", id(2)), true), "");
  // 2 is not a result of write, so the last check also fails when the callback never ran.
  std::atomic<int> inner{2};
  std::atomic<bool> entered{false};
  // The peer's own threads ask for the permission too (flushes, timers): only the
  // call made inside this thread's outer write is the one under test.
  const auto writer = std::this_thread::get_id();
  application.inside_permitted = [&] {
    // exchange lets the inner write happen once; if that write asks for permission again, the
    // callback does nothing and cannot recurse.
    if (std::this_thread::get_id() == writer && !entered.exchange(true)) inner = probe.write(id(1), "inner");
  };
  // The outer write uses a callback stream because that kind depends on the native permission.
  EXPECT_EQ(probe.write(id(2), "outer"), 1);
  EXPECT_EQ(inner, 1);
}

TEST(ChannelLayer, ReceivedMessagesOutsideTheRulesEndTheSession) {
  struct Case {
    const char* name;
    const char* kind;
    std::string message;
    bool binary;
    Json closed;
  };
  const Json failed = {{"event", "closed"}, {"reason", "RTC_OPERATION_FAILED"}, {"operation", "channel_message"}};
  // Two kinds of ending are expected. A text message or one over 65,536 bytes is reported directly
  // as RTC_CHANNEL_MESSAGE. The others have a permitted form but fail while being handled, and are
  // reported as a failed "channel_message" operation. In the 513-byte row the JSON around the
  // padding takes 19 bytes, hence 513 - 19 characters of padding.
  const Case cases[] = {
      {"text", "control", "hello", false, {{"event", "closed"}, {"reason", "RTC_CHANNEL_MESSAGE"}}},
      {"over 65,536 bytes", "control", std::string(65'537, 'x'), true,
       {{"event", "closed"}, {"reason", "RTC_CHANNEL_MESSAGE"}}},
      {"empty", "control", "", true, failed},
      {"513-byte bootstrap", "bootstrap", "{\"op\":\"x\",\"pad\":\"" + std::string(513 - 19, 'p') + "\"}", true, failed},
      {"bootstrap without op", "bootstrap", "{}", true, failed},
      {"bound with an extra member", "bootstrap",
       "{\"binding_digest\":\"" + std::string(64, 'a') + "\",\"op\":\"bound\",\"x\":1}", true, failed},
      {"bound with an upper-case digest", "bootstrap",
       "{\"binding_digest\":\"" + std::string(64, 'A') + "\",\"op\":\"bound\"}", true, failed},
  };
  for (const auto& row : cases) {
    Application application;
    PeerProbe probe(host_document(), application);
    // A bootstrap channel is only accepted under the attempt id; with id(1) the row would fail at
    // announce and never reach its message.
    const auto stream = std::string(row.kind) == "bootstrap" ? kAttempt : id(1);
    const auto made = channel(row.kind, stream);
    ASSERT_EQ(probe.announce(made), "") << row.name;
    made->arrive(row.message, row.binary);
    ASSERT_TRUE(wait_for([&] { return !closed_event(application).is_null(); })) << row.name;
    EXPECT_EQ(closed_event(application), row.closed) << row.name;
  }
}

TEST(ChannelLayer, InboundFloodCancelsTheSession) {
  Application application;
  PeerProbe probe(host_document(), application);
  const auto control = channel("control", id(1));
  ASSERT_EQ(probe.announce(control), "");
  // Hold the signaling thread so that nothing is taken off the queue.
  std::promise<void> release;
  // The shared future can be copied into the posted task, which a plain future cannot, being
  // move-only.
  auto held = release.get_future().share();
  // Charged with 0 bytes, so the holding task takes nothing from the byte budget that the test is
  // about to fill.
  probe.peer_->post("hold", [held](Peer&) { held.wait(); }, 0);
  const std::string piece(65'536, 'x');
  // 64 x 65,536 = 4,194,304 bytes fills the bound exactly, which is still allowed; the single byte
  // after it goes over.
  for (int i = 0; i < 64; ++i) control->arrive(piece);
  EXPECT_TRUE(closed_event(application).is_null());
  control->arrive("x");  // one byte beyond 4 MiB pending
  // The held thread has to be let go before the wait, as it is the one the peer's queued work runs
  // on.
  release.set_value();
  ASSERT_TRUE(wait_for([&] { return !closed_event(application).is_null(); }));
  EXPECT_EQ(closed_event(application), (Json{{"event", "closed"}, {"reason", "LOCAL_CANCELLED"}}));
}

// A zero-filled input packet with its tag at byte offset 4. Packets of 4 bytes or fewer have no
// room for a tag and stay all zeros.
std::string packet(std::size_t length, std::uint8_t tag) {
  std::string bytes(length, '\0');
  if (length > 4) bytes[4] = static_cast<char>(tag);
  return bytes;
}

TEST(ChannelLayer, MalformedInputPacketsRetireInput) {
  struct Case {
    const char* name;
    const char* kind;
    std::string packet;
    bool delivered;
  };
  // The host takes tag 3 on "input" and tag 5 on "input-ordered", from 32 bytes upwards. The
  // refused rows each break one rule: 31 bytes is one too short, tag 4 belongs to the player's
  // direction, and tag 3 is valid but on the wrong channel.
  const Case cases[] = {
      {"input, 32 bytes, tag 3", "input", packet(32, 3), true},
      {"input, 1,200 bytes", "input", packet(1'200, 3), true},
      {"input-ordered, tag 5", "input-ordered", packet(64, 5), true},
      {"input, 31 bytes", "input", packet(31, 3), false},
      {"input, the player's tag", "input", packet(64, 4), false},
      {"input-ordered, tag 3", "input-ordered", packet(64, 3), false},
  };
  for (const auto& row : cases) {
    Application application;
    PeerProbe probe(host_document(), application);
    probe.bind_with_input();
    const auto input = channel("input", id(1));
    const auto ordered = channel("input-ordered", id(2));
    const auto media = channel("media-control", id(3));
    // All three input kinds are open, though only one receives the packet, so the test can see
    // that a bad packet retires the healthy ones too.
    for (const auto& each : {input, ordered, media}) ASSERT_EQ(probe.announce(each), "") << row.name;
    (std::string(row.kind) == "input" ? input : ordered)->arrive(row.packet);
    probe.settle();
    if (row.delivered) {
      EXPECT_EQ(application.input_packets, std::vector<std::string>{row.packet}) << row.name;
      EXPECT_TRUE(application.kinds_of("stream_closed").empty()) << row.name;
      continue;
    }
    EXPECT_TRUE(application.input_packets.empty()) << row.name;
    ASSERT_TRUE(wait_for([&] { return application.kinds_of("stream_closed").size() == 3; })) << row.name;
    auto kinds = application.kinds_of("stream_closed");
    // The order in which the three are closed is not part of the rule, so the names are sorted
    // before they are compared.
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, (std::vector<std::string>{"input", "input-ordered", "media-control"})) << row.name;
    EXPECT_TRUE(closed_event(application).is_null()) << row.name;
    // Before retirement a host that opens media-control is denied, as the test of open shows.
    // Afterwards the call raises no error and is answered by one more "stream_closed", the fourth.
    EXPECT_EQ(probe.run([](Peer& peer) { peer.open("media-control", id(9)); }), "");
    EXPECT_EQ(application.kinds_of("stream_closed").size(), 4u) << "an input kind after retirement is closed at once";
  }
}

TEST(ChannelLayer, LapsedPermissionDrainsThenEndsTheSessionAtTheDeadline) {
  Application application;
  PeerProbe probe(host_document(), application);
  probe.bind_with_input();
  const auto bootstrap = channel("bootstrap", kAttempt);
  const auto control = channel("control", id(1));
  const auto callback = channel("callback", id(2));
  const auto media = channel("media-control", id(3));
  const auto input = channel("input", id(4));
  for (const auto& each : {bootstrap, control, media, input}) ASSERT_EQ(probe.announce(each), "");
  ASSERT_EQ(probe.announce(callback, true), "");
  // Remembers how many events the setup produced, so that the list below holds only what the lapse
  // caused.
  const auto before = application.seen().size();

  // No call follows this change: the peer has to notice the lost permission by itself.
  // "media_ended" is the last event of the sequence, so once it is seen the other two are there as
  // well.
  application.permitted = 0;
  ASSERT_TRUE(wait_for([&] { return !application.kinds_of("media_ended").empty(); }));
  const auto events = application.seen();
  std::vector<std::string> names;
  for (auto i = before; i < events.size(); ++i) names.push_back(events[i].at("event").get<std::string>());
  // The order matters: input is released first, then the callback stream closes, and the end of
  // media comes last.
  EXPECT_EQ(names, (std::vector<std::string>{"input_released", "stream_closed", "media_ended"}));
  EXPECT_EQ(application.kinds_of("stream_closed"), std::vector<std::string>{"callback"});
  EXPECT_EQ(callback->closes, 1);
  EXPECT_EQ(media->closes + input->closes, 0) << "input channels stay open but silent";
  EXPECT_EQ(probe.write(id(1), "still"), 1) << "control keeps working";
  control->arrive("after");
  // The message is dropped without an event or a fault, so only "after" from the control channel
  // reaches the application.
  media->arrive("dropped");
  probe.settle();
  EXPECT_EQ(application.streams, std::vector<std::string>{"after"});
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(closed_event(application).is_null()) << "the session stays open meanwhile";

  // Shifts the peer's time by eight seconds instead of sleeping, which takes the drain past its
  // deadline.
  probe.skew(8s);
  ASSERT_TRUE(wait_for([&] { return !closed_event(application).is_null(); }));
  EXPECT_EQ(closed_event(application), (Json{{"event", "closed"}, {"reason", "NATIVE_PERMISSION_ENDED"}}));
}

TEST(ChannelLayer, OnlyLocalSessionsReuseTheIdOfAClosedChannel) {
  const auto internet = test::internet_document();
  struct Case {
    const char* name;
    Json document;
    const char* protocol;
    const char* second_attach;
  };
  // Each row uses the protocol of its session type, and the first channel is accepted under it. A
  // refusal of the second can then only come from the repeated id.
  const Case cases[] = {
      {"local", host_document(), kLocal, ""},
      {"internet", internet, "zyl-stream-v2", "RTC_CHANNEL_POLICY"},
  };
  for (const auto& row : cases) {
    Application application;
    PeerProbe probe(row.document, application);
    const auto first = rtc::make_ref_counted<FakeChannel>(label("control", id(1)), row.protocol);
    ASSERT_EQ(probe.announce(first), "") << row.name;
    first->Close();
    // The second channel may be attached only once the first is reported closed; earlier, the id
    // would still belong to an open stream. Writing to the closed id gives 0, like an unknown
    // stream.
    ASSERT_TRUE(wait_for([&] { return application.kinds_of("stream_closed").size() == 1; })) << row.name;
    EXPECT_EQ(probe.write(id(1), "x"), 0) << row.name;
    const auto second = rtc::make_ref_counted<FakeChannel>(label("control", id(1)), row.protocol);
    EXPECT_EQ(probe.attach(second), row.second_attach) << row.name;
  }
}

TEST(ChannelLayer, GracefulCloseWaitsForTheQueueAndKeepsBootstrapWhileControlLives) {
  Application application;
  PeerProbe probe(host_document(), application);
  const auto bootstrap = channel("bootstrap", kAttempt);
  const auto control = channel("control", id(1));
  ASSERT_EQ(probe.announce(bootstrap), "");
  ASSERT_EQ(probe.announce(control), "");
  // A full stack buffer keeps "pending" in the peer's queue, so the close request meets a queue
  // that is not empty.
  control->buffered = 1 << 20;
  ASSERT_EQ(probe.write(id(1), "pending"), 1);
  probe.run([](Peer& peer) { peer.close_stream(id(1)); });
  // New writes are turned away as soon as closing starts; otherwise a busy writer could put off
  // the close without end.
  EXPECT_EQ(probe.write(id(1), "late"), 0) << "closing";
  probe.settle();
  EXPECT_EQ(control->closes, 0) << "bytes still queued";
  control->buffered = 0;
  // With the stack free again the queued bytes go out first and the channel closes afterwards,
  // exactly once.
  ASSERT_TRUE(wait_for([&] { return control->closes == 1; }));
  ASSERT_TRUE(wait_for([&] { return application.kinds_of("stream_closed").size() == 1; }));
  {
    std::lock_guard lock(control->mutex);
    // The last message is the one to look at, since the channel's metadata was sent before it.
    EXPECT_EQ(std::string(control->sent.back().begin(), control->sent.back().end()), "pending");
  }
  // Closing one stream on request closes neither the bootstrap channel nor the session.
  EXPECT_EQ(bootstrap->closes, 0);
  EXPECT_TRUE(closed_event(application).is_null());
}

}  // namespace
}  // namespace zyl::internet::webrtc
