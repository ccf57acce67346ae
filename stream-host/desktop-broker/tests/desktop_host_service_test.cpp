// The desktop host service answering request documents: the checks, the
// branches and the reply documents, on fake parts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/desktop/desktop_replies.hpp"
#include "stream-host/desktop-broker/tests/helpers/service_fixture.hpp"

namespace zyl::host::service_test {
namespace {

using DesktopHostServiceRequests = ServiceFixture;

// Ties the reply to the lease the start hook received, so both must describe one session. local()
// asks with input mask 3 and no consent flag, and approval comes in the same call. The native
// lease reports 0 in expiresInMs, where a smart one reports 60000.
TEST_F(DesktopHostServiceRequests, LocalRequestIsApprovedAtOnceWithAValidLease) {
  const Json reply = local(request());

  EXPECT_EQ(reply["status"], "approved");
  EXPECT_EQ(wire::lease(reply, wire::kInputScope, false), wire::kVideoScope | wire::kAudioScope | wire::kInputScope);
  EXPECT_EQ(reply["hostId"], "host-1");
  EXPECT_EQ(reply["clientRequestId"], kClient);
  EXPECT_EQ(reply["enginePort"], 48300);
  EXPECT_EQ(reply["expiresInMs"], 0);
  // Pins the exact number of members, so a field added to or dropped from the native reply fails
  // here even if no check above names it.
  EXPECT_EQ(reply.size(), 14u);

  ASSERT_EQ(starts.size(), 1u);
  const DesktopHostLease& lease = starts[0].lease;
  // Fatal on purpose: the lines below dereference the authorization.
  ASSERT_TRUE(lease.authorization);
  EXPECT_EQ(reply["sessionId"], lease.authorization->session);
  EXPECT_EQ(reply["authorizationGeneration"], lease.authorization->generation);
  // The token travels as decimal text, not as a JSON number, hence the to_string.
  EXPECT_EQ(reply["transportToken"], std::to_string(lease.authorization->token));
  EXPECT_NE(lease.authorization->token, 0u);
  EXPECT_EQ(lease.authorization->localRecord, localRecord());
  EXPECT_EQ(published, std::vector<std::string>{lease.authorization->generation});
  EXPECT_EQ(lease.grantedInputs, 3);
  // Only the makeInput hook sets this pointer, so a value here shows that the service asked for an
  // input object while approving.
  ASSERT_NE(input, nullptr);
}

// The grant is the bitwise overlap of the asked and the available mask: asked 7 with 4 available
// gives 4, asked 3 with 0 available gives 0. An empty overlap still approves the session, but with
// the input scope off and no input object made.
TEST_F(DesktopHostServiceRequests, GrantsOnlyRequestedInputsTheHostCanOffer) {
  struct Case {
    int asked;
    int available;
    int granted;
  };
  char n = '0';
  // The counter is raised before use, so the ids end in '1' to '5' behind 31 letters, 32
  // characters in all. Each case needs its own id, because a known id with another mask would
  // answer id_conflict. The input scope follows the asked mask, since a mismatch is refused
  // outright.
  for (const Case& c : std::vector<Case>{{3, 7, 3}, {7, 3, 3}, {7, 4, 4}, {3, 0, 0}, {0, 7, 0}}) {
    SCOPED_TRACE(testing::Message() << "asked " << c.asked << " available " << c.available);
    available = c.available;
    // Cleared so that a pointer left by the case before cannot pass for an input object made in
    // this one.
    input = nullptr;
    const Json reply = local(request(std::string(31, 'a') + ++n, true, c.asked != 0), c.asked);
    ASSERT_EQ(reply["status"], "approved");
    EXPECT_EQ(starts.back().lease.grantedInputs, c.granted);
    EXPECT_EQ(reply["grantedScopes"]["input"], c.granted != 0);
    EXPECT_EQ(input != nullptr, c.granted != 0);
    // Let the next case ask.
    starts.back().complete(false);
  }
}

// The client request id makes a request repeatable: the same id with the same content returns the
// first requestId, and a change in any of the fields tried here answers id_conflict. The cases run
// while the first request is live, so the conflict takes precedence over busy.
TEST_F(DesktopHostServiceRequests, RepeatGivesTheSameRequestAndAnyDifferenceAConflict) {
  const Json first = local(request());
  ASSERT_EQ(first["status"], "approved");
  EXPECT_EQ(local(request())["requestId"], first["requestId"]);

  Json renamed = request();
  renamed["receiverName"] = "Another";
  Json withMedia = request();
  withMedia["media"] = media();
  struct Case {
    const char* what;
    Json document;
    int inputs;
  };
  // The last case sends the very same document. Its mask reaches handle() beside the document, as
  // 1 instead of 3, and still counts as part of the request.
  for (const Case& c : std::vector<Case>{{"name", renamed, 3},
                                         {"audio", request(kClient, false), 3},
                                         {"media", withMedia, 3},
                                         {"input mask", request(), 1}}) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(local(c.document, c.inputs)["status"], "id_conflict");
  }
  // Neither the repeat nor the conflicts reached the start hook again.
  EXPECT_EQ(starts.size(), 1u);
}

// The scope flag and the mask must agree in both directions, and the mask must stay within the
// pairing: 4 is refused when the record holds 3, since 4 & 3 is 0. Mask 8 lies outside the 7 that
// the record allows.
TEST_F(DesktopHostServiceRequests, InputScopesMustMatchTheMaskAndThePairing) {
  struct Case {
    const char* what;
    bool scope;
    int inputs;
    int paired;
  };
  for (const Case& c : std::vector<Case>{{"mask without the input scope", false, 3, 7},
                                         {"input scope without a mask", true, 0, 7},
                                         {"mask 8", true, 8, 7},
                                         {"controllers not paired", true, 4, 3}}) {
    SCOPED_TRACE(c.what);
    // Calls handle() directly because local() fixes the paired mask at 7.
    const Json reply = service->handle(request(kClient, true, c.scope), localPeer(c.paired), false, c.inputs);
    EXPECT_EQ(reply["status"], "unsupported");
    // A refusal is a short document of four members, against the fourteen of a native approval.
    EXPECT_EQ(reply.size(), 4u);
  }
  EXPECT_TRUE(starts.empty());
}

// Different checks answer with different words: a smart media document that does not parse gives
// failed, a well-formed one the host does not take gives unsupported, and one that disagrees with
// the rest of the request gives invalid_request. No case may reach the start hook.
TEST_F(DesktopHostServiceRequests, SmartMediaRules) {
  engine = ZYLStreamEngine::smart;
  Json noProfile = smartMedia();
  noProfile.erase("codec_profile");
  // Only the smart document gets 1280 here. The media member that smartRequest() adds keeps 1920,
  // and this disagreement is what gets refused.
  Json wider = smartMedia(1280, 1080);
  Json mainH264 = smartMedia(1920, 1080, 60, 20, "h264");
  // Overrides the helper, which picks the high profile for h264 by itself.
  mainH264["codec_profile"] = "main";
  Json uncapped = smartMedia(1920, 1080, 60, 20, "av1");
  uncapped["fps_mode"] = "uncapped";
  Json silent = smartRequest();
  silent["scopes"]["audio"] = false;
  Json medialess = smartRequest();
  medialess.erase("media");
  struct Case {
    const char* what;
    Json document;
    std::string status;
  };
  for (const Case& c : std::vector<Case>{
           // The engine's own media check refuses it before the host looks.
           {"no codec_profile", smartRequest(noProfile), "failed"},
           {"H.264 below the high profile", smartRequest(mainH264), "unsupported"},
           {"uncapped", smartRequest(uncapped), "unsupported"},
           {"width differs from media", smartRequest(wider), "invalid_request"},
           {"without audio", silent, "invalid_request"},
           {"without media", medialess, "invalid_request"},
           {"native request on the smart engine", request(), "stream_engine_unavailable"},
       }) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(local(c.document)["status"], c.status);
  }

  // The smartMask hook reads this member at each call, so the running service sees the new mask.
  // The default smart media asks for hevc, which the mask no longer covers.
  smartCodecs = 0x0002;  // H.264 only
  EXPECT_EQ(local(smartRequest())["status"], "stream_engine_media_unavailable");

  // The mirror of the last table row: here a smart request meets the native engine.
  engine = ZYLStreamEngine::native;
  EXPECT_EQ(local(smartRequest())["status"], "stream_engine_unavailable");
  EXPECT_TRUE(starts.empty());
}

TEST_F(DesktopHostServiceRequests, SmartLeaseCarriesItsMediaAndCountsDown) {
  engine = ZYLStreamEngine::smart;
  const Json reply = local(smartRequest());

  ASSERT_EQ(reply["status"], "approved");
  EXPECT_EQ(reply["localEngine"], "smart");
  EXPECT_EQ(reply["smartMedia"], smartMedia());
  EXPECT_EQ(reply["expiresInMs"], 60000);
  // The player's own parser must accept the reply too; it would throw on a lease it finds
  // malformed.
  EXPECT_NO_THROW(wire::lease(reply, wire::kInputScope, false));
  // The smart engine gets no lease file.
  EXPECT_TRUE(published.empty());
  // Building the reply again from the lease gives an equal document, countdown included, only
  // because the fake clock has not moved since the approval.
  EXPECT_EQ(service->grant(starts[0].lease), reply);
}

// The fake display is 2560 x 1440 at 60 Hz, so 120 fps and 3840 x 2160 both exceed it and answer
// unsupported. A bitrate of 200 breaks the media rules themselves, whatever the display, and
// answers invalid_request.
TEST_F(DesktopHostServiceRequests, MediaMustFitTheDisplay) {
  Json tooFast = request();
  tooFast["media"] = media(1920, 1080, 120);  // a 60 Hz display
  Json tooLarge = request();
  tooLarge["media"] = media(3840, 2160, 60);
  Json badProfile = request();
  badProfile["media"] = media(1920, 1080, 60, 200);
  Json oldSource = request();
  oldSource["sourceGeneration"] = std::string(32, '0');
  struct Case {
    const char* what;
    Json document;
    std::string status;
  };
  for (const Case& c : std::vector<Case>{{"120 fps", tooFast, "unsupported"},
                                         {"larger than the display", tooLarge, "unsupported"},
                                         {"bitrate out of range", badProfile, "invalid_request"},
                                         {"another source generation", oldSource, "unsupported"}}) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(local(c.document)["status"], c.status);
  }
  // With no source the fixture's callback throws the unsupported failure, and the service turns
  // the thrown word into the reply's status.
  source.reset();
  EXPECT_EQ(local(request())["status"], "unsupported");  // the source's own failure
  EXPECT_TRUE(starts.empty());
}

TEST_F(DesktopHostServiceRequests, RefusedBeforeLooking) {
  // The document names player-2 while the peer was identified as player-1; the two must match.
  Json otherReceiver = request();
  otherReceiver["receiverId"] = "player-2";
  DesktopHostPeer unpaired = localPeer();
  // Leaves a peer with neither a local record nor an internet authority.
  unpaired.local.reset();
  struct Case {
    const char* what;
    Json document;
    DesktopHostPeer peer;
  };
  for (const Case& c : std::vector<Case>{{"another receiver", otherReceiver, localPeer()},
                                         {"a local peer without pairing", request(), unpaired},
                                         {"not a document", Json::array(), localPeer()}}) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(service->handle(c.document, c.peer, false, 3)["status"], "invalid_request");
  }
  trusted = false;
  EXPECT_EQ(local(request())["status"], "invalid_request");
  // Trust is restored first, so the next refusal can come only from closing.
  trusted = true;
  service->setClosing(true);
  EXPECT_EQ(local(request())["status"], "invalid_request");
  // None of these refusals left a request record behind.
  EXPECT_TRUE(service->snapshots(false).empty());
}

// One live request blocks every new id but not its own repeat, so a player that lost a reply can
// ask again.
TEST_F(DesktopHostServiceRequests, BusyWhileARequestIsLiveButItsRepeatIsAnswered) {
  const Json first = local(request());
  ASSERT_EQ(first["status"], "approved");
  EXPECT_EQ(local(request(std::string(32, 'd')))["status"], "busy");
  EXPECT_EQ(local(request())["requestId"], first["requestId"]);
  EXPECT_TRUE(service->busy());

  // Ends the first request, so the busy answer that follows comes from the occupied callback
  // alone.
  starts[0].complete(false);
  occupied = true;
  EXPECT_EQ(local(request(std::string(32, 'd')))["status"], "busy");
  occupied = false;
  // The id refused as busy twice is now approved: a busy answer does not use up the id.
  EXPECT_EQ(local(request(std::string(32, 'd')))["status"], "approved");
}

// With 65 requests and room for 64, exactly one record must go: ids[0] is no longer found, while
// ids[1] and ids[64] still report their failure.
TEST_F(DesktopHostServiceRequests, KeepsAtMost64RequestsDroppingTheOldestEnded) {
  std::vector<std::string> ids;
  for (int n = 0; n < 65; ++n) {
    const std::string digits = std::to_string(n);
    // Pads to 32 characters whatever the number's length: 0 gives 31 letters and one digit, 64
    // gives 30 letters and two.
    const Json reply = local(request(std::string(32 - digits.size(), 'a') + digits));
    ASSERT_EQ(reply["status"], "approved");
    ids.push_back(reply["requestId"]);
    // Each request must end before the next one, which would otherwise answer busy.
    starts.back().complete(false);
  }
  EXPECT_EQ(service->snapshots(false).size(), 64u);
  EXPECT_EQ(status(ids[0])["status"], "not_found");
  EXPECT_EQ(status(ids[1])["status"], "failed");
  EXPECT_EQ(status(ids[64])["status"], "failed");
}

TEST_F(DesktopHostServiceRequests, PendingInternetRequestCountsDownItsMinute) {
  const Json pending = internet(internetRequest());
  ASSERT_EQ(pending["status"], "pending");
  EXPECT_EQ(pending["expiresInMs"], 60000);
  EXPECT_TRUE(starts.empty());

  // The clock counts nanoseconds, so this is 1.5 s: 60000 - 1500 leaves 58500 ms.
  now += 1'500'000'000;
  const Json later = status(pending["requestId"], internetPeer());
  EXPECT_EQ(later["expiresInMs"], 58500);
  // A pending reply parses as a valid internet lease but grants no scope, and no input device
  // either, although the request asked for mask 3.
  EXPECT_EQ(wire::internetLease(later, rtcIdentity(), smartMedia(), wire::kInputScope), 0);
  EXPECT_EQ(later["inputDevices"], 0);
}

TEST_F(DesktopHostServiceRequests, InternetRequestWithConsentIsApprovedInItsInternetForm) {
  // The second argument is the consent; without it the same request stays pending.
  const Json reply = internet(internetRequest(), true);

  ASSERT_EQ(reply["status"], "approved");
  EXPECT_EQ(reply["rtc"], rtcIdentity());
  EXPECT_EQ(reply["internetMedia"], smartMedia());
  EXPECT_EQ(reply["inputDevices"], 3);
  EXPECT_EQ(wire::internetLease(reply, rtcIdentity(), smartMedia(), wire::kInputScope),
            wire::kVideoScope | wire::kAudioScope | wire::kInputScope);
  ASSERT_EQ(starts.size(), 1u);
  // The fixture still selects the native engine, yet an internet lease runs on the smart one.
  EXPECT_EQ(starts[0].lease.engine, ZYLStreamEngine::smart);
  EXPECT_FALSE(starts[0].lease.authorization->localRecord);
}

TEST_F(DesktopHostServiceRequests, StatusAndCancelBelongToTheRequestingPeer) {
  const Json pending = internet(internetRequest());
  DesktopHostPeer other = internetPeer();
  // Everything but the key stays the same, so the fingerprint alone decides ownership. The
  // stranger gets the same not_found as for an unknown id.
  other.fingerprint = std::string(64, 'f');
  EXPECT_EQ(status(pending["requestId"], other)["status"], "not_found");
  EXPECT_EQ(status(std::string(32, '9'), internetPeer())["status"], "not_found");

  const Json cancel = command("cancelSession", "requestId", pending["requestId"]);
  EXPECT_EQ(service->handle(cancel, internetPeer(), false, 0)["status"], "cancelled");
  EXPECT_FALSE(service->busy());
  // Cancelling again is harmless and repeats the answer.
  EXPECT_EQ(service->handle(cancel, internetPeer(), false, 0)["status"], "cancelled");

  const Json approved = local(request(std::string(32, 'd')));
  ASSERT_EQ(approved["status"], "approved");
  // Cancel works only before approval; an approved session is ended with stopSession, and the
  // failed cancel leaves it approved.
  EXPECT_EQ(local(command("cancelSession", "requestId", approved["requestId"]))["status"], "invalid_state");
  EXPECT_EQ(status(approved["requestId"])["status"], "approved");
}

// The action id makes a stop repeatable. While the stop hook is pending the reply still says
// approved, another action id conflicts, and once the hook completes the first id answers stopped
// without a second stop.
TEST_F(DesktopHostServiceRequests, StopSessionStopsOnceForOneAction) {
  const Json approved = local(request());
  const std::string action(32, '1');
  const Json stopping = local(stopCommand(approved, action));
  EXPECT_EQ(stopping["status"], "approved");
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(local(stopCommand(approved, std::string(32, '2')))["status"], "id_conflict");

  stops[0].complete(true);
  EXPECT_EQ(local(stopCommand(approved, action))["status"], "stopped");
  EXPECT_EQ(stops.size(), 1u);
  // Each generation that was published has been fenced, in the same order.
  EXPECT_EQ(fenced, published);

  Json unknown = approved;
  unknown["sessionId"] = std::string(32, '7');
  EXPECT_EQ(local(stopCommand(unknown, action))["status"], "not_found");
  // A capability command has no session to stop.
  EXPECT_EQ(local(wire::envelope("desktopExtensions", kPlayer))["status"], "invalid_request");
}

// An engine end runs the stop hook by itself and leaves the request failed. A later stop from the
// player still finds the record and is told stopped, although its action id is new.
TEST_F(DesktopHostServiceRequests, StopSessionAfterAnEngineEndStopsTheRecord) {
  const Json approved = local(request());
  service->engineEnded(approved["authorizationGeneration"]);
  ASSERT_EQ(stops.size(), 1u);
  stops[0].complete(true);
  EXPECT_EQ(status(approved["requestId"])["status"], "failed");
  EXPECT_EQ(local(stopCommand(approved, std::string(32, '1')))["status"], "stopped");
}

TEST_F(DesktopHostServiceRequests, LocalRtcExchangeReachesTheSmartLease) {
  engine = ZYLStreamEngine::smart;
  std::vector<std::string> keys;
  auto installed = hooks();
  installed.smartExchange = [&](const Json& exchange, const DesktopHostLease& lease, const std::string& key) {
    keys.push_back(key);
    // The error's word picks the status: local_rtc_not_ready becomes not_ready, which lets the
    // player try again, while local_rtc_permission becomes failed.
    if (exchange.contains("early")) throw smart::ZYLSmartError("local_rtc_not_ready", false, 0);
    if (exchange.contains("broken")) throw smart::ZYLSmartError("local_rtc_permission", false, 0);
    return Json{{"answer", lease.requestID}};
  };
  service->install(installed);
  const Json approved = local(smartRequest());
  // A null reply stands for the approved session; passing another one swaps only the session id
  // and keeps the approved generation.
  const auto exchange = [&](Json extra, const Json& reply = Json()) {
    Json document = wire::envelope("localRtcExchange", kPlayer);
    extra["native_session_id"] = reply.is_null() ? approved["sessionId"] : reply["sessionId"];
    extra["native_authorization_generation"] = approved["authorizationGeneration"];
    document["exchange"] = extra;
    return local(document);
  };

  // The start has not been confirmed yet: an exchange is already served while the lease can still
  // start.
  const Json answered = exchange(Json::object());
  EXPECT_EQ(answered["status"], "ok");
  EXPECT_EQ(answered["hostId"], "host-1");
  EXPECT_EQ(answered["exchange"]["answer"], approved["requestId"]);
  // The hook is handed the fingerprint of the peer that sent the document.
  EXPECT_EQ(keys, std::vector<std::string>{kFingerprint});
  EXPECT_EQ(exchange(Json{{"early", true}})["status"], "not_ready");
  EXPECT_EQ(exchange(Json{{"broken", true}})["status"], "failed");
  Json other = approved;
  other["sessionId"] = std::string(32, '7');
  EXPECT_EQ(exchange(Json::object(), other)["status"], "unsupported");

  starts[0].complete(false);  // no longer startable
  EXPECT_EQ(exchange(Json::object())["status"], "unsupported");
}

}  // namespace
}  // namespace zyl::host::service_test
