/*
 * Feeds host and receiver replies to the DesktopWire checks and compares how each one ends. A test
 * starts from a valid document, changes a copy through with() or without(), and passes the check
 * to outcome(), which turns success or a failure into a word. In general "invalid_request" marks a
 * malformed or contradictory document and "unsupported" a readable one asking for something not
 * offered, while an "engine:" prefix shows that the refusal came from an engine service. Checks
 * that return a value, such as the granted scope mask, are also called directly.
 */
#include "smart-client/desktop/desktop_replies.hpp"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop_documents.hpp"

namespace {

namespace wire = zyl::smart::DesktopWire;
namespace docs = zyl::test::desktop;
using zyl::platform::Json;
using zyl::test::desktop::outcome;

// Takes the document by value, so the caller's fixture stays unchanged and calls can be nested to
// alter several keys. A key that is not there yet is added, which is how the extra-key cases are
// made.
Json with(Json document, const char* key, Json value) {
  document[key] = std::move(value);
  return document;
}

Json without(Json document, const char* key) {
  document.erase(key);
  return document;
}

// One call of wire::lease and its expected ending. In extras, the bit with value 4 permits the
// input scope; windowsSignIn selects the stricter rules for a sign-in lease.
struct LeaseCase {
  const char* name;
  Json document;
  std::uint16_t extras;
  bool windowsSignIn;
  const char* expected;
};

TEST(DesktopReply, LeaseStatesAndSessionRules) {
  const Json approved = docs::lease("approved", true);
  const Json pending = docs::lease("pending", false);
  // Audio is left out because a sign-in approval that grants it is refused.
  const Json signIn = with(approved, "grantedScopes", docs::scopes(true, false, true));
  // Session id, generation and a non-zero token stand or fall together. An approved lease needs
  // them, a pending or denied one must not carry them, and a stopped one may come with the full
  // set or with none. The status windows_unlocked needs both the sign-in flag and a session.
  // localEngine must be "smart" and come with smartMedia; the last row satisfies that, so its 20
  // FPS is refused by the engine instead.
  const std::vector<LeaseCase> cases = {
      {"pending without a session", pending, 4, false, "ok"},
      {"approved with a session", approved, 4, false, "ok"},
      {"stopped without session fields", docs::lease("stopped", false), 4, false, "ok"},
      {"stopped with all session fields", docs::lease("stopped", true), 4, false, "ok"},
      {"revoked with a session", docs::lease("revoked", true), 4, false, "ok"},
      {"failed without", docs::lease("failed", false), 4, false, "ok"},
      {"pending with a session", with(pending, "sessionId", docs::kSessionId), 4, false, "invalid_request"},
      {"denied with all session fields", docs::lease("denied", true), 4, false, "invalid_request"},
      {"approved without a session", docs::lease("approved", false), 4, false, "invalid_request"},
      {"session with token 0", with(approved, "transportToken", "0"), 4, false, "invalid_request"},
      {"session without generation", with(approved, "authorizationGeneration", ""), 4, false, "invalid_request"},
      {"generation without session", with(docs::lease("stopped", false), "authorizationGeneration", docs::kGeneration),
       4, false, "invalid_request"},
      {"token without session", with(docs::lease("stopped", false), "transportToken", "7"), 4, false,
       "invalid_request"},
      {"unknown status", with(approved, "status", "running"), 4, false, "invalid_request"},
      {"enginePort 0", with(approved, "enginePort", 0), 4, false, "invalid_request"},
      {"enginePort 65535", with(approved, "enginePort", 65535), 4, false, "ok"},
      {"expiresInMs 60001", with(approved, "expiresInMs", 60001), 4, false, "invalid_request"},
      {"input granted, not permitted", approved, 0, false, "unsupported"},
      {"scopes without a session granting video", with(pending, "grantedScopes", docs::scopes(true, false, false)), 4,
       false, "unsupported"},
      {"fifteenth key", with(approved, "note", ""), 4, false, "invalid_request"},
      {"client product", with(approved, "product", "ZYL Stream Receiver"), 4, false, "unsupported"},
      {"another source", with(approved, "source", with(docs::source(), "id", "display-2")), 4, false, "unsupported"},
      {"source rotated 45", with(approved, "source", with(docs::source(), "rotation", 45)), 4, false,
       "invalid_request"},
      {"clientRequestId empty", with(approved, "clientRequestId", ""), 4, false, "invalid_request"},

      {"windows_unlocked outside sign-in", with(signIn, "status", "windows_unlocked"), 4, false, "invalid_request"},
      {"windows_unlocked in sign-in", with(signIn, "status", "windows_unlocked"), 4, true, "ok"},
      {"windows_unlocked without a session", with(docs::lease("stopped", false), "status", "windows_unlocked"), 4,
       true, "invalid_request"},
      {"sign-in approval granting audio", approved, 4, true, "invalid_request"},
      {"sign-in approval of video and input", signIn, 4, true, "ok"},
      {"sign-in pending", pending, 4, true, "ok"},

      {"smart lease", with(with(approved, "localEngine", "smart"), "smartMedia", docs::smartMedia()), 4, false, "ok"},
      {"smartMedia without localEngine", with(approved, "smartMedia", docs::smartMedia()), 4, false,
       "invalid_request"},
      {"localEngine native", with(with(approved, "localEngine", "native"), "smartMedia", docs::smartMedia()), 4, false,
       "invalid_request"},
      {"smart media the engine refuses",
       with(with(approved, "localEngine", "smart"), "smartMedia", docs::smartMedia(1920, 1080, 20)), 4, false,
       "engine:invalid_contract"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(outcome([&] { wire::lease(c.document, c.extras, c.windowsSignIn); }), c.expected) << c.name;

  // The result is the mask of granted scopes: video 1, audio 2 and input 4, so the full grant
  // gives 7.
  EXPECT_EQ(wire::lease(approved, 4, false), 7);
  // With extras 0 this still passes, because the permission bit is needed only when input is
  // granted.
  EXPECT_EQ(wire::lease(with(approved, "grantedScopes", docs::scopes(true, false, false)), 0, false), 1);
  EXPECT_EQ(wire::lease(pending, 4, false), 0);
}

TEST(DesktopReply, TransportTokenIsCanonicalDecimal) {
  struct Case {
    const char* token;
    const char* expected;
  };
  // The token is text holding an unsigned 64-bit number in its one plain spelling.
  // 18446744073709551615 is the largest such number and one more is refused. 99999999999999999999
  // has the same 20 digits, so counting digits would not be enough to catch an overflow. Signs,
  // spaces, exponents and leading zeros are refused even where the number itself would fit.
  const Case cases[] = {
      {"1", "ok"},
      {"18446744073709551615", "ok"},
      {"18446744073709551616", "invalid_request"},
      {"99999999999999999999", "invalid_request"},
      {"012", "invalid_request"},
      {"00", "invalid_request"},
      {"+1", "invalid_request"},
      {"-1", "invalid_request"},
      {" 1", "invalid_request"},
      {"1e3", "invalid_request"},
      {"184467440737095516150", "invalid_request"},
      {"", "invalid_request"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(outcome([&] { wire::lease(with(docs::lease("approved", true), "transportToken", c.token), 4, false); }),
              c.expected)
        << c.token;
  // Zero is the token of a lease without a session; with a session it is refused.
  EXPECT_EQ(outcome([] { wire::lease(docs::lease("pending", false), 4, false); }), "ok");  // "0"
  // The fixture's token is the text "42"; the same value as a JSON number is refused.
  EXPECT_EQ(outcome([] { wire::lease(with(docs::lease("approved", true), "transportToken", 42), 4, false); }),
            "invalid_request");
}

TEST(DesktopReply, InternetLease) {
  const Json rtc = docs::rtcIdentity();
  const Json media = docs::smartMedia();
  // Adds the three internet keys to a copy of a local lease. The identity and media are the same
  // values later handed to the check, so an unchanged document matches what is expected of it.
  const auto internet = [&](Json lease, int inputs) {
    lease["rtc"] = rtc;
    lease["internetMedia"] = media;
    lease["inputDevices"] = inputs;
    return lease;
  };
  struct Case {
    const char* name;
    Json document;
    std::uint16_t extras;
    const char* expected;
  };
  const Json approved = internet(docs::lease("approved", true), 3);
  // The reply must repeat the expected identity and media, and differing from either is an invalid
  // request. inputDevices must agree with the input scope both ways: non-zero with the scope, zero
  // without it. The local engine's keys have no place in this form, while the session rules of a
  // local lease still hold.
  const Case cases[] = {
      {"approved with input", approved, 4, "ok"},
      {"pending, nothing granted", internet(docs::lease("pending", false), 0), 4, "ok"},
      {"inputs without permission", internet(docs::lease("pending", false), 1), 0, "invalid_request"},
      {"input scope without inputs", internet(docs::lease("approved", true), 0), 4, "invalid_request"},
      {"inputs without the input scope",
       with(approved, "grantedScopes", docs::scopes(true, true, false)), 4, "invalid_request"},
      {"inputs 8", with(approved, "inputDevices", 8), 4, "invalid_request"},
      {"another identity", with(approved, "rtc", with(rtc, "transport_epoch", 2)), 4, "invalid_request"},
      {"other media", with(approved, "internetMedia", docs::smartMedia(1280, 720)), 4, "invalid_request"},
      {"without rtc", without(approved, "rtc"), 4, "invalid_request"},
      {"local engine keys", with(with(approved, "localEngine", "smart"), "smartMedia", media), 4, "invalid_request"},
      {"session rules still apply", with(approved, "transportToken", "0"), 4, "invalid_request"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(outcome([&] { wire::internetLease(c.document, rtc, media, c.extras); }), c.expected) << c.name;
  EXPECT_EQ(wire::internetLease(approved, rtc, media, 4), 7);

  // The same bad record goes into the document and the expectation, so the two match and the
  // refusal has to come from the engine's media check.
  const Json badMedia = with(media, "chroma", "444");
  EXPECT_EQ(outcome([&] { wire::internetLease(with(approved, "internetMedia", badMedia), rtc, badMedia, 4); }),
            "engine:invalid_contract");
}

TEST(DesktopReply, CallbackReceiverAndAcknowledgement) {
  const Json callback = docs::callback();
  // A copy to compare with after the direct call below, which must leave the document as it was.
  const Json before = callback;
  const auto check = [](Json document, std::uint16_t extras = 4) {
    return outcome([&] { wire::callback(document, extras); });
  };
  EXPECT_EQ(check(callback), "ok");
  EXPECT_EQ(check(with(callback, "hostPlatform", "windows")), "ok");
  EXPECT_EQ(check(with(callback, "hostPlatform", "macos")), "ok");
  // A named but unlisted platform is unsupported, whereas an empty one is malformed.
  EXPECT_EQ(check(with(callback, "hostPlatform", "android")), "unsupported");
  EXPECT_EQ(check(with(callback, "hostPlatform", "")), "invalid_request");
  // The address may be 255 bytes long at most.
  EXPECT_EQ(check(with(callback, "hostAddress", std::string(256, 'a'))), "invalid_request");
  EXPECT_EQ(check(with(callback, "hostAddress", std::string(255, 'a'))), "ok");
  EXPECT_EQ(check(without(callback, "hostAddress")), "invalid_request");
  // A pending lease passes wire::lease, but adding the two host fields does not make it an
  // acceptable callback.
  Json pendingCallback = docs::lease("pending", false);
  pendingCallback["hostAddress"] = "192.168.1.10";
  pendingCallback["hostPlatform"] = "linux";
  EXPECT_EQ(check(pendingCallback), "invalid_request");
  EXPECT_EQ(check(callback, 0), "unsupported");
  wire::callback(callback, 4);
  EXPECT_EQ(callback, before);

  const Json info{{"product", "ZYL Stream Receiver"}, {"protocolVersion", 3}, {"desktopVersion", 3},
                  {"status", "ready"}, {"receiverId", "player-7"}};
  EXPECT_EQ(outcome([&] { wire::receiverInfo(info); }), "ok");
  // A wrong status counts as unsupported here, while the acknowledgement below treats it as an
  // invalid request.
  EXPECT_EQ(outcome([&] { wire::receiverInfo(with(info, "status", "busy")); }), "unsupported");
  EXPECT_EQ(outcome([&] { wire::receiverInfo(with(info, "receiverId", "")); }), "invalid_request");
  EXPECT_EQ(outcome([&] { wire::receiverInfo(with(info, "product", "ZYL Stream Host")); }), "unsupported");

  const Json ack{{"product", "ZYL Stream Receiver"}, {"protocolVersion", 3},   {"desktopVersion", 3},
                 {"status", "accepted"},              {"sessionId", docs::kSessionId},
                 {"authorizationGeneration", docs::kGeneration}};
  EXPECT_EQ(outcome([&] { wire::ack(ack); }), "ok");
  EXPECT_EQ(outcome([&] { wire::ack(with(ack, "status", "ready")); }), "invalid_request");
  EXPECT_EQ(outcome([&] { wire::ack(with(ack, "sessionId", "")); }), "invalid_request");
}

TEST(DesktopReply, CapabilitiesMediaCeilingsAndBusy) {
  const Json capabilities = docs::capabilities();
  const auto caps = [](Json document) { return outcome([&] { wire::capabilities(document); }); };
  EXPECT_EQ(caps(capabilities), "ok");
  EXPECT_EQ(caps(with(capabilities, "busy", true)), "ok");
  EXPECT_EQ(caps(with(capabilities, "desktopConsentRequired", true)), "unsupported");
  // The list must hold exactly one source: two, none, or a bare object in place of the array are
  // unsupported. An entry that is itself malformed, such as one with dpi 47, is an invalid
  // request.
  EXPECT_EQ(caps(with(capabilities, "sources", Json::array({docs::source(), docs::source()}))), "unsupported");
  EXPECT_EQ(caps(with(capabilities, "sources", Json::array())), "unsupported");
  EXPECT_EQ(caps(with(capabilities, "sources", docs::source())), "unsupported");
  EXPECT_EQ(caps(with(capabilities, "status", "busy")), "unsupported");
  EXPECT_EQ(caps(with(capabilities, "busy", "no")), "invalid_request");
  EXPECT_EQ(caps(without(capabilities, "hostId")), "invalid_request");
  EXPECT_EQ(caps(with(capabilities, "sources", Json::array({with(docs::source(), "dpi", 47)}))), "invalid_request");

  const Json ceilings{{"product", "ZYL Stream Host"}, {"protocolVersion", 3}, {"desktopVersion", 3},
                      {"status", "ok"},  {"hostId", "host-studio"},  {"maxWidth", 3840},
                      {"maxHeight", 2160}, {"maxFps", 240},          {"maxBitrateMbps", 100}};
  const auto media = [](Json document) { return outcome([&] { wire::mediaCapabilities(document); }); };
  EXPECT_EQ(media(ceilings), "ok");
  // The rate ceiling may reach 240 but not 241, and a bitrate ceiling of 2 is too low.
  EXPECT_EQ(media(with(ceilings, "maxFps", 241)), "invalid_request");
  EXPECT_EQ(media(with(ceilings, "status", "busy")), "invalid_request");
  EXPECT_EQ(media(with(ceilings, "maxBitrateMbps", 2)), "invalid_request");

  const Json busy{{"product", "ZYL Stream Host"}, {"protocolVersion", 3}, {"desktopVersion", 3}, {"status", "busy"}};
  // There are three endings: true for a busy reply of just these four keys, a failure for one with
  // an added hostId or the wrong product, and false for documents that are something else.
  EXPECT_TRUE(wire::busyReply(busy));
  EXPECT_EQ(outcome([&] { wire::busyReply(with(busy, "hostId", "host-studio")); }), "invalid_request");
  EXPECT_EQ(outcome([&] { wire::busyReply(with(busy, "product", "ZYL Stream Receiver")); }), "unsupported");
  EXPECT_FALSE(wire::busyReply(with(docs::lease("pending", false), "status", "busy")));
  EXPECT_FALSE(wire::busyReply(capabilities));
  EXPECT_FALSE(wire::busyReply(Json::object()));
  // A status that is not text gives false and does not throw.
  EXPECT_FALSE(wire::busyReply(with(busy, "status", 1)));
}

}  // namespace
