/*
 * Runs the session's start() from the wish to the negotiated media against a scripted host that is
 * reached through a real pairing. A test first queues the host's answers in the order start() will
 * use them, normally a capability document and then one or more leases, and afterwards compares
 * the recorded requests and the result. Leases are built from the request they answer, and the
 * fixture remembers parts of that request for later leases. Tests of waiting install a test clock,
 * so long limits can be measured without real delay.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "smart-bridge/capability/capability_document.hpp"
#include "smart-bridge/capability/tests/capability_documents.hpp"
#include "smart-bridge/evidence/codec_profile_json.hpp"
#include "smart-client/desktop/desktop_replies.hpp"
#include "stream-core/desktop-session/tests/support/decode_row.hpp"
#include "stream-core/desktop-session/local_desktop_session.hpp"
#include "stream-core/desktop-session/tests/local_desktop_pair.hpp"
#include "stream-core/desktop-session/tests/support/desktop_host_double.hpp"
#include "stream-core/desktop-session/tests/support/lease_document.hpp"
#include "stream-core/desktop-session/tests/support/desktop_outcome.hpp"
#include "stream-core/desktop-session/tests/support/local_desktop_session_testing.hpp"
#include "stream-core/protocol/local_wire.hpp"

namespace {

using namespace zyl::core;
using namespace std::chrono_literals;
using zyl::platform::Json;
using zyl::test::DesktopAnswer;
using Testing = ZYLLocalDesktopSessionTesting;
using Session = ZYLLocalDesktopSession;
namespace documents = zyl::internet::capability::test;

const std::string kGeneration = documents::kGeneration;

using zyl::core::test::decodeRow;

// This device decodes H.264 (also in its RTP High-profile test) and HEVC at 1080p60.
std::vector<ZYLDeviceCodecResult> decoders() {
  // Codec 2 is H.264 and 3 is HEVC, the same numbers that the negotiated media reports. No row
  // exceeds 1920 by 1080, which limits what can be agreed however large the wish is.
  return {decodeRow(2, 1920, 1080), decodeRow(3, 1920, 1080), decodeRow(2, 1920, 1080, true)};
}

Json encoderRow(std::uint32_t width, std::uint32_t height, Json encoders) {
  // Only the size differs between rows, so a test selects what the host can encode by width,
  // height and codec list alone.
  const ZYLCodecProfile profile{width, height, 60, 8, 20'000'000, 1, 0, 0};
  return Json{{"profile", zyl::video::profile_json(profile)}, {"encoders", std::move(encoders)}};
}

// A codec that is not listed is left out of the row entirely; there is no entry that marks it as
// unsupported.
Json supported(std::initializer_list<const char*> codecs) {
  Json encoders = Json::array();
  for (const char* codec : codecs) encoders.push_back({{"codec", codec}, {"support", "Supported"}});
  return encoders;
}

// What the host's capability document says, assembled as the host does.
struct Capabilities {
  std::string engine = "native";
  bool signIn = false;
  bool rtpH264High = false;
  // 266 equals 0x10A, the mask that the smart sessions further down report for the player.
  std::int64_t rtpCodecMask = 266;
  std::int64_t maxWidth = 3840;
  std::int64_t maxHeight = 2160;
  Json rows = Json::array({encoderRow(1920, 1080, supported({"h264", "hevc"}))});
  Json extensions;  // null: the host's own
};

// The smart host also declares H.264 High over RTP, which matches the extra H.264 row in
// decoders().
Capabilities smart() {
  Capabilities c;
  c.engine = "smart";
  c.rtpH264High = true;
  return c;
}

Json sourceObject() {
  return documents::parts(false).desktop.at("sources").at(0);
}

// Starts from the parts used by the capability tests, overrides what a case cares about and lets
// assemble() build the document. A test that needs a document the host would not write changes the
// finished reply instead.
Json capabilityDocument(const Capabilities& c) {
  auto parts = documents::parts(c.signIn);
  parts.desktop["busy"] = false;
  // This size has to agree with sourceDocument(), because leases carry that source and tests
  // compare its text with what the session stored.
  parts.desktop["sources"][0]["width"] = 3840;
  parts.desktop["sources"][0]["height"] = 2160;
  parts.media["streamEngine"] = c.engine;
  parts.media["rtpCodecMask"] = c.rtpCodecMask;
  parts.media["maxWidth"] = c.maxWidth;
  parts.media["maxHeight"] = c.maxHeight;
  parts.media["maxBitrateMbps"] = 100;
  // A sign-in document keeps the frame rate limit that its own parts bring along.
  if (!c.signIn) parts.media["maxFps"] = 120;
  parts.evidence["mediaProfiles"] = c.rows;
  // The member is left out when not wanted, which is not the same as writing it as false.
  if (c.rtpH264High) parts.evidence["rtpH264High"] = true;
  if (!c.extensions.is_null()) parts.extensions = c.extensions;
  return zyl::internet::capability::assemble(documents::kHost, parts.desktop, parts.media, parts.evidence,
                                             parts.extensions, parts.stamp, parts.stamp, c.signIn);
}

// The host's interim answers to "connectionCapabilities".
Json interim(std::string_view status, std::string_view host = documents::kHost) {
  // The answer has exactly seven members. The sign-in tests rely on that count: adding an eighth
  // stops it from being taken as an offer.
  return {{"product", "ZYL Stream Host"}, {"protocolVersion", 3}, {"desktopVersion", 3},
          {"command", "connectionCapabilities"}, {"capabilityVersion", 5}, {"hostId", host}, {"status", status}};
}

Json busyDocument() {
  return {{"product", "ZYL Stream Host"}, {"protocolVersion", 3}, {"desktopVersion", 3}, {"status", "busy"}};
}

// The arguments of one start() call. The defaults ask for 1080p at 60 on a display of just that
// size and rate, so they are valid and each test changes only what it is about.
struct Wish {
  std::int64_t width = 1920;
  std::int64_t height = 1080;
  std::int64_t fps = 60;
  // Left empty, the bitrate is worked out from size and frame rate, and the derived number is what
  // the host gets to see.
  std::optional<std::int64_t> bitrate;
  std::string codec = "auto";
  bool automatic = false;
  std::int64_t displayWidth = 1920;
  std::int64_t displayHeight = 1080;
  std::int64_t refresh = 60;
  std::optional<Session::UnlockedSession> resume;
};

ZYLReceiverMediaCapabilities display(const Wish& w) {
  return ZYLReceiverMediaCapabilities(true, true, false, false, false, w.displayWidth, w.displayHeight, w.refresh, 2,
                                      false, false);
}

// The name of start's outcome; a refusal with its reason.
std::string outcomeOf(const std::function<void()>& run) {
  // Turns any ending of start() into text that tables can compare. A refusal keeps its status and
  // reason, for example "rejected 0 busy", so that denied, expired and busy stay apart.
  try {
    run();
    return "ok";
  } catch (const ZYLControlError& error) {
    if (error.kind() == ZYLControlError::Case::rejected)
      return "rejected " + std::to_string(error.status()) + " " + error.text();
    return zyl::test::outcomeOf([&] { throw error; });
  } catch (const ZYLLocalDesktopMediaError& error) {
    switch (error.kind()) {
      case ZYLLocalDesktopMediaError::Case::minimumBitrate: return "minimumBitrate";
      case ZYLLocalDesktopMediaError::Case::sourceResolutionUnavailable: return "sourceResolutionUnavailable";
      case ZYLLocalDesktopMediaError::Case::bitrateLimit: return "bitrateLimit";
    }
    return "media";
  } catch (...) {
    // A bare throw inside the lambda rethrows the exception being handled here. That works because
    // the helper runs the lambda while this catch block is still active.
    return zyl::test::outcomeOf([] { throw; });
  }
}

class LocalDesktopStart : public ::testing::Test {
 protected:
  // The double picks its port when it is constructed. The port must be in the pair's host before a
  // session is made, or the session would dial somewhere else.
  LocalDesktopStart() { pair.host.controlPort = host.port(); }

  struct Make {
    std::string system = "linux";
    std::uint16_t smartMask = 0;
    bool evidence = true;
  };
  // Builds a session from parts so that the host system, the decoder evidence and the smart mask
  // can be chosen freely. An ordinary session of the pair lends its permission and its dial, so
  // connections still go through the real pairing.
  std::shared_ptr<Session> make(const Make& m) {
    auto base = pair.session();
    Session::Parts parts;
    parts.host = pair.host;
    parts.host.operatingSystem = m.system;
    parts.localID = "player-1";
    parts.localName = "Player";
    parts.localKey = pair.peers.client.fingerprint();
    parts.permission = base->permission();
    parts.decodeEvidence = [evidence = m.evidence] {
      return evidence ? decoders() : std::vector<ZYLDeviceCodecResult>{};
    };
    // The callback stays unset for a zero mask, which gives a session without a smart engine.
    if (m.smartMask != 0) parts.smartCodecMask = [mask = m.smartMask] { return mask; };
    // The lambda owns the base session, which therefore lives as long as the dial that uses it.
    parts.dial = [base](Session::Duration timeout, std::stop_token stop) { return base->dial(timeout, stop); };
    return Session::create(std::move(parts));
  }
  std::shared_ptr<Session> make() { return make(Make{}); }

  // A lease of `status` for the session's request, made from the request
  // itself (a smart request's media is echoed) and checked by the host's writer.
  DesktopAnswer lease(const Session& s, std::string status, bool input = false, std::int64_t expires = 30000) {
    DesktopAnswer answer;
    const bool session = status == "approved";
    // The document is built when the request arrives, because a smart lease must repeat the media
    // profile that start() chose. The client id is copied, so the queued answer does not keep the
    // session alive; the test that releases a session depends on this.
    answer.payloadFor = [this, clientID = s.clientID(), status, session, input, expires](const Json& request) {
      {
        std::lock_guard lock(mutex);
        // Kept in the fixture because later queries in the approval wait may not carry the
        // profile, while their leases still have to repeat it. Neither this nor the sign-in flag
        // is reset, so they last for the rest of the test.
        if (request.contains("smartMedia")) smartMedia = request.at("smartMedia");
        if (request.contains("windows_sign_in")) signIn = true;
      }
      // Grants appear in an approved lease only, and a sign-in session gets no audio even then.
      Json document = zyl::test::leaseDocument({.status = status,
                                                .hostId = documents::kHost,
                                                .clientRequestId = clientID,
                                                .source = sourceDocument(),
                                                .granted = session,
                                                .expiresInMs = expires,
                                                .video = session,
                                                .audio = session && !signIn,
                                                .input = input});
      std::lock_guard lock(mutex);
      if (!smartMedia.is_null()) {
        document["localEngine"] = "smart";
        document["smartMedia"] = smartMedia;
      }
      zyl::smart::DesktopWire::lease(document, zyl::smart::DesktopWire::kInputScope, signIn);
      return document;
    };
    return answer;
  }

  static Json sourceDocument() {
    Json source = sourceObject();
    source["width"] = 3840;
    source["height"] = 2160;
    return source;
  }
  static std::string sourceText() {
    return zyl::test::sourceText(sourceDocument());
  }

  // The default stop token belongs to no stop source, so a start() without an explicit token
  // cannot be cancelled.
  ZYLLocalDesktopMedia start(Session& s, const Wish& w, std::stop_token stop = {}) {
    return s.start(w.width, w.height, w.fps, w.bitrate, w.codec, w.automatic, display(w), w.resume, stop);
  }
  std::string outcome(Session& s, const Wish& w) {
    return outcomeOf([&] { start(s, w); });
  }

  // The commands the host received, in order.
  std::vector<std::string> commands() const {
    std::vector<std::string> names;
    // The list covers the whole test, not one session. Tests with several sessions note the
    // request count beforehand and index from there.
    for (const Json& request : host.requests()) names.push_back(request.at("payload").at("command"));
    return names;
  }
  Json payload(std::size_t index) const { return host.requests().at(index).at("payload"); }

  void approveNative(const Session& s, bool input = false) {
    // The order matters: the first queued answer serves the capability request and the second the
    // session request.
    host.answer(DesktopAnswer::authorized(capabilityDocument({})));
    host.answer(lease(s, "approved", input));
  }

  // Must be declared before the host double, which is built from the pair's server side.
  zyl::test::LocalDesktopPair pair;
  zyl::test::DesktopHostDouble host{pair.peers.server, pair.peers.serverStore};
  std::mutex mutex;
  Json smartMedia;
  bool signIn = false;
};

TEST_F(LocalDesktopStart, AnApprovedNativeSessionGivesTheNegotiatedMedia) {
  const auto s = make();
  approveNative(*s);
  const ZYLLocalDesktopMedia media = start(*s, {});
  ASSERT_EQ(commands(), (std::vector<std::string>{"connectionCapabilities", "requestSession"}));

  Json capability = s->desktopCommand("connectionCapabilities");
  // The whole request is compared, so an added or missing member fails as surely as a wrong value.
  // The wish named no bitrate, hence the derived one here.
  capability.update(Json{{"capabilityVersion", 5}, {"hostId", "host-7"}, {"sessionWidth", 1920},
                         {"sessionHeight", 1080}, {"sessionFps", 60}, {"bitDepth", 8},
                         {"bitrateMbps", zyl_apple_local_bitrate(1920, 1080, 60)}, {"lowLatency", true},
                         {"hdr", false}, {"chroma444", false}, {"codec", "auto"}});
  EXPECT_EQ(payload(0), capability);

  const Json sent = payload(1);
  Json expected = s->desktopCommand("requestSession");
  expected.update(Json{{"receiverName", "Player"},
                       {"clientRequestId", s->clientID()},
                       {"sourceId", "default"},
                       {"sourceGeneration", kGeneration},
                       {"scopes", {{"video", true}, {"audio", true}, {"input", false}}},
                       {"media", sent.at("media")}});
  EXPECT_EQ(sent, expected);
  const Json& asked = sent.at("media");
  EXPECT_EQ(asked.at("width"), 1920);
  EXPECT_EQ(asked.at("height"), 1080);
  EXPECT_EQ(asked.at("fps"), 60);
  EXPECT_EQ(asked.at("fpsMode"), "normal");
  EXPECT_EQ(asked.size(), 6u);

  ZYLIncomingStreamRequest request;
  request.hostAddress = "127.0.0.1";
  request.enginePort = 48300;
  // In the stream request the client id is the host's id, since the host is the far end of the
  // stream.
  request.clientID = "host-7";
  request.hostName = "Desk";
  request.width = 1920;
  request.height = 1080;
  request.framesPerSecond = 60;
  // The lease granted no input, so the touch controls stay hidden.
  request.touchControlMode = "hidden";
  request.hostPlatform = "linux";
  request.transportToken = 77;
  EXPECT_EQ(media.request, request);
  EXPECT_EQ(media.permission, s->permission());
  // Either codec is acceptable, since both sides support both. What must hold is that the number
  // handed to the player matches the name sent to the host.
  EXPECT_EQ(media.codec, asked.at("codec") == "h264" ? 2 : 3);
  EXPECT_FALSE(media.smart.has_value());
  EXPECT_FALSE(media.keyboardOnly);
  EXPECT_EQ(s->source(), sourceText());
  // The request is settled but remembered: nothing is under way any more, while submitted() stays
  // true after the host's approval.
  EXPECT_FALSE(s->submissionInFlight());
  EXPECT_TRUE(s->submitted());
}

TEST_F(LocalDesktopStart, AutomaticResolutionDerivesTheSizeFromTheDisplay) {
  struct Case {
    std::int64_t displayWidth, displayHeight, width, height;
  };
  // The first case trims the odd height 1179 to 1178. The second holds the same display upright
  // and gives the same landscape size. The third brings 5120 by 2880 down to 3840 by 2160.
  for (const Case& c : {Case{2556, 1179, 2556, 1178}, Case{1179, 2556, 2556, 1178}, Case{5120, 2880, 3840, 2160}}) {
    SCOPED_TRACE(c.displayWidth);
    const auto s = make();
    // Requests of earlier cases are still in the list, so this case's first request sits at this
    // index.
    const std::size_t before = host.requests().size();
    approveNative(*s);
    Wish wish;
    wish.automatic = true;
    wish.displayWidth = c.displayWidth;
    wish.displayHeight = c.displayHeight;
    const auto media = start(*s, wish);
    EXPECT_EQ(payload(before).at("sessionWidth"), c.width);
    EXPECT_EQ(payload(before).at("sessionHeight"), c.height);
    EXPECT_EQ(media.request.width, 1920);  // the host's one row
  }
}

TEST_F(LocalDesktopStart, WishesOutOfRangeAreRefusedBeforeAnyConnection) {
  struct Case {
    const char* name;
    Wish wish;
    bool evidence = true;
    std::string error = "invalidRequest";
  };
  const auto wish = [](auto change) {
    Wish w;
    change(w);
    return w;
  };
  // Cases that test one limit lift the others out of the way: 121 fps comes with a 240 Hz display
  // and height 2161 with a display of 5120 by 2880, so neither is refused for exceeding the
  // display. A bitrate of 2 has its own error, while 101 is an ordinary invalid request.
  const std::vector<Case> cases = {
      {"fps 23", wish([](Wish& w) { w.fps = 23; })},
      {"fps 121", wish([](Wish& w) { w.fps = 121; w.refresh = 240; })},
      {"vp9", wish([](Wish& w) { w.codec = "vp9"; })},
      {"120 on 60 Hz", wish([](Wish& w) { w.fps = 120; })},
      {"beyond the display", wish([](Wish& w) { w.displayWidth = 1280; w.displayHeight = 720; })},
      {"width 1", wish([](Wish& w) { w.width = 1; })},
      {"height 2161", wish([](Wish& w) { w.width = 3840; w.height = 2161; w.displayWidth = 5120; w.displayHeight = 2880; })},
      {"no evidence", Wish{}, false},
      {"bitrate 2", wish([](Wish& w) { w.bitrate = 2; }), true, "minimumBitrate"},
      {"bitrate 101", wish([](Wish& w) { w.bitrate = 101; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make m;
    m.evidence = c.evidence;
    const auto s = make(m);
    EXPECT_EQ(outcome(*s, c.wish), c.error);
    // The count runs over all cases, so a single dial by any of them would show up here.
    EXPECT_EQ(host.connections(), 0u);
    EXPECT_TRUE(s->source().empty());
  }
}

TEST_F(LocalDesktopStart, ExplicitBitratesThreeAndOneHundredAreAsked) {
  for (const std::int64_t bitrate : {3, 100}) {
    SCOPED_TRACE(bitrate);
    const auto s = make();
    const std::size_t before = host.requests().size();
    // Only the capability request gets an answer, so start() is not expected to succeed. The test
    // needs no more than the bitrate in that first request and the absence of a range error.
    host.answer(DesktopAnswer::authorized(capabilityDocument({})));
    Wish wish;
    wish.bitrate = bitrate;
    const std::string result = outcome(*s, wish);
    EXPECT_NE(result, "invalidRequest");
    EXPECT_NE(result, "minimumBitrate");
    // Has to stop the test on failure, because the next line reads the request at that index.
    ASSERT_GT(host.requests().size(), before);
    EXPECT_EQ(payload(before).at("bitrateMbps"), bitrate);
  }
}

TEST_F(LocalDesktopStart, ABusyHostIsRefusedAndTheSessionStartsOnlyOnce) {
  const auto s = make();
  host.answer(DesktopAnswer::authorized(capabilityDocument({})));
  // The busy answer meets the session request, after the capability document was accepted. That is
  // why the source is already stored although nothing was submitted.
  host.answer(DesktopAnswer::busy(busyDocument()));
  EXPECT_EQ(outcome(*s, {}), "rejected 0 busy");
  EXPECT_FALSE(s->submitted());
  EXPECT_FALSE(s->submissionInFlight());
  EXPECT_EQ(s->source(), sourceText());
  const std::size_t connections = host.connections();
  // A failed start uses the session up just as a successful one does, and the second attempt ends
  // before anything is dialled. Trying again takes a new session.
  EXPECT_EQ(outcome(*s, {}), "invalidRequest");  // the source was taken
  EXPECT_EQ(host.connections(), connections);

  const auto approved = make();
  approveNative(*approved);
  start(*approved, {});
  const std::size_t after = host.connections();
  EXPECT_EQ(outcome(*approved, {}), "invalidRequest");
  EXPECT_EQ(host.connections(), after);
}

TEST_F(LocalDesktopStart, TheApprovalWaitEndsWithTheHostsDecision) {
  struct Case {
    const char* name;
    std::vector<std::string> statuses;  // after the first "pending"
    std::string result;
  };
  // At one query every 250 ms, 60 seconds use about 240 answers. The 260 queued here make sure
  // that the time limit ends the wait and not a lack of answers.
  std::vector<std::string> forever(260, "pending");
  const std::vector<Case> cases = {
      {"approved later", {"pending", "approved"}, "ok"},
      {"denied", {"pending", "denied"}, "rejected 0 denied"},
      {"expired", {"expired"}, "rejected 0 expired"},
      {"pending for 60 s", forever, "rejected 0 pending"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zyl::platform::ScopedTestClock clock;
    const auto s = make();
    const std::size_t before = host.requests().size();
    host.answer(DesktopAnswer::authorized(capabilityDocument({})));
    host.answer(lease(*s, "pending"));
    for (const std::string& status : c.statuses) host.answer(lease(*s, status));
    const auto begun = clock.now();
    EXPECT_EQ(outcome(*s, {}), c.result);
    // Two requests are not queries of the wait: the one for capabilities and the one for the
    // session.
    const std::size_t queries = host.requests().size() - before - 2;
    EXPECT_FALSE(s->submissionInFlight());
    if (c.statuses.size() > 200) {
      EXPECT_GE(clock.now() - begun, 60s);
      EXPECT_LT(clock.now() - begun, 61s);
      // 60 s divided by 250 ms is 240, with one query of tolerance on either side for how the
      // limit falls.
      EXPECT_GE(queries, 239u);
      EXPECT_LE(queries, 241u);
      // The unused pending leases must go, or a later session would receive them as answers to its
      // own requests.
      host.discardAnswers();
    } else {
      EXPECT_EQ(queries, c.statuses.size());
      // Every query follows a pause of 250 ms, so "pending" and then "approved" take at least 500
      // ms.
      EXPECT_GE(clock.now() - begun, 250ms * c.statuses.size());
    }
  }
}

TEST_F(LocalDesktopStart, AStopDuringTheApprovalWaitEndsStartWithTheCheckOpenError) {
  const auto s = make();
  host.answer(DesktopAnswer::authorized(capabilityDocument({})));
  host.answer(lease(*s, "pending"));
  DesktopAnswer closing = lease(*s, "pending");
  // Runs while the host answers the first query, so the session starts closing in the middle of
  // the wait. The lease in that answer is still pending, which leaves the closing as the reason
  // for the end.
  closing.change = [s](Json&) { Testing::setClosing(*s); };
  host.answer(closing);
  zyl::platform::ScopedTestClock clock;
  EXPECT_EQ(outcome(*s, {}), "staleAuthorization");
  EXPECT_FALSE(s->submissionInFlight());
  // The host did take the request, so it stays marked as submitted although start() failed.
  EXPECT_TRUE(s->submitted());
  EXPECT_EQ(s->lease()->status, "pending");

  const auto stopped = make();
  host.answer(DesktopAnswer::authorized(capabilityDocument({})));
  host.answer(lease(*stopped, "pending"));
  std::stop_source stop;
  stop.request_stop();
  // Stopped before it began: nothing goes out.
  const std::size_t before = host.connections();
  // The answers queued above remain unused: a stop that was requested beforehand is noticed before
  // the first dial.
  EXPECT_EQ(outcomeOf([&] { start(*stopped, {}, stop.get_token()); }), "cancelled");
  EXPECT_EQ(host.connections(), before);
}

TEST_F(LocalDesktopStart, AResumeOfAnotherSourceOrEngineIsStaleBeforeTheRequest) {
  std::string changed = sourceText();
  // Changes a character inside the source generation and keeps the length, so the text differs
  // from the host's source as little as possible.
  changed[changed.find(kGeneration) + 3] = 'f';
  struct Case {
    const char* name;
    Session::UnlockedSession resume;
  };
  // The second case has the right source, but its flag says the earlier session was smart while
  // this host offers the native engine. Both halves of the resume value have to match.
  for (const Case& c : {Case{"one byte", {changed, false}}, Case{"smart then native", {sourceText(), true}}}) {
    SCOPED_TRACE(c.name);
    const auto s = make();
    const std::size_t before = host.requests().size();
    host.answer(DesktopAnswer::authorized(capabilityDocument({})));
    Wish wish;
    wish.resume = c.resume;
    EXPECT_EQ(outcome(*s, wish), "staleAuthorization");
    // The capability request is still needed, because the source to compare with comes from its
    // reply.
    EXPECT_EQ(host.requests().size(), before + 1);  // no "requestSession"
    EXPECT_FALSE(s->submitted());
  }
  const auto same = make();
  approveNative(*same);
  Wish wish;
  // Identical source text and a native flag let the resume through, so the refusals above do not
  // come from resuming as such.
  wish.resume = Session::UnlockedSession{sourceText(), false};
  EXPECT_EQ(outcome(*same, wish), "ok");
}

TEST_F(LocalDesktopStart, AWindowsSignInOfferIsTakenOnceAndAsksForTheKeyboardOnly) {
  Make m;
  m.system = "windows";
  const auto s = make(m);
  // The offer is an interim answer. The session responds by asking for the capabilities again, now
  // with the sign-in flag, and reads the second answer as the real document.
  host.answer(DesktopAnswer::authorized(interim("windows_sign_in_available")));
  Capabilities signInDocument;
  signInDocument.signIn = true;
  host.answer(DesktopAnswer::authorized(capabilityDocument(signInDocument)));
  host.answer(lease(*s, "approved", true));
  const auto media = start(*s, {});
  ASSERT_EQ(commands(), (std::vector<std::string>{"connectionCapabilities", "connectionCapabilities",
                                                   "requestSession"}));
  EXPECT_FALSE(payload(0).contains("windows_sign_in"));
  // The second request must equal the first plus one flag, so nothing else may be renegotiated
  // between the two.
  Json second = payload(0);
  second["windows_sign_in"] = true;
  EXPECT_EQ(payload(1), second);
  // The first two positions are mouse and keyboard; here the keyboard alone is set. No mouse also
  // means no touchpad, so the touch mode below is "hidden".
  const ZYLLocalInputDevices keyboard{false, true, false, false};
  EXPECT_EQ(host.requests().at(2).at("inputDevices"), keyboard.json());
  EXPECT_EQ(payload(2).at("scopes"), (Json{{"video", true}, {"audio", false}, {"input", true}}));
  EXPECT_EQ(payload(2).at("windows_sign_in"), true);
  EXPECT_TRUE(media.keyboardOnly);
  EXPECT_EQ(media.inputs, keyboard);
  EXPECT_EQ(media.request.touchControlMode, "hidden");
  EXPECT_TRUE(s->windowsSignIn());
}

TEST_F(LocalDesktopStart, SignInOffersThatDoNotQualifyAreReadAsDocuments) {
  // One surplus member is enough to disqualify the offer, since its shape has to match exactly.
  Json eighth = interim("windows_sign_in_available");
  eighth["extra"] = 1;
  struct Case {
    const char* name;
    std::string system;
    Json offer;
    bool resume = false;
  };
  // Each row breaks one condition: a Windows host, the exact members, a start that is not a
  // resume, and the right host id. The answer is then read as a capability document, which it is
  // not, so start() ends with an invalid response.
  const std::vector<Case> cases = {
      {"macOS host", "macos", interim("windows_sign_in_available")},
      {"eighth member", "windows", eighth},
      {"resumed", "windows", interim("windows_sign_in_available"), true},
      {"another host", "windows", interim("windows_sign_in_available", "host-8")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make m;
    m.system = c.system;
    const auto s = make(m);
    const std::size_t before = host.requests().size();
    host.answer(DesktopAnswer::authorized(c.offer));
    Wish wish;
    if (c.resume) wish.resume = Session::UnlockedSession{sourceText(), false};
    EXPECT_EQ(outcome(*s, wish), "invalidResponse");
    // Exactly one request went out, so the session did not ask a second time with the sign-in
    // flag.
    EXPECT_EQ(host.requests().size(), before + 1);
    EXPECT_FALSE(s->windowsSignIn());
    EXPECT_TRUE(s->source().empty());
  }
}

TEST_F(LocalDesktopStart, CodecPendingIsAskedAgainUntilTwelveSeconds) {
  {
    // The clock lives in this inner block so that it is gone before the next block installs its
    // own.
    zyl::platform::ScopedTestClock clock;
    const auto s = make();
    for (int i = 0; i < 5; ++i) host.answer(DesktopAnswer::authorized(interim("codec_pending")));
    host.answer(DesktopAnswer::authorized(capabilityDocument({})));
    host.answer(lease(*s, "approved"));
    const auto begun = clock.now();
    EXPECT_EQ(outcome(*s, {}), "ok");
    std::size_t capabilityRequests = 0;
    for (const auto& name : commands()) capabilityRequests += name == "connectionCapabilities";
    EXPECT_EQ(capabilityRequests, 6u);
    // Five pending answers cause five pauses of 250 ms, which makes 1250 ms and six capability
    // requests with the final one.
    EXPECT_GE(clock.now() - begun, 1250ms);
    EXPECT_LT(clock.now() - begun, 2s);
  }
  {
    zyl::platform::ScopedTestClock clock;
    const auto s = make();
    const std::size_t before = host.requests().size();
    // 12 s at 250 ms allow 48 or 49 requests, so 60 answers outlast the limit.
    for (int i = 0; i < 60; ++i) host.answer(DesktopAnswer::authorized(interim("codec_pending")));
    const auto begun = clock.now();
    EXPECT_EQ(outcome(*s, {}), "invalidResponse");
    const std::size_t asked = host.requests().size() - before;
    EXPECT_GE(clock.now() - begun, 12s);
    EXPECT_GE(asked, 48u);
    EXPECT_LE(asked, 49u);
    host.discardAnswers();
  }
}

TEST_F(LocalDesktopStart, APendingAnswerOfAnotherHostFailsAtOnce) {
  zyl::platform::ScopedTestClock clock;
  const auto s = make();
  host.answer(DesktopAnswer::authorized(interim("codec_pending", "host-8")));
  Json version = interim("codec_pending");
  // A pending answer has to carry the expected capability version as well as the right host id; 4
  // instead of 5 is refused just as quickly.
  version["capabilityVersion"] = 4;
  const auto begun = clock.now();
  EXPECT_EQ(outcome(*s, {}), "invalidResponse");
  EXPECT_EQ(host.requests().size(), 1u);
  // No time has passed at all, so the mismatch was found before any pause and was not asked again.
  EXPECT_EQ(clock.now() - begun, 0s);
  const auto other = make();
  host.answer(DesktopAnswer::authorized(version));
  EXPECT_EQ(outcome(*other, {}), "invalidResponse");
  EXPECT_EQ(host.requests().size(), 2u);
}

TEST_F(LocalDesktopStart, TheHostsLimitsBoundTheSize) {
  Capabilities narrow;
  // The host lists an encoder row for 2556 by 1178 but caps the width at 1920, so a matching row
  // does not help a size beyond the cap.
  narrow.maxWidth = 1920;
  narrow.rows = Json::array({encoderRow(1920, 1080, supported({"h264"})),
                             encoderRow(2556, 1178, supported({"h264"}))});
  Wish automatic;
  automatic.automatic = true;
  automatic.displayWidth = 2556;
  automatic.displayHeight = 1179;
  const auto s = make();
  host.answer(DesktopAnswer::authorized(capabilityDocument(narrow)));
  host.answer(lease(*s, "approved"));
  const auto media = start(*s, automatic);
  // An automatic size may shrink to what the host permits. The same size as a fixed wish is
  // refused below, because the user's choice is not replaced by a smaller one.
  EXPECT_EQ(media.request.width, 1920);

  Wish fixed = automatic;
  fixed.automatic = false;
  fixed.width = 2556;
  fixed.height = 1178;
  const auto refused = make();
  host.answer(DesktopAnswer::authorized(capabilityDocument(narrow)));
  EXPECT_EQ(outcome(*refused, fixed), "invalidResponse");
  EXPECT_EQ(refused->source(), "");  // written only once the reply was read whole
}

TEST_F(LocalDesktopStart, AFixedSizeLargerThanTheSourceIsUnavailable) {
  Capabilities document;
  Json reply = capabilityDocument(document);
  // Narrowed in the finished document. The wish asks for a width of 1920, which a source of 1280
  // cannot fill, and that gets its own error.
  reply["desktop"]["sources"][0]["width"] = 1280;
  const auto s = make();
  host.answer(DesktopAnswer::authorized(reply));
  EXPECT_EQ(outcome(*s, {}), "sourceResolutionUnavailable");
}

TEST_F(LocalDesktopStart, TheTransportMaskFollowsTheHostsSystem) {
  // The host encodes only H.264 and sends only HEVC over RTP.
  Capabilities hevc;
  hevc.rtpCodecMask = 8;
  hevc.rows = Json::array({encoderRow(1920, 1080, supported({"h264"}))});
  struct Case {
    std::string system;
    std::string result;
  };
  // On an Android host the RTP mask counts: it leaves HEVC, the encoder row leaves H.264, and
  // nothing is common to both. For macOS and Linux the mask does not stand in the way and H.264,
  // codec 2, is agreed.
  for (const Case& c : {Case{"android", "invalidRequest"}, Case{"macos", "ok"}, Case{"linux", "ok"}}) {
    SCOPED_TRACE(c.system);
    Make m;
    m.system = c.system;
    const auto s = make(m);
    host.answer(DesktopAnswer::authorized(capabilityDocument(hevc)));
    host.answer(lease(*s, "approved"));
    ZYLLocalDesktopMedia media;
    EXPECT_EQ(outcomeOf([&] { media = start(*s, {}); }), c.result);
    if (c.result == "ok") {
      EXPECT_EQ(media.codec, 2);
    }
    // The Android case fails before it asks for a session, so its lease is still queued and would
    // answer the next case's first request.
    host.discardAnswers();
  }
  // A mask beyond 16 bits is never narrowed.
  Make android;
  android.system = "android";
  const auto s = make(android);
  DesktopAnswer wide = DesktopAnswer::authorized(capabilityDocument({}));
  // Cut to 16 bits, 65538 would become 2 and pass for an ordinary mask. It has to be refused at
  // its full width.
  wide.change = [](Json& reply) { reply["payload"]["media"]["rtpCodecMask"] = 65536 + 2; };
  host.answer(wide);
  EXPECT_EQ(outcome(*s, {}), "invalidResponse");
}

TEST_F(LocalDesktopStart, AWindowsHostsInputScopeNarrowsTheRequestedDevices) {
  ZYLLocalTrustRecord all = pair.record;
  all.inputDevices = {true, true, true, true};
  all.availableInputs = {true, true, true, true};
  // The record is stored and also placed in the pair, so the session and the store hold the same
  // permissions. A difference between them could count as a changed pairing.
  pair.storeRecord(all);
  pair.record = all;
  Capabilities scoped;
  // The record allows all four devices and the host allows input in general, but it reports no
  // gamepad. Mouse and keyboard are what remains to be requested.
  scoped.extensions = documents::part({{"gamepadAvailable", false},
                                       {"availableScopes", {{"video", true}, {"audio", true}, {"input", true}}}});
  Make m;
  m.system = "windows";
  const auto s = make(m);
  host.answer(DesktopAnswer::authorized(capabilityDocument(scoped)));
  host.answer(lease(*s, "approved", true));
  const auto media = start(*s, {});
  const ZYLLocalInputDevices mouseAndKeyboard{true, true, false, false};
  EXPECT_EQ(s->requestedInputs(), mouseAndKeyboard);
  EXPECT_EQ(payload(1).at("scopes").at("input"), true);
  EXPECT_EQ(media.inputs, mouseAndKeyboard);
  // With a mouse granted, touch acts as a touchpad; the keyboard-only sign-in session leaves it
  // hidden.
  EXPECT_EQ(media.request.touchControlMode, "touchpad");
  EXPECT_FALSE(media.request.gamepadAvailable);

  // Members of the wrong type.
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
  };
  const std::vector<Case> cases = {
      {"input 1", [](Json& e) { e["availableScopes"]["input"] = 1; }},
      {"no gamepad flag", [](Json& e) { e.erase("gamepadAvailable"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto wrong = make(m);
    DesktopAnswer answer = DesktopAnswer::authorized(capabilityDocument(scoped));
    // The change is made to the outgoing reply, because the members under test sit in a document
    // that is already assembled.
    answer.change = [&c](Json& reply) { c.change(reply["payload"]["extensions"]); };
    host.answer(answer);
    const std::string result = outcome(*wrong, {});
    // The host's own reader (the profile extraction) may refuse it first.
    EXPECT_TRUE(result == "invalidRequest" || result == "invalidResponse") << result;
    EXPECT_FALSE(wrong->submitted());
  }
}

TEST_F(LocalDesktopStart, WithoutASmartEngineASmartHostIsRefused) {
  const auto s = make();
  host.answer(DesktopAnswer::authorized(capabilityDocument(smart())));
  // The reason text is part of the result, so changing its wording breaks this comparison.
  EXPECT_EQ(outcome(*s, {}), "rejected 0 ZYL Smart Engine unavailable");
  EXPECT_FALSE(s->submitted());
}

class LocalDesktopSmartStart : public LocalDesktopStart {
 protected:
  std::shared_ptr<Session> smartSession() {
    Make m;
    // A nonzero mask is what makes make() install the callback, and with it the session can accept
    // a smart host.
    m.smartMask = 0x10A;
    return make(m);
  }
};

TEST_F(LocalDesktopSmartStart, AnApprovedSmartSessionCarriesItsSetup) {
  const auto s = smartSession();
  host.answer(DesktopAnswer::authorized(capabilityDocument(smart())));
  // The lifetime differs from the default of 30000 ms so that remaining_ms below can be traced to
  // this lease.
  host.answer(lease(*s, "approved", false, 45000));
  const auto media = start(*s, {});
  ASSERT_TRUE(media.smart.has_value());
  const Json sent = payload(1);
  EXPECT_EQ(sent.at("localEngine"), "smart");
  const Json& profile = sent.at("smartMedia");
  const std::string codec = sent.at("media").at("codec");
  // Bitrate and codec are read from the same request, so the smart profile must agree with the
  // plain media sent next to it. H.264 goes with the "high" profile and HEVC with "main".
  const Json expectedProfile{{"width", 1920},         {"height", 1080},       {"fps", 60},
                             {"fps_mode", "normal"},  {"bitrate_mbps", sent.at("media").at("bitrateMbps")},
                             {"codec", codec},        {"codec_profile", codec == "h264" ? "high" : "main"},
                             {"bit_depth", 8},        {"chroma", "420"},      {"audio_codec", "opus"},
                             {"audio_channels", 2},   {"audio_sample_rate", 48000}};
  EXPECT_EQ(profile, expectedProfile);
  EXPECT_EQ(s->smartProfile(), expectedProfile);

  // Ties the smart engine to this one approval: the attempt is the session's client id, the
  // session id and generation come from the lease, and the fingerprints from the pairing. Both
  // addresses are loopback because the double runs on the same machine.
  const Json configuration{{"connection_kind", "local"},
                           {"role", "player"},
                           {"attempt_id", s->clientID()},
                           {"host_native_id", "host-7"},
                           {"player_native_id", "player-1"},
                           {"host_fingerprint", pair.record.key},
                           {"player_fingerprint", pair.peers.client.fingerprint()},
                           {"native_session_id", std::string(32, '2')},
                           {"native_authorization_generation", std::string(32, '3')},
                           {"source_generation", kGeneration},
                           {"local_addresses", {"127.0.0.1"}},
                           {"peer_addresses", {"127.0.0.1"}},
                           {"ice_servers", Json::array()},
                           {"transport_epoch", 1},
                           {"remaining_ms", 45000},
                           {"media", expectedProfile}};
  const std::string line = ZYLLocalWire::line(configuration, 16384);
  // Compared as bytes and not as parsed JSON, so the way the line is written counts too.
  EXPECT_EQ(std::string(media.smart->configuration.begin(), media.smart->configuration.end()), line);
  const std::string profileLine = ZYLLocalWire::line(expectedProfile, 16384);
  EXPECT_EQ(std::string(media.smart->profile.begin(), media.smart->profile.end()), profileLine);
  EXPECT_FALSE(media.smart->attachKeyboard);

  // The relay goes through the session while it lives.
  host.answer(DesktopAnswer::authorized(
      {{"product", "ZYL Stream Host"}, {"protocolVersion", 3}, {"desktopVersion", 3}, {"status", "not_ready"}}));
  const std::string offer = R"({"kind":"offer"})";
  const auto answer = media.smart->exchange(Bytes(offer.begin(), offer.end()));
  // "not_ready" is not a failure. It gives an empty result, which tells the caller that there is
  // no answer yet.
  EXPECT_FALSE(answer.has_value());
  EXPECT_EQ(payload(2).at("command"), "localRtcExchange");
  // The relayed bytes arrive as a JSON object inside the command and not as quoted text.
  EXPECT_EQ(payload(2).at("exchange"), Json::parse(offer));
}

TEST_F(LocalDesktopSmartStart, TheRelayAfterTheSessionWasReleasedIsStaleAndSendsNothing) {
  // Declared outside the block so that the setup outlives its session. The relay must not keep the
  // session alive, or it would still send after the release.
  std::optional<ZYLLocalSmartSetup> setup;
  {
    const auto s = smartSession();
    host.answer(DesktopAnswer::authorized(capabilityDocument(smart())));
    host.answer(lease(*s, "approved"));
    setup = start(*s, {}).smart;
    ASSERT_TRUE(setup.has_value());
  }
  const std::size_t connections = host.connections();
  const std::string offer = R"({"kind":"offer"})";
  EXPECT_EQ(outcomeOf([&] { setup->exchange(Bytes(offer.begin(), offer.end())); }), "staleAuthorization");
  EXPECT_EQ(host.connections(), connections);
}

TEST_F(LocalDesktopSmartStart, ASetupWithoutTimeOrAnIPv4LocalRouteFails) {
  {
    const auto s = smartSession();
    host.answer(DesktopAnswer::authorized(capabilityDocument(smart())));
    // An approved lease with 0 ms left gives the engine no time to connect, so the setup fails.
    // The session still records the lease as approved, because that is what the host decided.
    host.answer(lease(*s, "approved", false, 0));
    EXPECT_EQ(outcome(*s, {}), "invalidResponse");
    EXPECT_EQ(s->lease()->status, "approved");
    EXPECT_FALSE(s->submissionInFlight());
  }
  {
    const auto s = smartSession();
    host.answer(DesktopAnswer::authorized(capabilityDocument(smart())));
    // The route is swapped while the approval is on its way, so the request itself goes out
    // normally and the failure comes from building the setup.
    DesktopAnswer approved = lease(*s, "approved");
    // Once the request was bound, as a route over IPv6 would be.
    approved.change = [s](Json&) { Testing::change(*s, [](auto& state) { state.localRoute = "::1"; }); };
    host.answer(approved);
    EXPECT_EQ(outcome(*s, {}), "invalidResponse");
  }
}

TEST_F(LocalDesktopSmartStart, ASmartSignInConfigurationCarriesTheFlag) {
  Make m;
  m.system = "windows";
  m.smartMask = 0x10A;
  const auto s = make(m);
  host.answer(DesktopAnswer::authorized(interim("windows_sign_in_available")));
  Capabilities signInDocument = smart();
  signInDocument.signIn = true;
  host.answer(DesktopAnswer::authorized(capabilityDocument(signInDocument)));
  host.answer(lease(*s, "approved", true));
  const auto media = start(*s, {});
  ASSERT_TRUE(media.smart.has_value());
  const Json configuration =
      Json::parse(std::string(media.smart->configuration.begin(), media.smart->configuration.end()));
  EXPECT_EQ(configuration.at("windows_sign_in"), true);
  // The sixteen members of an ordinary smart configuration plus the sign-in flag.
  EXPECT_EQ(configuration.size(), 17u);
}

}  // namespace
