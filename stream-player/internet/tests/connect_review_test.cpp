// The review of one internet stream over a recording coordinator: which
// pairing it finds, the inputs it starts with, what it sends, what its view
// shows, what each dismissal decides and when its watchers close it.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/main_queue.hpp"
#include "stream-host/catalog/host_role_text.hpp"
#include "stream-player/internet/connect_review.hpp"
#include "stream-player/internet/tests/support/recording_review_port.hpp"
#include "stream-player/window/rules/live_pairing.hpp"

namespace zyl::player::test {
namespace {

using Json = platform::Json;
using Direction = StreamingRequestDirection;

// kPeer is the other device and kOwn this one; which of them is the requester decides the
// direction a pairing serves.
const std::string kPeer = "11111111-2222-4333-8444-555555555555";
const std::string kOwn = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";
const std::string kIntent = "0a0b0c0d-1e2f-4a3b-8c4d-100000000001";

// A live pairing by default. "revoked_at" is present and null on purpose, because a record without
// the key does not match; the tests spoil one field at a time.
Json pairingRecord(const std::string& requester, const std::string& target, int inputs = 7) {
  return Json{{"id", "pairing"},      {"requester_id", requester}, {"target_id", target},
              {"revoked_at", nullptr}, {"internet_enabled", true}, {"input_devices", inputs}};
}

// A player's snapshot pairing this device to the peer host, and a host's to the peer player.
Json playerSnapshot(Json pairings) { return Json{{"device_id", kOwn}, {"pairings", std::move(pairings)}}; }
Json hostSnapshot(Json pairings) { return Json{{"device_id", kOwn}, {"pairings", std::move(pairings)}}; }

InternetDevice peer(std::string platform = "linux") {
  InternetDevice device;
  device.id = kPeer;
  device.label = "Studio";
  device.platform = std::move(platform);
  device.fingerprint = "ab12";
  return device;
}

// The default mask 5 differs from the pairing's default 7, so a test can tell which of the two was
// used.
Json intent(int inputs = 5) {
  return Json{{"id", kIntent}, {"source", Json{{"name", "Display"}}}, {"input_devices", inputs}};
}

// Opens reviews over a recording port and a hand-driven main queue, and counts how often a review
// asks to be closed.
class ConnectReviewTest : public ::testing::Test {
 public:
  // Builds the review without starting it, so tests can look at the state set by construction
  // alone.
  std::unique_ptr<ConnectReview> open(Direction direction, std::optional<Json> given = std::nullopt,
                                      std::optional<Json> expected = std::nullopt, InternetDevice who = peer()) {
    ConnectReview::Opening opening;
    opening.peer = std::move(who);
    opening.quality = quality;
    opening.direction = direction;
    // A host review names its own source; a given intent replaces that with the intent's source,
    // or with {} if it has none.
    if (direction == Direction::host) opening.source = Json{{"name", "Display"}, {"id", 1}};
    if (given) opening.source = given->value("source", Json::object());
    // Moved after its source has been read on the line above.
    opening.intent = std::move(given);
    opening.expectedPair = std::move(expected);
    return std::make_unique<ConnectReview>(std::move(opening), port, [this] { ++closes; });
  }
  std::unique_ptr<ConnectReview> started(Direction direction, std::optional<Json> given = std::nullopt) {
    auto review = open(direction, std::move(given));
    review->start();
    return review;
  }

  // Work posted to the main queue waits for runPending, which lets a test look at the state before
  // and after it.
  platform::TestMainQueue queue;
  // Tests swap in a fresh port to forget earlier calls. A review keeps the port it was opened
  // with, so the swap has to come before the opening.
  std::shared_ptr<RecordingPort> port = std::make_shared<RecordingPort>();
  PlayerStreamingPreferences quality;
  int closes = 0;
};

// A pairing matches when it is live and its roles fit the direction. Each negative case differs
// from a matching one in a single respect, so a failure points at one rule.
TEST_F(ConnectReviewTest, FindsThePairingOfItsDirection) {
  const auto without = [](Json record, const char* key) {
    record.erase(key);
    return record;
  };
  const auto with = [](Json record, const char* key, Json value) {
    record[key] = std::move(value);
    return record;
  };
  // The same two devices with the roles exchanged, so each record is valid for one side and wrong
  // for the other.
  const Json asHost = pairingRecord(kPeer, kOwn);    // the peer player asked this host
  const Json asPlayer = pairingRecord(kOwn, kPeer);  // this player asked the peer host
  // Has no "device_id", for the cases about an unnamed own side.
  const Json noOwn = Json{{"pairings", Json::array()}};
  struct Case {
    const char* name;
    Direction direction;
    Json snapshot;
    bool matches;
  };
  // The own side has to agree even in absence: unnamed in both the snapshot and the pairing
  // matches, named in just one of them does not.
  const std::vector<Case> cases{
      {"host: requester is the peer", Direction::host, hostSnapshot(Json::array({asHost})), true},
      {"player: target is the peer", Direction::player, playerSnapshot(Json::array({asPlayer})), true},
      {"incoming: as the player", Direction::incomingHost, playerSnapshot(Json::array({asPlayer})), true},
      {"host: the other way round", Direction::host, hostSnapshot(Json::array({asPlayer})), false},
      {"player: the other way round", Direction::player, playerSnapshot(Json::array({asHost})), false},
      {"revoked_at absent", Direction::player, playerSnapshot(Json::array({without(asPlayer, "revoked_at")})), false},
      {"revoked", Direction::player, playerSnapshot(Json::array({with(asPlayer, "revoked_at", "2026-01-01")})),
       false},
      {"internet_enabled absent", Direction::player,
       playerSnapshot(Json::array({without(asPlayer, "internet_enabled")})), false},
      {"internet_enabled false", Direction::player,
       playerSnapshot(Json::array({with(asPlayer, "internet_enabled", false)})), false},
      {"internet_enabled not a Bool", Direction::player,
       playerSnapshot(Json::array({with(asPlayer, "internet_enabled", 1)})), false},
      {"no own id on either side", Direction::player,
       with(noOwn, "pairings", Json::array({without(asPlayer, "requester_id")})), true},
      {"only the pairing names the own side", Direction::player, with(noOwn, "pairings", Json::array({asPlayer})),
       false},
      {"only the snapshot names the own side", Direction::player,
       playerSnapshot(Json::array({without(asPlayer, "requester_id")})), false},
      {"another own id", Direction::player, playerSnapshot(Json::array({pairingRecord("someone", kPeer)})), false},
      {"pairings not an array", Direction::player, Json{{"device_id", kOwn}, {"pairings", asPlayer}}, false},
      {"no pairings", Direction::player, Json{{"device_id", kOwn}}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(livePairing(c.snapshot, c.direction, kPeer).has_value(), c.matches) << c.name;
  }
  // The first live match, in order.
  Json second = asPlayer;
  // A distinct id makes the result tell which record was chosen. The list is a revoked record,
  // this one, then another live one, so "second" proves both the skipping and the order.
  second["id"] = "second";
  const auto found = livePairing(
      playerSnapshot(Json::array({with(asPlayer, "revoked_at", "x"), second, asPlayer})), Direction::player, kPeer);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->at("id"), "second");
}

// `available` is what may be offered and `inputs` what the review begins with; the two part for
// android hosts and for intents.
TEST_F(ConnectReviewTest, StartsWithTheAllowedOrTheInvitedInputs) {
  struct Case {
    const char* name;
    Direction direction;
    Json allowance;  // the pairing's "input_devices"; null: no pairing
    int desktop;
    std::optional<Json> invitation;
    std::string platform;
    int available;
    int inputs;
  };
  // The host case masks 7 with the desktop's 3 and gets 3. As the player the desktop's mask plays
  // no part: 5 stays 5 although the desktop has 1. An intent's 5 is kept even where the pairing
  // allows 1.
  const std::vector<Case> cases{
      {"host: masked by what the desktop takes", Direction::host, 7, 3, std::nullopt, "linux", 3, 3},
      {"player: the pairing's mask", Direction::player, 5, 1, std::nullopt, "linux", 5, 5},
      {"player to an android host", Direction::player, 7, 7, std::nullopt, "android", 7, 0},
      {"host to an android player", Direction::host, 7, 7, std::nullopt, "android", 7, 7},
      {"an intent's mask, unmasked", Direction::incomingHost, 1, 7, intent(5), "linux", 1, 5},
      {"an intent from an android host", Direction::incomingHost, 7, 7, intent(3), "android", 7, 3},
      {"an intent without a mask", Direction::incomingHost, 3, 7, Json{{"id", kIntent}}, "linux", 3, 3},
      {"no pairing", Direction::player, nullptr, 7, std::nullopt, "linux", 0, 0},
      {"a mask that is not an integer", Direction::player, "7", 7, std::nullopt, "linux", 0, 0},
  };
  for (const auto& c : cases) {
    // The roles follow the direction, or the pairing would not be found and each mask would come
    // out as 0.
    Json record = c.direction == Direction::host ? pairingRecord(kPeer, kOwn) : pairingRecord(kOwn, kPeer);
    record["input_devices"] = c.allowance;
    // A null allowance stands for no pairing at all, unlike the string "7", which is a pairing
    // with an unusable mask.
    const Json pairings = c.allowance.is_null() ? Json::array() : Json::array({record});
    port->hostSnapshot = hostSnapshot(pairings);
    port->playerSnapshot = playerSnapshot(pairings);
    port->desktopInputs = c.desktop;
    const auto review = open(c.direction, c.invitation, std::nullopt, peer(c.platform));
    EXPECT_EQ(review->availableInputs(), c.available) << c.name;
    EXPECT_EQ(review->inputs(), c.inputs) << c.name;
    // The review is never started here, so waiting is already settled by construction: true unless
    // there is an invitation to answer.
    EXPECT_EQ(review->waiting(), !c.invitation) << c.name;
    EXPECT_TRUE(review->failure().empty()) << c.name;
  }
}

// Starting sends at once for a host or a player, while an invitation waits for the user. A player
// also needs a live pairing in the snapshot.
TEST_F(ConnectReviewTest, StartSendsWhatItsDirectionSends) {
  const Json found = pairingRecord(kOwn, kPeer, 3);
  const Json expected = Json{{"id", "expected"}};
  struct Case {
    const char* name;
    Direction direction;
    Json pairings;
    std::optional<Json> invitation;
    std::optional<Json> expected;
    std::vector<std::string> calls;
    std::string detail;
    std::optional<Json> sentPair;
  };
  // An expected pairing is sent in place of the one found, but does not replace the search: with
  // an empty snapshot nothing is sent and the detail says so.
  const std::vector<Case> cases{
      {"host: the intent goes at once", Direction::host, Json::array(), std::nullopt, std::nullopt,
       {"beginHostIntent " + kPeer}, "", std::nullopt},
      {"an invitation waits", Direction::incomingHost, Json::array({found}), intent(), std::nullopt, {}, "",
       std::nullopt},
      {"player: the pairing found", Direction::player, Json::array({found}), std::nullopt, std::nullopt,
       {"connect " + kPeer}, "", found},
      {"player: the expected pairing", Direction::player, Json::array({found}), std::nullopt, expected,
       {"connect " + kPeer}, "", expected},
      {"player: no pairing", Direction::player, Json::array(), std::nullopt, std::nullopt, {},
       "text:pair_details_pending", std::nullopt},
      {"player: expected, none in the snapshot", Direction::player, Json::array(), std::nullopt, expected, {},
       "text:pair_details_pending", std::nullopt},
  };
  for (const auto& c : cases) {
    // A fresh port per case keeps calls and the sent pairing from leaking into the next one.
    port = std::make_shared<RecordingPort>();
    port->playerSnapshot = playerSnapshot(c.pairings);
    auto review = open(c.direction, c.invitation, c.expected);
    review->start();
    EXPECT_EQ(port->calls, c.calls) << c.name;
    EXPECT_EQ(port->detailNow, c.detail) << c.name;
    EXPECT_EQ(port->expectedPair, c.sentPair) << c.name;
  }
  // The host's start carries the source and the mask it opened with (none without a pairing).
  port = std::make_shared<RecordingPort>();
  // The returned review is destroyed at the end of this statement; the port still holds what was
  // sent. The new port has no pairings, hence the mask 0.
  started(Direction::host);
  EXPECT_EQ(port->source, (Json{{"name", "Display"}, {"id", 1}}));
  EXPECT_EQ(port->inputs, 0);
}

TEST_F(ConnectReviewTest, TheViewShowsThePeerTheRouteAndTheProfile) {
  // Set before the reviews are opened, as each opening takes its own copy of the quality.
  quality.fps = 30;
  const auto host = open(Direction::host);
  EXPECT_EQ(host->content(), (ConnectReview::Content{
                                 .device = "Studio",
                                 .route = "Internet",
                                 .source = "Display",
                                 .profile = "copy:Resolution, frame rate and audio follow receiver settings.",
                                 .identity = "ab12"}));
  // A player's review shows the summary of its own quality, where the host's shows a fixed
  // sentence, and it has no source to name.
  const auto player = open(Direction::player);
  EXPECT_EQ(player->content(), (ConnectReview::Content{.device = "Studio",
                                                       .route = "Internet",
                                                       .source = "",
                                                       .profile = quality.summary(),
                                                       .identity = "ab12"}));
  Json unnamed = intent();
  // A name that is not text shows as an empty source instead of throwing.
  unnamed["source"] = Json{{"name", 3}};
  EXPECT_EQ(open(Direction::incomingHost, unnamed)->content().source, "");
}

// Checks the buttons through the same presentation step that turns the fields into labels, so
// fields and labels are tested together.
TEST_F(ConnectReviewTest, TheFooterFollowsTheState) {
  // Expected labels go through the same localisation as the shown ones, so the test does not
  // depend on the language.
  const auto label = [](const char* text) { return host::ZYLHostRoleText::localizedCopy(text); };
  struct Case {
    const char* name;
    Direction direction;
    bool invited;
    std::string detail;
    std::string dismiss;
    std::optional<std::string> primary;
    bool waiting;
  };
  // Any message ends the waiting and leaves Close as the one button; even an invitation loses its
  // Accept.
  const std::vector<Case> cases{
      {"player waiting", Direction::player, false, "", label("Cancel request"), std::nullopt, true},
      {"host waiting", Direction::host, false, "", label("Cancel request"), std::nullopt, true},
      {"an invitation", Direction::incomingHost, true, "", label("Decline"), label("Accept"), false},
      {"player with a message", Direction::player, false, "Gone", label("Close"), std::nullopt, false},
      {"an invitation with a message", Direction::incomingHost, true, "Gone", label("Close"), std::nullopt, false},
  };
  for (const auto& c : cases) {
    port->detailNow = c.detail;
    const auto review = open(c.direction, c.invited ? std::optional(intent()) : std::nullopt);
    const auto fields = review->fields();
    EXPECT_EQ(fields.waiting, c.waiting) << c.name;
    EXPECT_EQ(fields.message, c.detail) << c.name;
    const auto shown = StreamingRequestPresentation::of(fields);
    EXPECT_EQ(shown.dismiss.label, c.dismiss) << c.name;
    // Compared as optionals, so a missing primary button has to be missing and not just have an
    // empty label.
    EXPECT_EQ(shown.primary ? std::optional(shown.primary->label) : std::nullopt, c.primary) << c.name;
  }
}

TEST_F(ConnectReviewTest, AcceptingWaitsAndDecliningFromThereAnswersNo) {
  auto review = started(Direction::incomingHost, intent());
  int changes = 0;
  // Registered after the start, so only changes caused by accepting and cancelling are counted.
  review->onChange([&] { ++changes; });
  review->accept();
  EXPECT_EQ(port->decisions, std::vector<bool>{true});
  EXPECT_TRUE(review->waiting());
  // Accepting has to re-render at least once; the exact number is left open.
  EXPECT_GT(changes, 0);
  EXPECT_EQ(StreamingRequestPresentation::of(review->fields()).dismiss.label,
            host::ZYLHostRoleText::localizedCopy("Cancel request"));
  // Cancelling after an acceptance sends a second decision, false, and closes the review.
  review->cancel();
  EXPECT_EQ(port->decisions, (std::vector<bool>{true, false}));
  EXPECT_EQ(closes, 1);
  // Accept without an intent does nothing.
  auto player = started(Direction::player);
  // Start had no pairing to connect with; clearing makes sure that whatever is recorded afterwards
  // comes from accept.
  port->calls.clear();
  player->accept();
  EXPECT_TRUE(port->calls.empty());
}

// Declining and cancelling share one decision: whichever comes first sends it and the other adds
// nothing.
TEST_F(ConnectReviewTest, DecliningDecidesOnceByDirection) {
  struct Case {
    const char* name;
    Direction direction;
    std::optional<Json> invitation;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases{
      {"host", Direction::host, std::nullopt, {"cancelHostIntent"}},
      {"an invitation", Direction::incomingHost, intent(), {"decideIntent " + kIntent}},
      {"player", Direction::player, std::nullopt, {"dropRequest", "cancelDesktop"}},
  };
  for (const auto& c : cases) {
    port = std::make_shared<RecordingPort>();
    closes = 0;
    auto review = open(c.direction, c.invitation);
    review->decline();
    EXPECT_EQ(port->calls, c.calls) << c.name;
    // Declining alone does not close the review; that comes with cancel.
    EXPECT_EQ(closes, 0) << c.name;
    // The close box after the button, or the button after the close box: still once.
    review->cancel();
    // A further decline changes neither the calls nor the count of closes.
    review->decline();
    EXPECT_EQ(port->calls, c.calls) << c.name;
    EXPECT_EQ(closes, 1) << c.name;
  }
  // `port` is still that of the last case, the player, so these lines rely on that case staying
  // last.
  EXPECT_EQ(port->dropped, std::vector<std::string>{kPeer});
  EXPECT_EQ(port->cancelled, std::vector<std::string>{"internet:" + kPeer});
  EXPECT_EQ(port->decisions, std::vector<bool>{});
}

// Changes in the workspace either close the review, when its session is active, or give it a
// failure text.
TEST_F(ConnectReviewTest, TheWorkspaceClosesOrFailsTheReview) {
  struct Case {
    const char* name;
    bool invited;
    // Empty means no session context, true an active one, false one that is not active.
    std::optional<bool> context;
    std::optional<std::string> result;
    int closes;
    std::string failure;
  };
  // An active session closes the review whatever the text says. With an inactive context, the
  // texts for disconnected and unknown status count as failures and "Menghubungkan" does not;
  // without a context "Ditolak" does too. Before an invitation is accepted, such a text is
  // ignored.
  const std::vector<Case> cases{
      {"an active session", false, true, "Anything", 1, ""},
      {"disconnected with a context", false, false, "Koneksi terputus", 0, "Koneksi terputus"},
      {"unknown status with a context", false, false, "Status belum diketahui", 0, "Status belum diketahui"},
      {"another text with a context", false, false, "Menghubungkan", 0, ""},
      {"a text without a context", false, std::nullopt, "Ditolak", 0, "Ditolak"},
      {"no text", false, std::nullopt, std::nullopt, 0, ""},
      {"an invitation not accepted", true, std::nullopt, "Ditolak", 0, ""},
      {"an invitation's active session", true, true, std::nullopt, 1, ""},
  };
  for (const auto& c : cases) {
    port = std::make_shared<RecordingPort>();
    closes = 0;
    // Invited cases keep the player direction, so the invitation is the one thing that differs.
    auto review = started(Direction::player, c.invited ? std::optional(intent()) : std::nullopt);
    port->contextState = c.context;
    port->resultText = c.result;
    port->workspaceChanges();
    // Never inside the announcement.
    EXPECT_EQ(closes, 0) << c.name;
    EXPECT_TRUE(review->failure().empty()) << c.name;
    // The failure text and the close both appear here and not earlier, which the two checks before
    // it pin down.
    queue.runPending();
    EXPECT_EQ(closes, c.closes) << c.name;
    EXPECT_EQ(review->failure(), c.failure) << c.name;
    if (!c.failure.empty()) {
      // Shown instead of the coordinator's detail, with the one button.
      port->detailNow = "detail";
      // The failure takes precedence over a detail set later, and it also ends the waiting.
      EXPECT_EQ(review->fields().message, c.failure) << c.name;
      EXPECT_FALSE(review->fields().waiting) << c.name;
    }
  }
}

// An invitation's review lives as long as the coordinator holds the same intent id; a host's ends
// once its outgoing state is "streaming".
TEST_F(ConnectReviewTest, TheCoordinatorClosesTheReviewItIsDoneWith) {
  struct Case {
    const char* name;
    Direction direction;
    std::optional<Json> invitation;
    std::optional<std::string> incoming;
    std::string outgoing;
    int closes;
  };
  // An intent without an id, for the case where both sides lack one: the two absences count as
  // equal and the review stays.
  Json noID = intent();
  noID.erase("id");
  const std::vector<Case> cases{
      {"the invitation still current", Direction::incomingHost, intent(), kIntent, "", 0},
      {"the invitation gone", Direction::incomingHost, intent(), std::nullopt, "", 1},
      {"another invitation", Direction::incomingHost, intent(), "other", "", 1},
      {"neither has an id", Direction::incomingHost, noID, std::nullopt, "", 0},
      {"host streaming", Direction::host, std::nullopt, std::nullopt, "streaming", 1},
      {"host preparing", Direction::host, std::nullopt, std::nullopt, "preparing", 0},
      {"player: nothing", Direction::player, std::nullopt, std::nullopt, "streaming", 0},
  };
  for (const auto& c : cases) {
    port = std::make_shared<RecordingPort>();
    closes = 0;
    // The port starts out agreeing with the invitation, so the change made after the start is what
    // closes the review.
    port->incoming = c.invitation ? std::optional(kIntent) : std::nullopt;
    if (c.invitation && !c.invitation->contains("id")) port->incoming.reset();
    auto review = started(c.direction, c.invitation);
    int changes = 0;
    review->onChange([&] { ++changes; });
    port->incoming = c.incoming;
    port->outgoing = c.outgoing;
    // Announces the new state; the review reacts when the queue runs, not within this call.
    port->coordinatorChanges();
    EXPECT_EQ(closes, 0) << c.name;
    queue.runPending();
    // A review that closes must not re-render and one that stays re-renders exactly once: 1 - 1 is
    // 0 changes, 1 - 0 is 1.
    EXPECT_EQ(closes, c.closes) << c.name;
    // What stays open re-renders.
    EXPECT_EQ(changes, 1 - c.closes) << c.name;
  }
}

}  // namespace
}  // namespace zyl::player::test
