/*
 * Checks how a host's desktop reply becomes a lease, and which replies are refused. Two valid
 * documents, one waiting and one approved, serve as fixtures; the table changes a copy of one of
 * them and parses it against a fixed host, client and source. Exceptions are turned into a small
 * set of outcomes, so that each case states the kind of refusal and not merely that there was one.
 * Some cases also pass an earlier lease, because a later reply may not change what that lease
 * fixed. The remaining tests cover the stored fields, the end that a status stands for, and the
 * short "busy" reply.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "stream-core/desktop-session/local_desktop_lease.hpp"
#include "stream-core/protocol/core_errors.hpp"

namespace {

using namespace zyl::core;
using zyl::platform::Json;

const std::string kHost = "host-7";
// The ids are 32 lower-case hexadecimal characters, and an upper-case one is refused below. Each
// repeats a different character, so a parser that mixed up two fields would fail the comparison.
const std::string kClient(32, 'c');
const std::string kRequest(32, '1');
const std::string kSession(32, '2');
const std::string kGeneration(32, '3');

// Used twice, inside the documents and as the source the player expects, so the two agree until a
// case changes the document.
Json source() {
  return {{"id", "default"}, {"name", "Display"}, {"generation", std::string(32, 'd')},
          {"width", 1920},   {"height", 1080},    {"rotation", 0}};
}

// A waiting lease has to be empty throughout: no session, no generation, token "0" and no scope
// granted. The expiry of 60000 ms is the largest that is accepted, as the case with 60001 shows.
Json pending() {
  return {{"product", "ZYL Stream Host"},
          {"protocolVersion", 3},
          {"desktopVersion", 3},
          {"status", "pending"},
          {"hostId", kHost},
          {"clientRequestId", kClient},
          {"requestId", kRequest},
          {"sessionId", ""},
          {"authorizationGeneration", ""},
          {"transportToken", "0"},
          {"enginePort", 48300},
          {"expiresInMs", 60000},
          {"grantedScopes", {{"video", false}, {"audio", false}, {"input", false}}},
          {"source", source()}};
}

// Derived from pending(), so the request id, port and source stay the same and this can follow it
// as the next reply. What changes is the set that has to change together: status, session,
// generation, token and scopes.
Json approved() {
  Json document = pending();
  document["status"] = "approved";
  document["sessionId"] = kSession;
  document["authorizationGeneration"] = kGeneration;
  // This is 2^64 - 1, the largest token. It travels as text because many JSON readers would round
  // a number of that size.
  document["transportToken"] = "18446744073709551615";
  document["expiresInMs"] = 0;
  document["grantedScopes"] = {{"video", true}, {"audio", true}, {"input", true}};
  return document;
}

// The sign-in form of approved(): video and input without audio.
Json signInApproved() {
  // Audio is the only difference from approved(). Each form is refused in the other's mode, so
  // this one parses only with windowsSignIn set.
  Json document = approved();
  document["grantedScopes"]["audio"] = false;
  return document;
}

// What the player asked the smart engine for. The host has to send the same members back
// unchanged.
Json smartProfile() { return {{"codec", 3}, {"width", 1920}, {"height", 1080}}; }

// The defaults describe the plain case: a first reply, no sign-in and no smart request. The
// expected source is passed as sorted JSON text, so the order of members in the document does not
// matter.
ZYLLocalDesktopLease parsed(const Json& document, const std::optional<ZYLLocalDesktopLease>& previous = std::nullopt,
                            bool windowsSignIn = false, const std::optional<Json>& smart = std::nullopt) {
  return ZYLLocalDesktopLease::parse(document, kHost, kClient, zyl::platform::writeJsonSorted(source()), previous,
                                     smart, windowsSignIn);
}

// The two control errors are kept apart on purpose: a reply can fail because a value has the wrong
// form, or because well-formed values break a rule of the lease.
enum class Outcome { accepted, invalidResponse, invalidRequest, jsonError };

// Names make a failed comparison readable, where the enum would print as a number. The switch has
// no default, so a compiler can warn when a new outcome is left out.
const char* nameOf(Outcome outcome) {
  switch (outcome) {
    case Outcome::accepted:
      return "accepted";
    case Outcome::invalidResponse:
      return "invalidResponse";
    case Outcome::invalidRequest:
      return "invalidRequest";
    case Outcome::jsonError:
      return "JsonError";
  }
  // Reached only for a value that is none of the enumerators.
  return "?";
}

// Runs the parser and sorts its result into an Outcome; the parsed value itself is dropped.
template <typename Run>
Outcome outcomeOf(Run run) {
  try {
    run();
    return Outcome::accepted;
  } catch (const ZYLControlError& error) {
    if (error == ZYLControlError::invalidResponse()) return Outcome::invalidResponse;
    if (error == ZYLControlError::invalidRequest()) return Outcome::invalidRequest;
    // Another control error belongs to no expected outcome, so it goes on to the test framework
    // and fails the test instead of being counted as a refusal.
    throw;
  } catch (const zyl::platform::JsonError&) {
    return Outcome::jsonError;
  }
}

// One row of the table. The last three members have defaults, so a row names them only when it
// needs an earlier lease, sign-in or a smart request.
struct LeaseCase {
  const char* name;
  // A function and not a finished document, so it is built in the loop, where a failure is
  // reported with the name of its case.
  std::function<Json()> document;
  Outcome outcome;
  // Also built in the loop, since making an earlier lease runs the parser. By default there is
  // none.
  std::function<std::optional<ZYLLocalDesktopLease>()> previous = [] { return std::nullopt; };
  bool windowsSignIn = false;
  bool smart = false;
};

// One mutation of a fixture document.
std::function<Json()> with(Json (*base)(), std::function<void(Json&)> change) {
  // Both functions are captured by value because the result is stored in the table and called
  // later. base() returns a new document for each call, so a change never reaches another case.
  return [base, change] {
    Json document = base();
    change(document);
    return document;
  };
}

// Earlier leases come out of the parser itself, so they hold what a real first reply would have
// left.
std::optional<ZYLLocalDesktopLease> previousPending() { return parsed(pending()); }
std::optional<ZYLLocalDesktopLease> previousApproved() { return parsed(approved()); }
// Needs the sign-in flag, as the document has no audio and would otherwise be refused before the
// case could use it.
std::optional<ZYLLocalDesktopLease> previousSignIn() { return parsed(signInApproved(), std::nullopt, true); }

// Each refused case differs from an accepted document in as little as possible, so the refusal can
// be put down to that change. Values of the wrong type or form, such as protocolVersion "3", a
// numeric token or an upper-case id, give invalidRequest, while readable values that break a rule
// give invalidResponse.
TEST(LocalDesktopLease, EachRuleRefusesItsMutation) {
  // Limits are tried just past their edge: 60001 ms after 60000, ports 0 and 65536, and a token of
  // 18446744073709551616, one more than 64 bits hold. The byte 0xff in the source's name is not
  // valid UTF-8, so writing the source as text fails and surfaces as a JSON error.
  const std::vector<LeaseCase> cases = {
      {"pending fixture", pending, Outcome::accepted},
      {"approved fixture", approved, Outcome::accepted},
      {"extra key", with(pending, [](Json& d) { d["extra"] = 1; }), Outcome::invalidResponse},
      {"missing key", with(pending, [](Json& d) { d.erase("expiresInMs"); }), Outcome::invalidResponse},
      {"receiver product", with(pending, [](Json& d) { d["product"] = "ZYL Stream Receiver"; }),
       Outcome::invalidResponse},
      {"versions 3 and 2", with(pending, [](Json& d) { d["desktopVersion"] = 2; }), Outcome::invalidResponse},
      {"version as text", with(pending, [](Json& d) { d["protocolVersion"] = "3"; }), Outcome::invalidRequest},
      {"another host", with(pending, [](Json& d) { d["hostId"] = "host-8"; }), Outcome::invalidResponse},
      {"another client", with(pending, [](Json& d) { d["clientRequestId"] = std::string(32, 'f'); }),
       Outcome::invalidResponse},
      {"another source", with(pending, [](Json& d) { d["source"]["width"] = 1280; }), Outcome::invalidResponse},
      {"source not an object", with(pending, [](Json& d) { d["source"] = "default"; }), Outcome::invalidResponse},
      {"source that cannot be written", with(pending, [](Json& d) { d["source"]["name"] = std::string("\xff"); }),
       Outcome::jsonError},
      {"scopes with an extra key", with(pending, [](Json& d) { d["grantedScopes"]["camera"] = false; }),
       Outcome::invalidResponse},
      {"scope as a number", with(pending, [](Json& d) { d["grantedScopes"]["audio"] = 0; }), Outcome::invalidRequest},
      {"status with a control byte", with(pending, [](Json& d) { d["status"] = "pend\ting"; }),
       Outcome::invalidRequest},
      {"upper-case request id", with(pending, [](Json& d) { d["requestId"] = std::string(32, 'A'); }),
       Outcome::invalidRequest},
      {"token as a number", with(pending, [](Json& d) { d["transportToken"] = 0; }), Outcome::invalidRequest},
      {"pending expiring in 60001 ms", with(pending, [](Json& d) { d["expiresInMs"] = 60001; }),
       Outcome::invalidResponse},
      {"negative expiry", with(pending, [](Json& d) { d["expiresInMs"] = -1; }), Outcome::invalidResponse},
      {"port 0", with(pending, [](Json& d) { d["enginePort"] = 0; }), Outcome::invalidResponse},
      {"port 65536", with(pending, [](Json& d) { d["enginePort"] = 65536; }), Outcome::invalidResponse},
      {"token 00", with(pending, [](Json& d) { d["transportToken"] = "00"; }), Outcome::invalidResponse},
      {"token with a sign", with(approved, [](Json& d) { d["transportToken"] = "+7"; }), Outcome::invalidResponse},
      {"token beyond 64 bits", with(approved, [](Json& d) { d["transportToken"] = "18446744073709551616"; }),
       Outcome::invalidResponse},
      {"unknown status", with(pending, [](Json& d) { d["status"] = "paused"; }), Outcome::invalidResponse},
      {"approved without a session",
       with(pending, [](Json& d) { d["status"] = "approved"; }), Outcome::invalidResponse},
      {"pending with a session", with(approved, [](Json& d) { d["status"] = "pending"; }), Outcome::invalidResponse},
      {"session without a generation", with(approved, [](Json& d) { d["authorizationGeneration"] = ""; }),
       Outcome::invalidResponse},
      {"session with token 0", with(approved, [](Json& d) { d["transportToken"] = "0"; }), Outcome::invalidResponse},
      {"session without video", with(approved, [](Json& d) { d["grantedScopes"]["video"] = false; }),
       Outcome::invalidResponse},
      {"input without a session", with(pending, [](Json& d) { d["grantedScopes"]["input"] = true; }),
       Outcome::invalidResponse},
      {"approved without audio", signInApproved, Outcome::invalidResponse},
      {"sign-in approved without audio", signInApproved, Outcome::accepted, [] { return std::nullopt; }, true},
      {"sign-in approved with audio", approved, Outcome::invalidResponse, [] { return std::nullopt; }, true},
      {"sign-in approved without input",
       with(signInApproved, [](Json& d) { d["grantedScopes"]["input"] = false; }), Outcome::invalidResponse,
       [] { return std::nullopt; }, true},
      {"stopped without a session", with(pending, [](Json& d) { d["status"] = "stopped"; }),
       Outcome::invalidResponse},
      {"stopped with the previous session", with(approved, [](Json& d) { d["status"] = "stopped"; }),
       Outcome::accepted, previousApproved},
      {"windows_unlocked without sign-in", with(signInApproved, [](Json& d) { d["status"] = "windows_unlocked"; }),
       Outcome::invalidResponse, previousSignIn},
      {"windows_unlocked without a previous lease",
       with(signInApproved, [](Json& d) { d["status"] = "windows_unlocked"; }), Outcome::invalidResponse,
       [] { return std::nullopt; }, true},
      {"windows_unlocked of another session",
       with(signInApproved,
            [](Json& d) {
              // The earlier lease has a session id of all '2' and this one of all '9'. An unlock
              // may end only the session the player already holds, so sign-in mode alone is not
              // enough.
              d["status"] = "windows_unlocked";
              d["sessionId"] = std::string(32, '9');
            }),
       Outcome::invalidResponse, previousSignIn, true},
      {"windows_unlocked of the session", with(signInApproved, [](Json& d) { d["status"] = "windows_unlocked"; }),
       Outcome::accepted, previousSignIn, true},
      {"a first session after pending", approved, Outcome::accepted, previousPending},
      {"changed request id", with(approved, [](Json& d) { d["requestId"] = std::string(32, '4'); }),
       Outcome::invalidResponse, previousPending},
      {"changed port", with(approved, [](Json& d) { d["enginePort"] = 48301; }), Outcome::invalidResponse,
       previousPending},
      {"changed generation", with(approved, [](Json& d) { d["authorizationGeneration"] = std::string(32, '5'); }),
       Outcome::invalidResponse, previousApproved},
      {"changed token", with(approved, [](Json& d) { d["transportToken"] = "5"; }), Outcome::invalidResponse,
       previousApproved},
      {"smart lease echoing the profile",
       with(pending,
            [](Json& d) {
              // Accepted because both members are present and smartMedia equals the profile that
              // was asked for.
              d["localEngine"] = "smart";
              d["smartMedia"] = smartProfile();
            }),
       Outcome::accepted, [] { return std::nullopt; }, false, true},
      {"smart lease with other media",
       with(pending,
            [](Json& d) {
              // The engine is right but codec 2 was not asked for, and the size is missing. The
              // host may not answer with media of its own choice.
              d["localEngine"] = "smart";
              d["smartMedia"] = {{"codec", 2}};
            }),
       Outcome::invalidResponse, [] { return std::nullopt; }, false, true},
      {"smart lease of the native engine",
       with(pending,
            [](Json& d) {
              // The media is echoed correctly, yet a smart request answered by the native engine
              // is refused.
              d["localEngine"] = "native";
              d["smartMedia"] = smartProfile();
            }),
       Outcome::invalidResponse, [] { return std::nullopt; }, false, true},
      {"smart lease without its members", pending, Outcome::invalidResponse, [] { return std::nullopt; }, false, true},
      {"smart members on the native engine",
       with(pending,
            [](Json& d) {
              // The same document as in the accepted smart case, but here the player asked for no
              // smart media. The two members then count as extra keys.
              d["localEngine"] = "smart";
              d["smartMedia"] = smartProfile();
            }),
       Outcome::invalidResponse},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixtures are built outside outcomeOf(), so a broken one throws out of the test and
    // cannot pass for the refusal a case expects.
    const auto previous = c.previous();
    // The profile passed here is equal to the one in the smart documents, so only the changed
    // member can make them differ.
    const auto smart = c.smart ? std::optional<Json>(smartProfile()) : std::nullopt;
    const Json document = c.document();
    // EXPECT_STREQ compares the characters; a plain comparison would compare the two pointers.
    EXPECT_STREQ(nameOf(outcomeOf([&] { parsed(document, previous, c.windowsSignIn, smart); })), nameOf(c.outcome));
  }
}

// Compares a whole lease with one filled by hand, so a field left out or swapped by the parser is
// noticed.
TEST(LocalDesktopLease, KeepsTheNineFieldsOfTheDocument) {
  const auto lease = parsed(approved());
  ZYLLocalDesktopLease expected;
  expected.status = "approved";
  expected.requestID = kRequest;
  expected.sessionID = kSession;
  expected.generation = kGeneration;
  // The text token must arrive with no bit lost: a signed or floating-point step on the way would
  // change this value.
  expected.token = 18446744073709551615ULL;
  expected.port = 48300;
  expected.audio = true;
  expected.input = true;
  // Zero is valid for an approved lease, while the waiting one below keeps its 60000.
  expected.expiresInMilliseconds = 0;
  EXPECT_EQ(lease, expected);
  EXPECT_TRUE(lease.hasSession());

  const auto waiting = parsed(pending());
  // The other side of the rule: an empty session id is read as "no session", with token 0.
  EXPECT_FALSE(waiting.hasSession());
  EXPECT_EQ(waiting.token, 0u);
  EXPECT_EQ(waiting.expiresInMilliseconds, 60000);
}

// Only the status is set on an otherwise empty lease, so the result of end() here follows from the
// status alone. No value means that the session goes on waiting or running.
TEST(LocalDesktopLease, EndOfEachStatus) {
  // Three refusals or lapses before use count as cancelled, and two endings from the host's side
  // as hostEnded, so callers need not know each status word.
  const std::vector<std::pair<std::string, std::optional<ZYLLocalDesktopEnd>>> cases = {
      {"pending", std::nullopt},
      {"approved", std::nullopt},
      {"stopped", ZYLLocalDesktopEnd::stopped},
      {"denied", ZYLLocalDesktopEnd::cancelled},
      {"cancelled", ZYLLocalDesktopEnd::cancelled},
      {"expired", ZYLLocalDesktopEnd::cancelled},
      {"revoked", ZYLLocalDesktopEnd::hostEnded},
      {"failed", ZYLLocalDesktopEnd::hostEnded},
      {"windows_unlocked", ZYLLocalDesktopEnd::windowsUnlocked},
  };
  for (const auto& [status, end] : cases) {
    ZYLLocalDesktopLease lease;
    lease.status = status;
    EXPECT_EQ(lease.end(), end) << status;
  }
}

// A reply has three possible results here: it is a busy reply, it is something else to be parsed
// as a lease, or it is refused by an exception.
TEST(LocalDesktopLease, BusyReplies) {
  const auto busy = [] {
    // The complete busy reply has just these four members, without host, request or source.
    return Json{{"product", "ZYL Stream Host"}, {"protocolVersion", 3}, {"desktopVersion", 3}, {"status", "busy"}};
  };
  struct Case {
    const char* name;
    Json document;
    Outcome outcome;
    bool isBusy = false;
  };
  // A requestId marks the document as a lease, so the answer is a plain false and no error, even
  // though the status says "busy".
  Json withRequest = busy();
  withRequest["requestId"] = kRequest;
  // Without a requestId the extra member has no such excuse, and the reply is refused.
  Json extra = busy();
  extra["activeHost"] = "other";
  Json receiver = busy();
  receiver["product"] = "ZYL Stream Receiver";
  Json oldVersion = busy();
  oldVersion["desktopVersion"] = 2;
  Json textVersion = busy();
  textVersion["protocolVersion"] = "3";
  const std::vector<Case> cases = {
      {"busy", busy(), Outcome::accepted, true},
      {"a lease", pending(), Outcome::accepted, false},
      {"busy with requestId", withRequest, Outcome::accepted, false},
      {"busy with an extra key", extra, Outcome::invalidResponse},
      {"busy of a receiver", receiver, Outcome::invalidResponse},
      {"busy of version 2", oldVersion, Outcome::invalidResponse},
      {"busy with a text version", textVersion, Outcome::invalidRequest},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as false and stays so when busyReply() throws. The refused cases leave isBusy at its
    // default, so the last check holds for them as well.
    bool answer = false;
    EXPECT_STREQ(nameOf(outcomeOf([&] { answer = ZYLLocalDesktopLease::busyReply(c.document); })),
                 nameOf(c.outcome));
    EXPECT_EQ(answer, c.isBusy);
  }
}

}  // namespace
