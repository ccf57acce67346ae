/*
 * Drives a single attempt through its JSON command entry and its direct methods, and checks
 * replies, state flags, queued events and the configuration it reports. The usual path is ready,
 * attest, activate, established; fence withdraws permission and close ends the attempt. Most tests
 * build documents with the fixture, make a fresh runtime for one role and alter one field at a
 * time, so that a refusal can be traced to that field. The last two tests cover the paired host
 * check, first step by step and then from racing threads.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "smart-bridge/broker/tests/attempt_fixture.hpp"
#include "smart-bridge/records/device.hpp"
#include "smart-bridge/rtc/rtc_records.hpp"

namespace zyl::internet::pilot::test {
namespace {

using namespace std::chrono_literals;

class AttemptCommandsTest : public testing::Test {
 protected:
  // Descriptors are checked against the system clock, so the documents are written at the real now.
  AttemptDocuments docs{platform::wallNow()};
};

// Expected state after a case. The table fills it by position, so the order of the fields matters.
struct Flags {
  bool live, ready, established, active;
};

// Each case replays named commands on a new player attempt, then compares the flags. A refused
// step does not end the case: later steps run against whatever state it left, which shows that
// refusals change nothing.
TEST_F(AttemptCommandsTest, CommandSequencesFollowTheStateTable) {
  Json otherReady = docs.readyCommand(Role::player);
  // Still a well-formed digest, so the refusal comes from differing with the first ready and not
  // from its shape.
  otherReady["event"]["local_dtls_sha256"] = std::string(64, '7');
  Json pending = docs.attestCommand();
  pending["grant"]["status"] = "pending";
  Json noDevices = docs.attestCommand();
  noDevices["grant"]["inputDevices"] = 0;
  Json badDigest = docs.readyCommand(Role::player);
  // Same length as a valid digest; only the upper-case letter makes it malformed.
  badDigest["event"]["remote_dtls_sha256"] = std::string(64, 'D');
  Json numericDigest = docs.readyCommand(Role::player);
  numericDigest["event"]["local_dtls_sha256"] = 7;
  Json badMedia = docs.attestCommand();
  badMedia["media"]["fps"] = 10;
  Json noGrant = docs.attestCommand();
  noGrant.erase("grant");
  Json otherSession = docs.attestCommand();
  // Well-formed but naming another session, so it is expected to fail with the empty word, not
  // with "invalid_contract".
  otherSession["grant"]["sessionId"] = std::string(32, 'a');

  // Commands are looked up by these names. The last few entries are wrong in the op itself: an
  // unknown or numeric op gives the empty word, while a missing op or a command that is not an
  // object gives "invalid_contract".
  const std::map<std::string, Json> commands{
      {"fence", {{"op", "fence"}}},
      {"close", {{"op", "close"}}},
      {"snapshot", {{"op", "snapshot"}}},
      {"ready", docs.readyCommand(Role::player)},
      {"ready other", otherReady},
      {"ready upper-case", badDigest},
      {"ready numeric", numericDigest},
      {"attest", docs.attestCommand()},
      {"attest pending", pending},
      {"attest no devices", noDevices},
      {"attest bad media", badMedia},
      {"attest no grant", noGrant},
      {"attest other session", otherSession},
      {"activate", docs.activateCommand()},
      {"established", {{"op", "established"}}},
      {"unknown", {{"op", "restart"}}},
      {"numeric op", {{"op", 3}}},
      {"no op", {{"event", "ready"}}},
      {"not an object", Json::array({"op", "fence"})},
  };
  struct Case {
    std::vector<std::pair<std::string, std::string>> steps;  // command, reply word
    Flags after;
  };
  // The two long fence cases differ only in timing. After established, fence clears active but
  // established stays true; before it, fence also makes the later established command fail. Close
  // clears all four flags, and both close and fence are still accepted on a closed attempt.
  const Case cases[] = {
      {{{"ready", "ok"}, {"attest", "ok"}, {"activate", "ok"}, {"established", "ok"}}, {true, true, true, true}},
      {{{"ready", "ok"}, {"established", ""}}, {true, true, false, false}},
      {{{"ready", "ok"}, {"fence", "ok"}, {"attest", ""}}, {true, true, false, false}},
      {{{"ready", "ok"}, {"attest", "ok"}, {"activate", "ok"}, {"established", "ok"}, {"fence", "ok"}},
       {true, true, true, false}},
      {{{"ready", "ok"}, {"attest", "ok"}, {"activate", "ok"}, {"fence", "ok"}, {"established", ""}},
       {true, true, false, false}},
      {{{"ready", "ok"}, {"attest", "ok"}, {"activate", "ok"}, {"close", "ok"}, {"activate", ""}},
       {false, false, false, false}},
      {{{"ready", "ok"}, {"ready", "ok"}}, {true, true, false, false}},
      {{{"ready", "ok"}, {"ready other", ""}}, {true, true, false, false}},
      {{{"attest", ""}, {"activate", ""}}, {true, false, false, false}},
      {{{"ready", "ok"}, {"activate", ""}}, {true, true, false, false}},
      {{{"ready", "ok"}, {"attest no devices", ""}, {"attest pending", ""}, {"attest other session", ""}},
       {true, true, false, false}},
      {{{"ready", "ok"}, {"attest bad media", "invalid_contract"}, {"attest no grant", "invalid_contract"}},
       {true, true, false, false}},
      {{{"ready upper-case", "invalid_contract"}, {"ready numeric", "invalid_contract"}},
       {true, false, false, false}},
      {{{"close", "ok"}, {"ready", ""}, {"close", "ok"}, {"fence", "ok"}}, {false, false, false, false}},
      {{{"unknown", ""}, {"numeric op", ""}, {"no op", "invalid_contract"}, {"not an object", "invalid_contract"}},
       {true, false, false, false}},
  };
  for (const Case& c : cases) {
    const auto attempt = docs.runtime(Role::player);
    std::string trace;
    // The trace grows with each step, so a failure message shows the whole sequence up to the
    // command that went wrong.
    for (const auto& [name, expected] : c.steps) {
      trace += name + " ";
      // at() throws on a name missing from the map, so a typing slip in the table fails the test
      // instead of sending an empty command.
      EXPECT_EQ(word([&] { attempt->call(commands.at(name)); }), expected) << trace;
    }
    const Json snapshot = attempt->call(commands.at("snapshot"));
    EXPECT_EQ(snapshot["live"], c.after.live) << trace;
    EXPECT_EQ(snapshot["ready"], c.after.ready) << trace;
    EXPECT_EQ(snapshot["established"], c.after.established) << trace;
    EXPECT_EQ(snapshot["active"], c.after.active) << trace;
    // Permission must agree with the active flag in every case, including those that were fenced
    // or closed.
    EXPECT_EQ(attempt->permitted(), c.after.active) << trace;
  }
}

// Closing must not wipe the route: a caller can still read which request, pairing and grant the
// closed attempt belonged to.
TEST_F(AttemptCommandsTest, ClosedAttemptStillListsItsRoute) {
  const auto attempt = docs.runtime(Role::player);
  attempt->call(docs.readyCommand(Role::player));
  attempt->call({{"op", "close"}});
  const Json snapshot = attempt->snapshot_json();
  // The exact size makes an added or dropped field fail here even if all the fields compared below
  // still match.
  ASSERT_EQ(snapshot.size(), 12u);
  EXPECT_EQ(snapshot["access_request_id"], docs.documents.access_request_id);
  EXPECT_EQ(snapshot["pairing_id"], docs.documents.pairing_id);
  EXPECT_EQ(snapshot["pairing_generation"], docs.documents.generation);
  EXPECT_EQ(snapshot["requested_scopes"], Json::array({"audio", "input", "screen"}));
  EXPECT_EQ(snapshot["input_devices"], docs.documents.input_devices);
  EXPECT_EQ(snapshot["rtc"], docs.documents.binding()["rtc"]);
  EXPECT_EQ(snapshot["response"], docs.documents.grant(Role::player));
  EXPECT_EQ(snapshot["config"]["access_request_id"], docs.documents.access_request_id);
  const auto events = attempt->take_events();
  // Exactly one event: ready queues nothing, and close queues only its own notice.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], (Json{{"event", "closed"}, {"reason", "LOCAL_CANCELLED"}}));
}

// Host and player each send their own ready command, yet both must arrive at the same rtc
// identity, the one the binding holds.
TEST_F(AttemptCommandsTest, ReadyBuildsTheIdentityFromEachSide) {
  for (const Role role : {Role::host, Role::player}) {
    const auto attempt = docs.runtime(role);
    EXPECT_TRUE(attempt->identity().is_null());
    EXPECT_EQ(attempt->call(docs.readyCommand(role)), docs.documents.binding()["rtc"]);
    EXPECT_EQ(attempt->identity(), docs.documents.binding()["rtc"]);
  }
  // A second, different identity keeps the first.
  const auto attempt = docs.runtime(Role::host);
  attempt->call(docs.readyCommand(Role::host));
  // The player's command on a host attempt is well formed but yields another identity, so it is
  // refused and the stored one stays.
  EXPECT_EQ(word([&] { attempt->call(docs.readyCommand(Role::player)); }), "");
  EXPECT_EQ(attempt->identity(), docs.documents.binding()["rtc"]);
}

// Attesting returns the host's part of the binding and only approves the attempt. Permission and
// the "active" event come with activate(), once a descriptor for that binding is there.
TEST_F(AttemptCommandsTest, HostGrantsThenActivatesWithTheBackendsDescriptor) {
  const auto attempt = docs.runtime(Role::host);
  attempt->call(docs.readyCommand(Role::host));
  const Json part = attempt->call(docs.attestCommand());
  const Json binding = docs.documents.binding();
  EXPECT_EQ(part, (Json{{"native_session_id", binding["native_session_id"]},
                        {"native_authorization_generation", binding["native_authorization_generation"]},
                        {"source_generation", binding["source_generation"]},
                        {"rtc", binding["rtc"]},
                        {"media", binding["media"]},
                        {"scopes", Json::array({"audio", "input", "screen"})}}));
  // Approved alone must not permit anything yet.
  EXPECT_TRUE(attempt->approved && !attempt->active);
  EXPECT_FALSE(attempt->permitted());

  attempt->activate(docs.documents.descriptor());
  EXPECT_TRUE(attempt->permitted());
  EXPECT_EQ(attempt->snapshot().binding_digest, docs.documents.descriptor()["binding_digest"]);
  const auto events = attempt->take_events();
  // Attesting queued no event of its own, so the activation's is the only one.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], (Json{{"event", "active"},
                             {"transcript",
                              {{"binding", binding}, {"binding_digest", docs.documents.descriptor()["binding_digest"]}}}}));

  EXPECT_EQ(attempt->call({{"op", "established"}}), true);
  EXPECT_TRUE(attempt->permitted());
  attempt->call({{"op", "fence"}});
  EXPECT_FALSE(attempt->permitted());
  // Unlike close, fence leaves the attempt live.
  EXPECT_TRUE(attempt->live());
}

// Zero devices are fine here because the input scope is withdrawn too. The "attest no devices"
// command of the state table changes only the device count, and is refused.
TEST_F(AttemptCommandsTest, HostWithoutInputGrantsTheAudioAndScreenScopes) {
  const auto attempt = docs.runtime(Role::host);
  attempt->call(docs.readyCommand(Role::host));
  Json command = docs.attestCommand();
  command["grant"]["grantedScopes"]["input"] = false;
  command["grant"]["inputDevices"] = 0;
  EXPECT_EQ(attempt->call(command)["scopes"], Json::array({"audio", "screen"}));
}

TEST_F(AttemptCommandsTest, PlayerAttestsTheOfferedBindingThenActivatesIt) {
  const auto attempt = docs.runtime(Role::player);
  attempt->call(docs.readyCommand(Role::player));
  // The offer has to be stored before binding_offer() can hand it back; the player then uses that
  // same descriptor for both attest and activate.
  attempt->offer_binding(docs.documents.descriptor());
  const Json descriptor = attempt->binding_offer();
  EXPECT_EQ(attempt->call({{"op", "attest"}, {"grant", docs.grant()}, {"media", docs.media()}, {"descriptor", descriptor}})
                ["native_session_id"],
            docs.grant()["sessionId"]);
  // Attestation checks a copy: the attempt's own route is not yet activated.
  EXPECT_TRUE(attempt->snapshot().binding_digest.empty());
  EXPECT_EQ(attempt->call({{"op", "activate"}, {"descriptor", descriptor}}), true);
  EXPECT_EQ(attempt->call({{"op", "established"}}), true);
  EXPECT_TRUE(attempt->permitted());
  attempt->call({{"op", "fence"}});
  EXPECT_FALSE(attempt->permitted());
}

// All four commands are well formed but disagree with the descriptor, so each gives the empty
// word. They can share one attempt because a refused attest leaves it unapproved.
TEST_F(AttemptCommandsTest, PlayerRefusesAGrantItsDescriptorDoesNotName) {
  const auto attempt = docs.runtime(Role::player);
  attempt->call(docs.readyCommand(Role::player));
  Json otherSource = docs.attestCommand();
  otherSource["grant"]["source"]["generation"] = std::string(32, 'b');
  Json moreDevices = docs.attestCommand();
  moreDevices["grant"]["inputDevices"] = 7;
  Json otherMedia = docs.attestCommand();
  // 30 is a legal rate that merely differs from the descriptor's, unlike the 10 in the state
  // table, which is refused as "invalid_contract".
  otherMedia["media"]["fps"] = 30;
  Json refusedDescriptor = docs.attestCommand();
  refusedDescriptor["descriptor"]["binding_digest"] = std::string(64, '0');
  for (const Json& command : {otherSource, moreDevices, otherMedia, refusedDescriptor})
    EXPECT_EQ(word([&] { attempt->call(command); }), "") << command["grant"].dump();
  EXPECT_FALSE(attempt->approved);
}

// The changed digest is carried into the grant as well, so attest passes. Only activation meets
// the conflict, because the descriptor still names the original identity.
TEST_F(AttemptCommandsTest, ActivationMustBindTheReadyIdentity) {
  const auto attempt = docs.runtime(Role::host);
  Json ready = docs.readyCommand(Role::host);
  ready["event"]["local_dtls_sha256"] = std::string(64, '7');
  attempt->call(ready);
  Json command = docs.attestCommand();
  command["grant"]["rtc"] = attempt->identity();
  attempt->call(command);
  EXPECT_EQ(word([&] { attempt->activate(docs.documents.descriptor()); }), "");
  EXPECT_FALSE(attempt->active);
  // A refused activation must leave no trace: no active flag, no digest on the route and no event.
  EXPECT_TRUE(attempt->snapshot().binding_digest.empty());
  EXPECT_TRUE(attempt->take_events().empty());
}

// Checks the configuration field by field for a player with the full codec mask, then the formats
// of a host limited to one codec.
TEST_F(AttemptCommandsTest, ConfigurationDescribesThePeerToCreate) {
  const auto attempt = docs.runtime(Role::player, 0x10A);
  const Json config = attempt->configuration();
  const Route route = attempt->snapshot();
  // Fifteen of these fields are compared in this test; the sixteenth, remaining_ms, changes with
  // the clock and has its own test.
  EXPECT_EQ(config.size(), 16u);
  EXPECT_EQ(config["role"], "player");
  EXPECT_EQ(config["access_request_id"], docs.documents.access_request_id);
  EXPECT_EQ(config["room_id"], docs.documents.room_id);
  EXPECT_EQ(config["pairing_generation"], docs.documents.generation);
  EXPECT_EQ(config["transport_epoch"], 1);
  EXPECT_EQ(config["host_device_id"], route.host.device_id);
  EXPECT_EQ(config["player_device_id"], route.player.device_id);
  EXPECT_EQ(config["host_native_id"], route.host.native_id);
  EXPECT_EQ(config["player_native_id"], route.player.native_id);
  EXPECT_EQ(config["host_fingerprint"], route.host.fingerprint);
  EXPECT_EQ(config["player_fingerprint"], route.player.fingerprint);
  EXPECT_EQ(config["relay_only"], false);
  EXPECT_EQ(config["media"], internet::webrtc::bootstrap_media_ceiling().json());
  EXPECT_EQ(config["media"]["fps"], 1000);
  EXPECT_EQ(config["media"]["fps_mode"], "uncapped");
  EXPECT_EQ(config["video_formats"], internet::webrtc::rtp_formats(0x10A));
  // One format for each of the three bits set in 0x10A; the mask 0x008 further down leaves H265
  // alone.
  EXPECT_EQ(config["video_formats"].size(), 3u);
  EXPECT_EQ(config["video_formats"][0]["name"], "H264");

  // A single "urls" text becomes an array; an array and the credentials stay as given.
  const Json servers = docs.documents.grant(Role::player)["grant"]["iceServers"];
  Json expected = servers;
  // Only the first server is rewritten, so the comparison also proves that the others pass through
  // unchanged.
  expected[0]["urls"] = Json::array({servers[0]["urls"]});
  EXPECT_EQ(config["ice_servers"], expected);

  EXPECT_EQ(docs.runtime(Role::host, 0x008)->configuration()["video_formats"],
            Json::array({{{"name", "H265"}, {"parameters", {{"profile-id", "1"}}}}}));
  EXPECT_EQ(docs.runtime(Role::host, 0x008)->configuration()["role"], "host");
}

// The remaining time must be worked out anew for each snapshot and not stored when the attempt is
// made.
TEST_F(AttemptCommandsTest, RemainingTimeIsCountedAtEachSnapshot) {
  // Must come before the documents and the runtime, so that the deadline is set on the clock that
  // the test moves. The fixture's own documents were written before this clock existed, so new
  // ones are made.
  platform::ScopedTestClock clock;
  const AttemptDocuments now(platform::wallNow());
  const auto attempt = now.runtime(Role::player);
  const auto deadline = attempt->snapshot().deadline;
  clock.advance(1ms + 500us);
  const Json first = attempt->snapshot_json()["config"];
  clock.advance(1s);
  const Json second = attempt->snapshot_json()["config"];
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock.now()).count();
  EXPECT_EQ(second["remaining_ms"], left);
  // Exactly 1000 in spite of the truncation: the two readings are a whole second apart, so both
  // lose the same fraction of a millisecond.
  EXPECT_EQ(first["remaining_ms"].get<std::int64_t>() - second["remaining_ms"].get<std::int64_t>(), 1000);

  // Moves to 1.5 ms past the deadline, whatever time was left before.
  clock.advance(deadline - clock.now() + 1ms + 500us);
  // Truncated toward zero: 1.5 ms past is -1.
  EXPECT_EQ(attempt->configuration()["remaining_ms"], -1);
  // Nobody closed the attempt; passing the deadline is enough to make it report itself as not
  // live.
  EXPECT_FALSE(attempt->snapshot_json()["live"]);
}

// Takes one attempt through verify and claim, with refused commands in between to show that they
// leave the record usable.
TEST_F(AttemptCommandsTest, PairedHostCheckAnswersAtTheCommandEntry) {
  const Json host = device_json(docs.documents.listed(Role::host));
  const Json verify{{"op", "paired_verify"}, {"selected", host}, {"paired", host},
                    {"tls_key", docs.documents.listed(Role::host).fingerprint},
                    {"attempt", std::string(32, 'c')}, {"epoch", "1"}};
  Json claim = verify;
  claim["op"] = "paired_claim";
  // A claim carries no paired record; it relies on the one that verify has already checked.
  claim.erase("paired");
  Json otherEpoch = claim;
  otherEpoch["epoch"] = "2";
  Json noLabel = verify;
  noLabel["paired"].erase("label");
  Json emptyLabel = verify;
  emptyLabel["selected"]["label"] = "";
  Json numericKey = verify;
  numericKey["tls_key"] = 1;

  const auto attempt = docs.runtime(Role::player);
  // Not ready: the attempt has ended for the check.
  EXPECT_EQ(word([&] { attempt->call(verify); }), "invalid_contract");
  attempt->call(docs.readyCommand(Role::player));
  EXPECT_EQ(word([&] { attempt->call(noLabel); }), "invalid_contract");
  EXPECT_EQ(word([&] { attempt->call(numericKey); }), "invalid_contract");
  // An empty label gives the empty word, whereas the missing label above counts as a malformed
  // command.
  EXPECT_EQ(word([&] { attempt->call(emptyLabel); }), "");
  EXPECT_EQ(attempt->call(verify), true);
  // Repeating a passed check is not an error; it answers false and keeps the first record.
  EXPECT_EQ(attempt->call(verify), false);
  // The record was verified for epoch "1", so a claim for "2" is refused. The record stays
  // verified, which is why the next claim still succeeds.
  EXPECT_EQ(word([&] { attempt->call(otherEpoch); }), "invalid_contract");
  EXPECT_EQ(attempt->call(claim), true);
  EXPECT_EQ(attempt->call(claim), false);
  attempt->call({{"op", "close"}});
  // On a closed attempt the answer is false and not an error, because liveness is tested before
  // everything else.
  EXPECT_EQ(attempt->call(claim), false);

  // On the host the route's host is this device: never the paired one.
  const auto hosting = docs.runtime(Role::host);
  // Made ready first, so that the refusal below comes from the role on the route and not from an
  // attempt that is not ready.
  hosting->call(docs.readyCommand(Role::host));
  EXPECT_EQ(word([&] { hosting->call(verify); }), "invalid_contract");
}

// Eight threads each verify and then claim. Whichever verify wins, a thread claims only after its
// own verify has returned, so the record is verified by then: one true from each step, false for
// the other seven threads, and no exception.
TEST_F(AttemptCommandsTest, RacingPairedChecksClaimOnce) {
  const auto attempt = docs.runtime(Role::player);
  attempt->call(docs.readyCommand(Role::player));
  const Json host = device_json(docs.documents.listed(Role::host));
  const std::string key = docs.documents.listed(Role::host).fingerprint;
  const Json verify{{"op", "paired_verify"}, {"selected", host}, {"paired", host}, {"tls_key", key},
                    {"attempt", std::string(32, 'c')}, {"epoch", "1"}};
  Json claim = verify;
  claim["op"] = "paired_claim";
  claim.erase("paired");

  std::atomic<int> verified{0};
  std::atomic<int> claimed{0};
  std::atomic<int> failed{0};
  {
    // The threads join when this vector goes out of scope, so the counters are final before they
    // are compared.
    std::vector<std::jthread> threads;
    for (int t = 0; t < 8; ++t)
      threads.emplace_back([&] {
        try {
          if (attempt->call(verify) == true) ++verified;
          if (attempt->call(claim) == true) ++claimed;
        } catch (...) {
          // Counted here because an exception leaving a thread would terminate the whole test
          // program.
          ++failed;
        }
      });
  }
  EXPECT_EQ(verified, 1);
  EXPECT_EQ(claimed, 1);
  EXPECT_EQ(failed, 0);
}

}  // namespace
}  // namespace zyl::internet::pilot::test
