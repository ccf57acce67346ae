// Media preparation against host snapshots the engine's own services build
// and check: the choice from the player's preferences, the choice from a
// snapshot alone, and the snapshot exchange with its sign-in step.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "codec-preparation/video_decode_session.hpp"
#include "platform/clock.hpp"
#include "platform/main_queue.hpp"
#include "platform/main_task.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/bridge/smart_json.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-player/records/desktop_request_failure.hpp"
#include "stream-player/records/media_error.hpp"
#include "stream-player/records/tests/support/player_pair.hpp"
#include "stream-player/session/desktop_session_context.hpp"
#include "stream-player/session/desktop_sessions.hpp"
#include "stream-player/session/media_preparation.hpp"
#include "stream-player/session/session_texts.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::player {
namespace {

using namespace std::chrono_literals;
using Json = platform::Json;
using Record = DesktopSessions::Record;
using Engine = host::ZYLStreamEngine;
// The void default lets steps without a result be written as Task<>, while the snapshot exchange
// uses Task<Json>.
template <class T = void>
using Task = platform::MainTask<T>;
using Profile = smart::DesktopMediaProfile;
namespace wire = smart::DesktopWire;

const std::string kHost = "host-1";
// One value stands for the source's generation in source(), in the connection stamp and in the
// intents built by the tests. They have to agree, because an intent whose source fields differ
// from the snapshot's ends in "source_changed".
const std::string kGeneration = test::hex32('7');

// One offered row of the host's codec evidence.
struct Row {
  // The bitrate is held in megabits; build() multiplies it by 1,000,000 for the document, so 20
  // becomes 20,000,000. Each name in codecs becomes one encoder entry marked "Supported".
  std::int64_t width;
  std::int64_t height;
  std::int64_t fps;
  std::int64_t mbps;
  std::vector<std::string> codecs = {"h264", "hevc"};
};

// Puts the identity fields shared by the desktop, media and extension parts under the given ones.
// The given fields are merged last, so a field with a name already present, such as "status",
// would replace the default.
Json header(Json fields) {
  Json part{{"product", "ZYL Stream Host"},
            {"status", "ok"},
            {"hostId", kHost},
            {"protocolVersion", 3},
            {"desktopVersion", 3}};
  part.update(fields);
  return part;
}

// A host's answer to "connectionCapabilities", assembled and stamped by the
// engine's own services, so the engine's checks accept it as it is.
struct HostSnapshot {
  // Any word may stand here. build() passes "smart" or "native" through the engine's check and
  // writes the word itself into the document afterwards.
  std::string engine = "native";
  std::int64_t sourceWidth = 1920;
  std::int64_t sourceHeight = 1080;
  // These four ceilings reach the document only after assembly; the checked part uses fixed
  // values. A test can therefore set maxFps to 30 without the engine's check seeing it.
  std::int64_t maxWidth = 3840;
  std::int64_t maxHeight = 2160;
  std::int64_t maxFps = 60;
  std::int64_t maxBitrate = 100;
  // Unlike the ceilings above, this mask goes through the engine's check during assembly, so it
  // must be a value the check accepts. The mask test shows its effect on HEVC: 2 closes it and 8
  // opens it.
  int rtpMask = 266;
  bool signIn = false;
  std::vector<Row> rows = {{1920, 1080, 60, 20}, {1280, 720, 60, 10}};

  // Tests compare the record's source with this whole object, so a field added or changed here is
  // expected in the record as well.
  Json source() const {
    return Json{{"id", "default"}, {"generation", kGeneration}, {"name", "Display 1"}, {"x", 0},  {"y", 0},
                {"width", sourceWidth}, {"height", sourceHeight}, {"dpi", 96}, {"rotation", 0}};
  }

  // Works in two stages: the engine's services assemble and check a well-formed snapshot, then a
  // mutable copy takes the values a test wants the player to judge. Values written in the second
  // stage are not seen by the check.
  Json build() const {
    Json profiles = Json::array();
    for (const Row& row : rows) {
      Json encoders = Json::array();
      for (const auto& codec : row.codecs) encoders.push_back({{"codec", codec}, {"support", "Supported"}});
      profiles.push_back({{"profile",
                           {{"width", row.width},
                            {"height", row.height},
                            {"fps", row.fps},
                            {"bitDepth", 8},
                            {"bitrate", row.mbps * 1'000'000},
                            {"lowLatency", true},
                            {"hdr", false},
                            {"chroma444", false}}},
                          {"encoders", encoders}});
    }
    // The same stamp is used below as both "before" and "after", which describes a host that did
    // not change while it was answering. Its source is the generation that source() reports.
    const Json stamp = smart::ZYLSmartJSON::checked(Json{{"op", "connection_stamp"},
                                                         {"source", kGeneration},
                                                         {"desktop", "1"},
                                                         {"context", "test"},
                                                         {"generation", 42u},
                                                         {"settings", "{}"}});
    // The requested profile is fixed at 1920x1080, 60 frames and 20 megabits, whatever the rows
    // offer or a test later asks of the player. It belongs to the assembly, not to the choice
    // under test.
    const Json requested{{"width", 1920}, {"height", 1080},    {"fps", 60},     {"bitDepth", 8},
                         {"bitrate", 20'000'000}, {"lowLatency", true}, {"hdr", false}, {"chroma444", false}};
    // The evidence goes in as "evidence" but is read from the finished document as
    // "codecEvidence"; tests that damage it have to use the second name.
    const Json snapshot = smart::ZYLSmartJSON::checked(Json{
        {"op", "connection_snapshot"},
        {"host", kHost},
        {"desktop", header({{"desktopConsentRequired", false}, {"busy", false}, {"sources", Json::array({source()})}})},
        {"media", header({{"maxWidth", 3840},
                          {"maxHeight", 2160},
                          {"maxFps", 60},
                          {"maxBitrateMbps", 100},
                          {"mediaPolicyVersion", 1},
                          {"uncapped", false},
                          {"fpsSanityLimit", 1000},
                          {"rtpCodecMask", rtpMask},
                          {"adaptiveFps", false},
                          {"streamEngine", engine == "smart" ? "smart" : "native"}})},
        {"evidence", {{"capabilityVersion", 1},
                      {"hostId", kHost},
                      {"status", "ok"},
                      {"desktop", {{"state", "ready"}, {"binding", "1"}}},
                      {"mediaProfiles", profiles}}},
        {"extensions", header({{"capabilityVersion", 2},
                               {"capabilityPort", 48302},
                               {"availableScopes", {{"video", true}, {"audio", true}, {"input", true}}},
                               {"gamepadAvailable", true},
                               {"limits", {{"frameBytes", 65536}, {"normalDesktopOnly", true}}}})},
        {"before", stamp},
        {"after", stamp},
        {"requested", requested},
        {"internet", false}});
    // Written after assembly: the engine's check does not read them, the
    // player does.
    Json document = snapshot;
    // Replaces the word normalised for the check with the one the test gave, so the player meets
    // it unchanged.
    document["media"]["streamEngine"] = engine;
    document["media"]["maxWidth"] = maxWidth;
    document["media"]["maxHeight"] = maxHeight;
    document["media"]["maxFps"] = maxFps;
    document["media"]["maxBitrateMbps"] = maxBitrate;
    if (signIn) {
      // The locked desktop of a sign-in session: video and keyboard only.
      document["codecEvidence"]["desktop"]["state"] = "locked";
      document["extensions"]["availableScopes"]["audio"] = false;
      document["extensions"]["gamepadAvailable"] = false;
    }
    return document;
  }
};

// The host's error document for a status word.
Json hostError(const char* status) {
  // Built by the engine's own service like the snapshot, so a refusal reaches the player in the
  // form the snapshot check reads, with only the status word varying.
  return smart::ZYLSmartJSON::checked(Json{{"op", "connection_error"}, {"host", kHost}, {"status", status}});
}

// What a task ended with, as a word: the engine's code, the wire failure's
// word, a request failure's case, the media error with its cap.
std::string wordOf(const std::exception_ptr& error) {
  // Turns each way a task can end into one string, so a table of cases can compare results of
  // different exception types. The specific handlers come before the std::exception one, which
  // would otherwise take any failure derived from it and lose its word.
  if (!error) return "ok";
  try {
    std::rethrow_exception(error);
  } catch (const smart::ZYLSmartError& failure) {
    return failure.code();
  } catch (const wire::Failure& failure) {
    return failure.what();
  } catch (const DesktopRequestFailure& failure) {
    switch (failure.kind()) {
      case DesktopRequestFailure::Case::noProfile: return "noProfile";
      case DesktopRequestFailure::Case::invalidHost: return "invalidHost";
      case DesktopRequestFailure::Case::busy: return "busy";
      case DesktopRequestFailure::Case::decoder: return "decoder";
    }
  } catch (const MediaError& failure) {
    // The cap is part of the word, so a refusal at a limit of 5 reads "bitrateLimit:5" and a wrong
    // limit fails the comparison.
    return "bitrateLimit:" + std::to_string(failure.limit());
  } catch (const platform::CancellationError&) {
    return "cancelled";
  } catch (const std::exception& failure) {
    // The prefix keeps an unexpected exception from passing as an expected word when its text
    // happens to match, and puts that text in the test's output.
    return std::string("other: ") + failure.what();
  }
  // Reached only when a request failure has a kind the switch does not list, since the other
  // handlers return on their own.
  return "other";
}

// Takes the task by value so that this coroutine's frame owns it while it runs. The word is shared
// with the caller and stays empty until the task ends, which is how run() tells an unfinished task
// from a failed one.
Task<> watched(Task<> task, std::shared_ptr<std::optional<std::string>> word) {
  try {
    co_await task;
    *word = "ok";
  } catch (...) {
    *word = wordOf(std::current_exception());
  }
}

// A step that does not finish until its signal is completed. No test completes the fixture's
// signal, so a road that reaches this step stays there.
Task<> held(platform::OneShot<bool> until) { co_await until; }
// Wraps a ready document as the task the control step must return. The reply is taken by value
// because the coroutine's frame has to own it until it is awaited.
Task<Json> answered(Json reply) { co_return reply; }

// The defaults ask for an automatic size at 60 frames, which the default HostSnapshot can satisfy;
// tests change just the part they are about.
PlayerStreamingPreferences preferences(std::string resolution = "auto", std::int64_t fps = 60,
                                       std::int64_t bitrate = 0) {
  PlayerStreamingPreferences preference;
  preference.resolution = std::move(resolution);
  preference.fps = fps;
  preference.bitrateLimitMbps = bitrate;
  return preference;
}

// Runs the media steps of a real DesktopSessions without a host. open() starts a request whose own
// media step is held, then choose(), fromSnapshot() or a direct call runs one step on that record.
// The control hook plays the host, and the vectors at the end record what was asked of it and of
// the decoder provider.
class PlayerMediaTest : public testing::Test {
 public:
  void SetUp() override {
    // The road waits in its media step; the tests run the steps themselves.
    sessions->steps.prepareMedia = [this](Record, auto, auto) { return held(hold); };
    sessions->steps.snapshotMedia = [this](Record, auto, auto) { return held(hold); };
    // Stands in for the exchange with the host: it keeps each document and the time it was sent,
    // so tests can count the questions and measure the gaps between them.
    sessions->steps.control = [this](Record, Json document, auto) {
      queries.push_back(document);
      asked.push_back(platform::monotonicNow());
      // Replies are taken in order and the last one stays. With {pending, snapshot} the first
      // question gets pending and every later one the snapshot; a single reply answers any number
      // of questions. With no replies the answer is an empty object.
      Json reply = replies.empty() ? Json::object() : replies.front();
      if (replies.size() > 1) replies.erase(replies.begin());
      return answered(std::move(reply));
    };
    // Logs each question in a form such as "1920x1080@60", with " smart" added when that flag is
    // set, then claims both H.264 and HEVC at exactly the size and rate asked for. Limits seen in
    // the tests thus come from the snapshot or the preferences, not from the decoder.
    sessions->decoderCapabilities = [this](std::int64_t width, std::int64_t height, std::int64_t fps, bool smart) {
      provided.push_back(std::to_string(width) + "x" + std::to_string(height) + "@" + std::to_string(fps) +
                         (smart ? " smart" : ""));
      return core::ZYLReceiverMediaCapabilities(true, true, false, false, false, width, height, fps, 2, false, true);
    };
    // Reads the member at the time of the call, so a test may change library after SetUp and the
    // next choice sees it.
    sessions->smartLibrary = [this] { return library; };
  }
  // The record is disposed while the queue still exists, and settling afterwards lets the work
  // this leaves behind run before the members it refers to are destroyed.
  void TearDown() override {
    if (auto record = weak.lock()) sessions->dispose(*record);
    settle();
  }

  // A registered record for a target whose checks always pass, so that its
  // trust record and platform can be whatever a test needs.
  Record open(std::string platform = "linux", int inputs = 3, std::optional<host::ZYLLocalPending> intent = {}) {
    // A record being released no longer counts as the host's session.
    if (auto previous = weak.lock()) {
      sessions->dispose(*previous);
      settle();
    }
    // The platform is set on both the computer and its trust record so the two agree. The input
    // number goes to the trust record alone, and the sign-in test depends on it.
    DesktopTarget target = pair.target();
    target.internetAuthority = [] {};
    target.computer.platform = platform;
    target.localRecord->platform = platform;
    target.localRecord->inputDevices = inputs;
    sessions->request(target, Profile(1920, 1080, 60, 20, "normal", "auto"), preferences(), std::move(intent));
    // The request has to run up to its held media step before the record is looked up; the record
    // is then in the state in which the real road would begin choosing media.
    settle();
    Record record = sessions->context("computer-1");
    // Only a weak reference is kept, so the fixture does not prolong a record that the sessions
    // and the test have let go. TearDown() and the next open() dispose it if it is still alive.
    weak = record;
    return record;
  }

  // Drives a task to its end and returns its word. It does not advance a test clock, so a task
  // waiting for time fails the check and gives "unfinished"; the tests about waiting run their own
  // loops instead.
  std::string run(Task<> task) {
    auto word = std::make_shared<std::optional<std::string>>();
    Task<> watching = watched(std::move(task), word);
    settle();
    EXPECT_TRUE(watching.done());
    return word->value_or("unfinished");
  }
  // The profile comes from the checked preferences, as chooseMedia() expects both. That check is
  // evaluated here, outside the watched task, so an exception from it would leave choose() instead
  // of becoming a word.
  std::string choose(const Record& record, const Json& snapshot, const PlayerStreamingPreferences& preference,
                     std::optional<host::ZYLLocalPending> intent = {}) {
    return run(sessions->chooseMedia(record, preference, preference.checked().profile, snapshot, std::move(intent)));
  }
  // The counterpart of choose() for a snapshot alone: the requested profile is passed as it is and
  // no preferences are involved.
  std::string fromSnapshot(const Record& record, const Json& snapshot, Profile requested = {1920, 1080, 60, 20,
                                                                                             "normal", "auto"},
                           std::optional<host::ZYLLocalPending> intent = {}) {
    return run(sessions->snapshotChoice(record, snapshot, std::move(requested), std::move(intent)));
  }

  // Returns after 30 passes in a row that found nothing to run, with a millisecond's sleep after
  // each. Any work starts the count again, which gives work posted from another thread time to
  // arrive. Each call therefore costs at least about 30 ms of real time, even under a test clock.
  void settle() {
    for (int quiet = 0; quiet < 30;) {
      if (queue.runPending() == 0) {
        ++quiet;
        std::this_thread::sleep_for(1ms);
      } else {
        quiet = 0;
      }
    }
  }

  // The order of these members matters. The folder exists before the variables that point into it,
  // and both are in place before the pair and the sessions are made, so whatever those store goes
  // to the temporary folder. Destruction runs the other way round.
  test::TempFolder folder;
  test::ScopedEnvironment config{"XDG_CONFIG_HOME", (folder.path() / "config").string()};
  test::ScopedEnvironment data{"XDG_DATA_HOME", (folder.path() / "data").string()};
  test::ScopedEnvironment cache{"XDG_CACHE_HOME", (folder.path() / "cache").string()};
  platform::TestMainQueue queue;
  test::PlayerPair pair;
  std::shared_ptr<DesktopSessions> sessions = DesktopSessions::create(28013);
  platform::OneShot<bool> hold;
  std::weak_ptr<DesktopSessions::Context> weak;
  // The codec mask of the smart engine's library; an empty value means there is no library.
  std::optional<std::uint16_t> library = std::uint16_t{266};
  std::vector<Json> replies;
  std::vector<Json> queries;
  std::vector<platform::Nanoseconds> asked;
  std::vector<std::string> provided;
};

// The profile is given with mode "uncapped" and codec "hevc" on purpose: the document must say
// "auto" and have no mode at all. Comparing the whole object also catches a field that should not
// be there.
TEST(PlayerMediaDocuments, TheQueryAsksForTheProfileAtEightBitLowLatencyWithoutItsModeOrCodec) {
  const Json query = DesktopConnectionCapabilities::request("player-1", "host-1", Profile(2560, 1440, 120, 35,
                                                                                        "uncapped", "hevc"));
  const Json expected{{"product", "ZYL Stream Receiver"},
                      {"protocolVersion", 3},
                      {"desktopVersion", 3},
                      {"command", "connectionCapabilities"},
                      {"capabilityVersion", 5},
                      {"receiverId", "player-1"},
                      {"hostId", "host-1"},
                      {"sessionWidth", 2560},
                      {"sessionHeight", 1440},
                      {"sessionFps", 120},
                      {"bitrateMbps", 35},
                      {"bitDepth", 8},
                      {"lowLatency", true},
                      {"hdr", false},
                      {"chroma444", false},
                      {"codec", "auto"}};
  EXPECT_EQ(query, expected);
}

TEST(PlayerMediaDocuments, AnIntentMustNameTheSourceExactlyAsTheHostDoes) {
  const Json source{{"id", "default"}, {"generation", kGeneration}, {"width", 2560}, {"height", 1440}};
  const Json envelope{{"sourceId", "default"}, {"sourceGeneration", kGeneration}, {"sourceWidth", 2560},
                      {"sourceHeight", 1440}};
  EXPECT_NO_THROW(checkIntentSource(envelope, source));
  struct Case {
    const char* name;
    Json envelope;
    Json source;
  };
  // Each variant breaks one field. A missing field on one side counts as a difference, and the
  // text "2560" does not match the number 2560.
  Json narrower = envelope;
  narrower["sourceWidth"] = 1920;
  Json noWidth = envelope;
  noWidth.erase("sourceWidth");
  Json textWidth = envelope;
  textWidth["sourceWidth"] = "2560";
  Json bare = source;
  bare.erase("generation");
  Json noGeneration = envelope;
  noGeneration.erase("sourceGeneration");
  for (const Case& c : {Case{"other width", narrower, source}, Case{"width only at the host", noWidth, source},
                        Case{"width as text", textWidth, source},
                        Case{"generation only in the envelope", envelope, bare}}) {
    try {
      checkIntentSource(c.envelope, c.source);
      ADD_FAILURE() << c.name;
    } catch (const smart::ZYLSmartError& failure) {
      EXPECT_EQ(failure.code(), "source_changed") << c.name;
    }
  }
  EXPECT_NO_THROW(checkIntentSource(noGeneration, bare)) << "absent on both sides agrees";
}

// The plain successful choice, which shows every part of the record that a snapshot fills. The
// provider is asked once for each of the two default offers, in the order of the rows.
TEST_F(PlayerMediaTest, TheHostsSnapshotDecidesEngineSourceMediaDecoderAndExtensions) {
  const Record record = open();
  HostSnapshot host;
  ASSERT_EQ(choose(record, host.build(), preferences()), "ok");
  EXPECT_EQ(record->engine, Engine::native);
  EXPECT_EQ(record->source, host.source());
  ASSERT_TRUE(record->media);
  EXPECT_EQ(record->media->width, 1920);
  EXPECT_EQ(record->media->height, 1080);
  EXPECT_EQ(record->media->fps, 60);
  EXPECT_EQ(record->media->fpsMode, "normal");
  ASSERT_TRUE(record->decoder);
  EXPECT_EQ(record->decoder->displayWidth, 1920);
  EXPECT_EQ(record->decoder->maximumRefreshRate, 60);
  EXPECT_TRUE(record->decoder->h264Supported);
  EXPECT_FALSE(record->smartMedia) << "the native engine sends no smart media";
  EXPECT_EQ(record->availableExtras, wire::kInputScope);
  EXPECT_EQ(record->extensionPort, 48302);
  EXPECT_TRUE(record->gamepadAvailable);
  EXPECT_EQ(provided, (std::vector<std::string>{"1920x1080@60", "1280x720@60"}));
}

TEST_F(PlayerMediaTest, EachDefectOfTheSnapshotHasItsOwnFailure) {
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    std::string word;
  };
  // The return type must be spelled as a reference; without it the lambda would return a copy and
  // the cases would change that instead of the snapshot.
  const auto sources = [](Json& s) -> Json& { return s["desktop"]["sources"]; };
  // Each case damages one thing in a snapshot that otherwise succeeds, so the word belongs to that
  // damage. A ceiling of 1001 is refused as malformed, while 50 is well formed and fails only
  // against the preferred 60.
  const std::vector<Case> cases{
      {"busy desktop", [](Json& s) { s["desktop"]["busy"] = true; }, "invalidHost"},
      {"two sources", [&](Json& s) { sources(s).push_back(sources(s)[0]); }, "unsupported"},
      {"no source", [&](Json& s) { sources(s) = Json::array(); }, "unsupported"},
      {"engine in capitals", [](Json& s) { s["media"]["streamEngine"] = "Smart"; }, "invalidHost"},
      {"empty engine", [](Json& s) { s["media"]["streamEngine"] = ""; }, "invalid_request"},
      {"no media", [](Json& s) { s.erase("media"); }, "invalid_request"},
      {"no desktop", [](Json& s) { s.erase("desktop"); }, "invalid_request"},
      {"frame-rate ceiling 0", [](Json& s) { s["media"]["maxFps"] = 0; }, "invalid_request"},
      {"frame-rate ceiling 1001", [](Json& s) { s["media"]["maxFps"] = 1001; }, "invalid_request"},
      {"bitrate ceiling 101", [](Json& s) { s["media"]["maxBitrateMbps"] = 101; }, "invalid_request"},
      {"width ceiling 3842", [](Json& s) { s["media"]["maxWidth"] = 3842; }, "invalid_request"},
      {"codec mask 267", [](Json& s) { s["media"]["rtpCodecMask"] = 267; }, "invalid_request"},
      {"frame-rate ceiling under the preference", [](Json& s) { s["media"]["maxFps"] = 50; },
       "player_media_fps_limit"},
      {"no codec evidence", [](Json& s) { s.erase("codecEvidence"); }, "invalid_request"},
      {"no offered profiles", [](Json& s) { s["codecEvidence"].erase("mediaProfiles"); }, "noProfile"},
      {"offered profiles not a list", [](Json& s) { s["codecEvidence"]["mediaProfiles"] = Json::object(); },
       "noProfile"},
      {"an offered profile not an object", [](Json& s) { s["codecEvidence"]["mediaProfiles"].push_back(1); },
       "noProfile"},
      {"offered frame rate 0", [](Json& s) { s["codecEvidence"]["mediaProfiles"][0]["profile"]["fps"] = 0; },
       "invalid_request"},
      {"no offered profile at the preferred rate",
       [](Json& s) {
         // All rows have to change: a single offer left at 60 would still be considered for the
         // preferred rate.
         for (auto& row : s["codecEvidence"]["mediaProfiles"]) row["profile"]["fps"] = 30;
       },
       "player_media_profile_unverified"},
      {"no extension offer", [](Json& s) { s.erase("extensions"); }, "invalid_request"},
      {"extension offer with another status", [](Json& s) { s["extensions"]["status"] = "busy"; }, "unsupported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new record for each case is needed because a failed choice keeps what it had already
    // written, which the next case would inherit.
    const Record record = open();
    Json snapshot = HostSnapshot().build();
    c.change(snapshot);
    EXPECT_EQ(choose(record, snapshot, preferences()), c.word);
    sessions->dispose(*record);
    settle();
  }
}

// Fixes the order of the writes: engine and source are stored before the frame-rate ceiling is
// compared, media only after. Here the ceiling of 30 is below the preferred 60, so the first two
// are present and media is empty.
TEST_F(PlayerMediaTest, WhatWasWrittenBeforeAFailureStays) {
  const Record record = open();
  HostSnapshot host;
  host.engine = "smart";
  host.maxFps = 30;
  ASSERT_EQ(choose(record, host.build(), preferences()), "player_media_fps_limit");
  EXPECT_EQ(record->engine, Engine::smart);
  EXPECT_EQ(record->source, host.source());
  EXPECT_FALSE(record->media);
}

// The rate is in thousandths of a hertz. A display at 59,940 is accepted for 60 frames although it
// is 60 units short of 60,000, while 50,000 is refused.
TEST_F(PlayerMediaTest, TheDisplayMustKeepUpWithThePreferredRate) {
  for (const auto& [milliHz, word] : std::vector<std::pair<std::int64_t, std::string>>{
           {59'940, "ok"}, {50'000, "player_media_display_limit"}}) {
    SCOPED_TRACE(milliHz);
    const Record record = open();
    record->displayMilliHz = milliHz;
    EXPECT_EQ(choose(record, HostSnapshot().build(), preferences()), word);
    sessions->dispose(*record);
    settle();
  }
}

// The source is 2560x1440 although the host offers 3840x2160. The fixed larger size is refused;
// the automatic one drops that offer and chooses among the remaining two.
TEST_F(PlayerMediaTest, AFixedSizeNeedsTheSourceButAutoWorksWithinIt) {
  HostSnapshot host;
  host.sourceWidth = 2560;
  host.sourceHeight = 1440;
  host.rows = {{3840, 2160, 60, 50}, {2560, 1440, 60, 35}, {1920, 1080, 60, 20}};
  const Record fixed = open();
  EXPECT_EQ(choose(fixed, host.build(), preferences("3840x2160")), "player_media_source_limit");
  sessions->dispose(*fixed);
  settle();

  // The fixed choice may have left questions in the log, and the comparison below is about the
  // automatic choice alone.
  provided.clear();
  const Record automatic = open();
  ASSERT_EQ(choose(automatic, host.build(), preferences("auto")), "ok");
  ASSERT_TRUE(automatic->media);
  EXPECT_LE(automatic->media->width, 2560);
  EXPECT_LE(automatic->media->height, 1440);
  EXPECT_EQ(provided, (std::vector<std::string>{"2560x1440@60", "1920x1080@60"}))
      << "offers beyond the source never enter the decoded table";
}

TEST_F(PlayerMediaTest, SixtyFiveOffersFailBeforeAnyIsReadAndOtherRatesStayOutOfTheTable) {
  HostSnapshot host;
  Json snapshot = host.build();
  // A reference into the snapshot, so the rows added below lengthen the document itself. The two
  // default offers are filled up to 65 with copies of the first.
  Json& rows = snapshot["codecEvidence"]["mediaProfiles"];
  while (rows.size() < 65) rows.push_back(rows[0]);
  const Record crowded = open();
  EXPECT_EQ(choose(crowded, snapshot, preferences()), "noProfile");
  EXPECT_TRUE(provided.empty());
  sessions->dispose(*crowded);
  settle();

  // Five offers lead to two questions: the ones at 30 and 120 frames are left out, and the two at
  // 1920x1080 and 60 differ only in bitrate and share one.
  host.rows = {{1920, 1080, 30, 10}, {1920, 1080, 60, 20}, {1920, 1080, 60, 15}, {1280, 720, 120, 20},
               {1280, 720, 60, 10}};
  const Record record = open();
  ASSERT_EQ(choose(record, host.build(), preferences()), "ok");
  EXPECT_EQ(provided, (std::vector<std::string>{"1920x1080@60", "1280x720@60"}))
      << "one question per size at the preferred rate";
}

TEST_F(PlayerMediaTest, WithoutAProviderTheStoredReportGivesTheDecoders) {
  sessions->decoderCapabilities = nullptr;
  const Record record = open();
  ASSERT_EQ(choose(record, HostSnapshot().build(), preferences()), "player_media_profile_unverified")
      << "no stored report proves a decoder";
}

TEST_F(PlayerMediaTest, TheCodecMaskFollowsEngineAndPlatform) {
  // The host proves only HEVC, which the player decodes: the mask decides
  // whether HEVC stays open.
  struct Case {
    const char* name;
    std::string engine;
    std::string platform;
    int hostMask;
    std::optional<std::uint16_t> library;
    bool chosen;
  };
  // With a host mask of 2, native on linux and windows still chooses HEVC while Android loses it.
  // The smart engine needs HEVC in both masks, so lowering either one to 2 is enough to refuse.
  const std::vector<Case> cases{
      {"native linux ignores the host's mask", "native", "linux", 2, 266, true},
      {"native windows ignores the host's mask", "native", "windows", 2, 266, true},
      {"native Android takes the host's mask", "native", "Android", 2, 266, false},
      {"native Android with HEVC in the host's mask", "native", "Android", 8, 266, true},
      {"smart with host and library offering all three", "smart", "linux", 266, 266, true},
      {"smart takes the host's mask", "smart", "linux", 2, 266, false},
      {"smart takes the library's mask", "smart", "linux", 266, 2, false},
      {"smart without a library", "smart", "linux", 266, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    library = c.library;
    HostSnapshot host;
    host.engine = c.engine;
    host.rtpMask = c.hostMask;
    // Three bitrates at one size give the choice some room. The test does not fix which one wins;
    // it checks that the smart media document carries the bitrate that was chosen.
    host.rows = {{1920, 1080, 60, 20, {"hevc"}}, {1920, 1080, 60, 12, {"hevc"}}, {1920, 1080, 60, 8, {"hevc"}}};
    const Record record = open(c.platform);
    const std::string word = choose(record, host.build(), preferences());
    if (!c.chosen) {
      EXPECT_EQ(word, "player_media_profile_unverified");
      continue;
    }
    ASSERT_EQ(word, "ok");
    EXPECT_EQ(record->media->codec, "hevc");
    EXPECT_EQ(record->smartMedia.has_value(), c.engine == "smart");
    if (record->smartMedia) {
      EXPECT_EQ(record->smartMedia->at("codec"), "hevc");
      EXPECT_EQ(record->smartMedia->at("width"), 1920);
      EXPECT_EQ(record->smartMedia->at("bitrate_mbps"), record->media->bitrateMbps);
    }
  }
}

// The only offer needs 20 megabits and the preference allows 5, so the size and rate fit and the
// bitrate alone is refused.
TEST_F(PlayerMediaTest, ABitrateRefusalCarriesThePreferencesLimit) {
  HostSnapshot host;
  host.rows = {{1920, 1080, 60, 20}};
  const Record record = open();
  EXPECT_EQ(choose(record, host.build(), preferences("1920x1080", 60, 5)), "bitrateLimit:5");
}

TEST_F(PlayerMediaTest, AHostCheckingItsCodecsIsAskedEveryQuarterSecondUntilTheDeadline) {
  platform::ScopedTestClock clock;
  const Record record = open();
  // Set from the test clock, so the five seconds pass only as the loop below advances it.
  record->deadline = clock.now() + 5s;
  // The single reply is repeated for every question, so the host appears to be checking its codecs
  // without end.
  replies = {hostError("codec_pending")};
  // Removes the holding step installed by SetUp(), so that the call below runs the real
  // preparation.
  sessions->steps.prepareMedia = nullptr;
  auto word = std::make_shared<std::optional<std::string>>();
  Task<> preparing = watched(sessions->prepareMedia(record, preferences(), std::nullopt), word);
  // A guard in real time, because the test clock would not end the loop if the task stopped making
  // progress.
  const auto limit = std::chrono::steady_clock::now() + 60s;
  while (!preparing.done() && std::chrono::steady_clock::now() < limit) {
    settle();
    clock.advance(50ms);
  }
  ASSERT_TRUE(preparing.done());
  EXPECT_EQ(*word, "codec_pending");
  // Questions at 0, 250 and so on up to 4750 ms make 20 at most. The clock moves in steps of 50
  // ms, so a question can come a little late, and the lower bound of 18 and the gap limit of 350
  // ms allow for that.
  ASSERT_GE(asked.size(), 18u);
  EXPECT_LE(asked.size(), 20u);
  for (std::size_t i = 1; i < asked.size(); ++i) {
    EXPECT_GE(asked[i] - asked[i - 1], 250ms);
    EXPECT_LT(asked[i] - asked[i - 1], 350ms);
  }
  EXPECT_LT(asked.back(), record->deadline);
  EXPECT_EQ(queries.front().at("command"), "connectionCapabilities");
  const std::size_t count = asked.size();
  clock.advance(2s);
  settle();
  EXPECT_EQ(asked.size(), count) << "nothing is asked after the deadline";
}

TEST_F(PlayerMediaTest, PreferencesTheEngineDoesNotAllowAskNoHost) {
  const Record record = open();
  sessions->steps.prepareMedia = nullptr;
  PlayerStreamingPreferences preference = preferences("1920x1080", 120);
  preference.codec = "h264";  // above 60 frames a second only HEVC is offered
  EXPECT_EQ(run(sessions->prepareMedia(record, preference, std::nullopt)), "noProfile");
  EXPECT_TRUE(queries.empty());
}

TEST(PlayerMediaDocuments, TheSmartMediaDocumentDescribesExactlyTheChosenProfile) {
  HostSnapshot host;
  host.engine = "smart";
  host.rows = {{1920, 1080, 60, 12, {"h264", "hevc"}}};
  const Json snapshot = host.build();
  const Json document =
      DesktopSmartCapabilities::media(snapshot, kHost, Profile(1920, 1080, 60, 12, "normal", "hevc"), 266, false);
  EXPECT_EQ(document.at("width"), 1920);
  EXPECT_EQ(document.at("height"), 1080);
  EXPECT_EQ(document.at("fps"), 60);
  EXPECT_EQ(document.at("bitrate_mbps"), 12);
  EXPECT_EQ(document.at("codec"), "hevc");
  // A codec outside the mask, or another host, is the engine's refusal.
  for (const auto& [host, mask] : std::vector<std::pair<std::string, std::uint16_t>>{{kHost, 2}, {"host-2", 266}}) {
    // Only the exception's type is checked, since the two refusals need not share a code. Any
    // other exception type would leave the loop and fail the test.
    try {
      DesktopSmartCapabilities::media(snapshot, host, Profile(1920, 1080, 60, 12, "normal", "hevc"), mask, false);
      ADD_FAILURE() << host << " " << mask;
    } catch (const smart::ZYLSmartError&) {
    }
  }
}

TEST_F(PlayerMediaTest, ALaterAnswerEndsTheCodecWait) {
  platform::ScopedTestClock clock;
  const Record record = open();
  // The first question gets "codec_pending" and the second the snapshot, so exactly two questions
  // prove that the wait ended with the first usable answer.
  replies = {hostError("codec_pending"),
             HostSnapshot().build()};
  sessions->steps.prepareMedia = nullptr;
  auto word = std::make_shared<std::optional<std::string>>();
  Task<> preparing = watched(sessions->prepareMedia(record, preferences(), std::nullopt), word);
  // Forty steps of 50 ms give two seconds of test time, far more than the quarter second between
  // two questions.
  for (int step = 0; step < 40 && !preparing.done(); ++step) {
    settle();
    clock.advance(50ms);
  }
  ASSERT_TRUE(preparing.done());
  EXPECT_EQ(*word, "ok");
  EXPECT_EQ(asked.size(), 2u);
  ASSERT_TRUE(record->media);
}

// This device's own first inspection holds the choice of media: it goes on
// once the inspection ends, and gives up at the request's deadline.
TEST_F(PlayerMediaTest, ThisDevicesOwnInspectionHoldsTheChoiceUntilItEnds) {
  for (const bool ends : {true, false}) {
    SCOPED_TRACE(ends ? "ends" : "outlasts the deadline");
    platform::ScopedTestClock clock;
    const Record record = open();
    record->deadline = clock.now() + 5s;
    replies = {HostSnapshot().build()};
    asked.clear();
    // The holding step is kept and put back at the end of each round, because the next open()
    // relies on it to stop the road at its media step.
    const auto holding = std::exchange(sessions->steps.prepareMedia, nullptr);
    const auto until = clock.now() + 2s;
    // In the first round the inspection ends after two seconds, inside the five-second deadline.
    // In the second it goes on without end, so only the deadline can stop the wait.
    sessions->codecsInspecting = [&] { return !ends || platform::monotonicNow() < until; };
    std::vector<std::string> told;
    sessions->changed = [&](const std::string&, const std::string& text) { told.push_back(text); };
    auto word = std::make_shared<std::optional<std::string>>();
    Task<> preparing = watched(sessions->prepareMedia(record, preferences(), std::nullopt), word);
    // Up to 200 steps of 50 ms are ten seconds of test time, enough to pass the deadline in both
    // rounds.
    for (int step = 0; step < 200 && !preparing.done(); ++step) {
      settle();
      clock.advance(50ms);
    }
    ASSERT_TRUE(preparing.done());
    EXPECT_EQ(asked.size(), 1u) << "the host is asked once";
    EXPECT_EQ(told, std::vector<std::string>{host::ZYLHostRoleText::localizedCopy(kInspectionRunning)})
        << "the wait shows once";
    if (ends) {
      EXPECT_EQ(*word, "ok");
      EXPECT_GE(platform::monotonicNow(), until);
      EXPECT_TRUE(record->media);
    } else {
      EXPECT_EQ(*word, "codec_pending");
      EXPECT_FALSE(record->media);
    }
    // This hook and the next one refer to variables of this round, so both are replaced before
    // those go out of scope and before disposing the record can call them.
    sessions->codecsInspecting = nullptr;
    sessions->changed = [](auto&, auto&) {};
    sessions->steps.prepareMedia = holding;
    sessions->dispose(*record);
    settle();
  }
}

TEST_F(PlayerMediaTest, ALockedWindowsHostIsAskedAgainInSignInModeWithKeyboardOnly) {
  const Json offered = hostError("windows_sign_in_available");
  HostSnapshot locked;
  locked.signIn = true;
  const Json signInSnapshot = locked.build();

  const Record record = open("windows", 3);
  replies = {offered, signInSnapshot};
  auto snapshot = std::make_shared<Json>();
  // The task's word is all that run() returns, so the document is handed out through a shared
  // pointer. Both arguments are taken by value and thus live in the coroutine's frame.
  const auto take = [](Task<Json> asking, std::shared_ptr<Json> into) -> Task<> { *into = co_await asking; };
  ASSERT_EQ(run(take(sessions->localSnapshot(record, Profile(1920, 1080, 60, 20, "normal", "auto")), snapshot)), "ok");
  ASSERT_EQ(queries.size(), 2u);
  EXPECT_FALSE(queries[0].contains("windows_sign_in"));
  EXPECT_EQ(queries[1].at("windows_sign_in"), true);
  EXPECT_EQ(*snapshot, signInSnapshot);
  EXPECT_TRUE(record->windowsSignIn);
  // The trust record granted 3, and sign-in mode narrows it to 2, the keyboard alone. A record
  // that granted 1 has no keyboard, which is why the first refused case below fails.
  EXPECT_EQ(record->grantedInputs, 2);
  sessions->dispose(*record);
  settle();

  // Without the keyboard grant, on another platform, or once in sign-in
  // mode, the offer is the snapshot check's failure.
  for (const auto& [platform, inputs] : std::vector<std::pair<std::string, int>>{{"windows", 1}, {"Windows", 3}}) {
    SCOPED_TRACE(platform + " " + std::to_string(inputs));
    queries.clear();
    replies = {offered};
    const Record refused = open(platform, inputs);
    EXPECT_EQ(run(take(sessions->localSnapshot(refused, Profile(1920, 1080, 60, 20, "normal", "auto")), snapshot)),
              "windows_sign_in_available");
    // One question shows that the refused player did not ask again in sign-in mode.
    EXPECT_EQ(queries.size(), 1u);
    EXPECT_FALSE(refused->windowsSignIn);
    sessions->dispose(*refused);
    settle();
  }
}

TEST_F(PlayerMediaTest, ABusyHostIsReportedBusyByTheSnapshotCheck) {
  const Record record = open();
  replies = {hostError("busy")};
  const auto take = [](Task<Json> asking) -> Task<> { co_await asking; };
  EXPECT_EQ(run(take(sessions->localSnapshot(record, Profile(1920, 1080, 60, 20, "normal", "auto")))), "busy");
}

TEST_F(PlayerMediaTest, SnapshotChoiceFailsForEachDefectOfItsTable) {
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    std::string word;
  };
  const auto sources = [](Json& s) -> Json& { return s["desktop"]["sources"]; };
  // The words differ in places from those of choose(): two sources or none are "invalidHost" here
  // and "unsupported" there. The ceilings of 23 frames and 2 megabits are refused as malformed.
  const std::vector<Case> cases{
      {"busy desktop", [](Json& s) { s["desktop"]["busy"] = true; }, "invalidHost"},
      {"two sources", [&](Json& s) { sources(s).push_back(sources(s)[0]); }, "invalidHost"},
      {"no source", [&](Json& s) { sources(s) = Json::array(); }, "invalidHost"},
      {"no source list", [](Json& s) { s["desktop"].erase("sources"); }, "invalidHost"},
      {"engine in capitals", [](Json& s) { s["media"]["streamEngine"] = "Smart"; }, "invalidHost"},
      {"busy not a flag", [](Json& s) { s["desktop"]["busy"] = 1; }, "invalid_request"},
      {"no media", [](Json& s) { s.erase("media"); }, "invalid_request"},
      {"source without a width", [&](Json& s) { sources(s)[0].erase("width"); }, "invalid_request"},
      {"frame-rate ceiling 23", [](Json& s) { s["media"]["maxFps"] = 23; }, "invalid_request"},
      {"bitrate ceiling 2", [](Json& s) { s["media"]["maxBitrateMbps"] = 2; }, "invalid_request"},
      {"height ceiling 2162", [](Json& s) { s["media"]["maxHeight"] = 2162; }, "invalid_request"},
      {"extension offer without limits", [](Json& s) { s["extensions"].erase("limits"); }, "invalid_request"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Record record = open();
    Json snapshot = HostSnapshot().build();
    c.change(snapshot);
    EXPECT_EQ(fromSnapshot(record, snapshot), c.word);
    sessions->dispose(*record);
    settle();
  }
}

// The default request of 1920x1080 meets a source of 1280x720, and the size is reduced instead of
// refused, unlike a fixed size in the preferences.
TEST_F(PlayerMediaTest, SnapshotChoiceCapsTheRequestToTheSource) {
  HostSnapshot host;
  host.sourceWidth = 1280;
  host.sourceHeight = 720;
  const Record record = open();
  ASSERT_EQ(fromSnapshot(record, host.build()), "ok");
  ASSERT_TRUE(record->media);
  EXPECT_LE(record->media->width, 1280);
  EXPECT_LE(record->media->height, 720);
  EXPECT_EQ(record->media->fpsMode, "normal");
  EXPECT_EQ(record->engine, Engine::native);
  EXPECT_FALSE(record->smartMedia);
  ASSERT_TRUE(record->decoder);
  EXPECT_EQ(record->decoder->displayWidth, record->media->width);
  EXPECT_EQ(record->decoder->maximumRefreshRate, record->media->fps);
  // The decoder flags are compared with the codec layer itself, not with the fixture's provider,
  // which claims both codecs whatever the machine can do.
  EXPECT_EQ(record->decoder->h264Supported, codec::decoderAvailable(codec::SessionCodec::h264));
  EXPECT_EQ(record->decoder->hevcSupported, codec::decoderAvailable(codec::SessionCodec::hevc));
  EXPECT_EQ(record->availableExtras, wire::kInputScope);
  EXPECT_EQ(record->extensionPort, 48302);
}

TEST_F(PlayerMediaTest, SnapshotChoiceOnTheSmartEngineNeedsTheLibraryAndKeepsToItsCodecs) {
  // A precondition: without an HEVC decoder the result below would be H.264 in any case, and the
  // library's mask would not be what decided it.
  ASSERT_TRUE(codec::decoderAvailable(codec::SessionCodec::hevc)) << "the player decodes HEVC";
  HostSnapshot host;
  host.engine = "smart";
  const Json snapshot = host.build();

  library = std::nullopt;
  const Record missing = open();
  EXPECT_EQ(fromSnapshot(missing, snapshot), "stream_engine_unavailable");
  // The engine is stored before the library is looked for, so it remains on the record after this
  // failure.
  EXPECT_EQ(missing->engine, Engine::smart);
  sessions->dispose(*missing);
  settle();

  library = std::uint16_t{2};
  const Record record = open();
  ASSERT_EQ(fromSnapshot(record, snapshot), "ok");
  ASSERT_TRUE(record->media);
  EXPECT_EQ(record->media->codec, "h264") << "a decode mask of at most 2";
  ASSERT_TRUE(record->smartMedia);
  EXPECT_EQ(record->smartMedia->at("codec"), "h264");
  EXPECT_EQ(record->smartMedia->at("width"), record->media->width);
  EXPECT_TRUE(record->decoder->hevcSupported) << "the decoder record tells what the player decodes";
}

TEST_F(PlayerMediaTest, SnapshotChoiceChecksThePendingRequestsSource) {
  HostSnapshot host;
  host.sourceWidth = 2560;
  host.sourceHeight = 1440;
  // Builds an intent that matches the source in everything but the width, which is left out
  // entirely when no value is given. Each outcome below therefore depends on the width alone: 2560
  // agrees, while 1920 and a missing width do not.
  const auto pending = [&](std::optional<std::int64_t> width) {
    host::ZYLLocalPending intent;
    intent.envelope = Json{{"requestId", test::hex32('9')}, {"sourceId", "default"}, {"sourceGeneration", kGeneration},
                           {"sourceHeight", 1440}};
    if (width) intent.envelope["sourceWidth"] = *width;
    return intent;
  };
  for (const auto& [width, word] : std::vector<std::pair<std::optional<std::int64_t>, std::string>>{
           {2560, "ok"}, {1920, "source_changed"}, {std::nullopt, "source_changed"}}) {
    SCOPED_TRACE(width.value_or(0));
    const Record record = open();
    EXPECT_EQ(fromSnapshot(record, host.build(), {1920, 1080, 60, 20, "normal", "auto"}, pending(width)), word);
    sessions->dispose(*record);
    settle();
  }
}

}  // namespace
}  // namespace zyl::player
