/*
 * Checks which signal documents are accepted and which role may send or receive each type. Small
 * builders give one well-formed document per type, and nearly every refused row alters a single
 * thing in one of them, so the row's name is the reason for the refusal. The functions tested keep
 * no state, so rows and tests do not depend on each other or on their order.
 */
#include "signaling/signal_document.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "smart-bridge/contract/internet_error.hpp"

namespace zyl::internet::signaling {
namespace {

using platform::Json;

constexpr std::int32_t kEpoch = 5;

// Serves for offers and answers alike, since they differ only in the type, which is written both
// at the top and in the payload.
Json description(const std::string& type) {
  return {{"type", type},
          {"payload",
           {{"transport_version", 12},
            {"transport_epoch", kEpoch},
            {"negotiation_epoch", 1},
            {"type", type},
            {"sdp", "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\n"}}}};
}

// The negotiation epoch is 3 here and 1 in the descriptions, and both are accepted: unlike the
// transport epoch, it is not tied to one value. A row below shows that 0 is refused.
Json candidate() {
  return {{"type", "candidate"},
          {"payload",
           {{"transport_version", 12},
            {"transport_epoch", kEpoch},
            {"negotiation_epoch", 3},
            {"candidate", "candidate:1 1 udp 2122260223 192.0.2.1 54400 typ host"},
            {"mid", "0"},
            {"mline", 0}}}};
}

// A cancel has no negotiation epoch, and adding one gets it refused, whereas an extra member
// beside the payload does no harm.
Json cancel() { return {{"type", "cancel"}, {"payload", {{"transport_version", 12}, {"transport_epoch", kEpoch}}}}; }

// Turns the check's outcome into a yes or no. A refusal may arrive as either exception, for
// example the JSON library's when a member is missing, so both are caught; anything else escapes
// and fails the test.
bool accepted(const Json& document) {
  try {
    check_signal(document, kEpoch);
    return true;
  } catch (const Error&) {
    return false;
  } catch (const Json::exception&) {
    return false;
  }
}

struct Case {
  const char* name;
  // A function, so that each document is built only when its row is run.
  std::function<Json()> document;
  bool accepted;
};

// Takes the document by value and returns the changed copy. Assigning through a pointer creates a
// member that is not there yet, so the same helper adds "/room" and replaces "/payload/sdp".
Json with(Json document, const Json::json_pointer& at, Json value) {
  document[at] = std::move(value);
  return document;
}

TEST(SignalDocument, AcceptsExactlyTheDocumentsOfTheSessionsEpoch) {
  using P = Json::json_pointer;
  // Limits come in pairs, the last value taken and the first refused: 49,152 and 49,153 bytes of
  // sdp, 8,192 and 8,193 of candidate, 64 and 65 of mid, mline 16 and 17. Numbers must be integers
  // in the JSON itself, so 5.0 fails although it equals the epoch 5. The sdp with a NUL is given
  // its length of 5 explicitly; without it the string would end at the NUL and be just "v=0".
  const std::vector<Case> cases = {
      {"offer", [] { return description("offer"); }, true},
      {"answer", [] { return description("answer"); }, true},
      {"candidate", [] { return candidate(); }, true},
      {"cancel", [] { return cancel(); }, true},
      {"an extra top-level member", [] { return with(cancel(), P("/room"), "r"); }, true},
      {"a cancel with a negotiation epoch", [] { return with(cancel(), P("/payload/negotiation_epoch"), 1); }, false},
      {"a payload without its transport epoch",
       [] {
         // The helper can set a member but not remove one, so this row edits its own copy.
         auto document = candidate();
         document["payload"].erase("transport_epoch");
         return document;
       },
       false},
      {"an offer whose payload says answer", [] { return with(description("offer"), P("/payload/type"), "answer"); },
       false},
      {"an sdp of 49,152 bytes", [] { return with(description("offer"), P("/payload/sdp"), std::string(49'152, 'a')); },
       true},
      {"an sdp of 49,153 bytes", [] { return with(description("offer"), P("/payload/sdp"), std::string(49'153, 'a')); },
       false},
      {"an empty sdp", [] { return with(description("answer"), P("/payload/sdp"), ""); }, false},
      {"an sdp with a NUL", [] { return with(description("answer"), P("/payload/sdp"), std::string("v=0\0x", 5)); },
       false},
      {"an sdp that is a number", [] { return with(description("answer"), P("/payload/sdp"), 1); }, false},
      {"a candidate of 8,192 bytes", [] { return with(candidate(), P("/payload/candidate"), std::string(8'192, 'c')); },
       true},
      {"a candidate of 8,193 bytes", [] { return with(candidate(), P("/payload/candidate"), std::string(8'193, 'c')); },
       false},
      {"a candidate with a line feed", [] { return with(candidate(), P("/payload/candidate"), "candidate:1\n"); },
       false},
      {"a mid of 64 bytes", [] { return with(candidate(), P("/payload/mid"), std::string(64, 'm')); }, true},
      {"a mid of 65 bytes", [] { return with(candidate(), P("/payload/mid"), std::string(65, 'm')); }, false},
      {"mline 16", [] { return with(candidate(), P("/payload/mline"), 16); }, true},
      {"mline 17", [] { return with(candidate(), P("/payload/mline"), 17); }, false},
      {"mline -1", [] { return with(candidate(), P("/payload/mline"), -1); }, false},
      {"mline 0.0", [] { return with(candidate(), P("/payload/mline"), 0.0); }, false},
      {"negotiation epoch 0", [] { return with(candidate(), P("/payload/negotiation_epoch"), 0); }, false},
      {"transport epoch 5.0", [] { return with(cancel(), P("/payload/transport_epoch"), 5.0); }, false},
      {"another transport epoch", [] { return with(cancel(), P("/payload/transport_epoch"), 6); }, false},
      {"transport version 11", [] { return with(cancel(), P("/payload/transport_version"), 11); }, false},
      {"transport version as text", [] { return with(cancel(), P("/payload/transport_version"), "12"); }, false},
      {"type Offer", [] { return with(description("offer"), P("/type"), "Offer"); }, false},
      {"a 17-byte type", [] { return with(cancel(), P("/type"), std::string(17, 'c')); }, false},
      {"an unknown type", [] { return with(cancel(), P("/type"), "hangup"); }, false},
      {"no payload", [] { return Json{{"type", "cancel"}}; }, false},
      {"a payload that is a list", [] { return with(cancel(), P("/payload"), Json::array()); }, false},
      {"not an object", [] { return Json::array({"offer"}); }, false},
  };
  // An expectation, not an assertion, so one wrong row does not hide the rows after it.
  for (const auto& c : cases) EXPECT_EQ(accepted(c.document()), c.accepted) << c.name;
}

TEST(SignalDocument, OffersGoFromThePlayerToTheHostAndAnswersBack) {
  struct Rule {
    const char* type;
    bool hostSends, playerSends;
  };
  // The last row is a type that does not exist: neither side may send it or take it, and asking is
  // no error.
  for (const Rule rule : {Rule{"offer", false, true}, Rule{"answer", true, false}, Rule{"candidate", true, true},
                          Rule{"cancel", true, true}, Rule{"hangup", false, false}}) {
    // Each row is asked four ways. For "offer" the host may not send and the player may, so the
    // player may not receive and the host may.
    EXPECT_EQ(may_send(rule.type, Role::host), rule.hostSends) << rule.type;
    EXPECT_EQ(may_send(rule.type, Role::player), rule.playerSends) << rule.type;
    // What one side may send, the other side may take.
    EXPECT_EQ(may_receive(rule.type, Role::player), rule.hostSends) << rule.type;
    EXPECT_EQ(may_receive(rule.type, Role::host), rule.playerSends) << rule.type;
  }
}

}  // namespace
}  // namespace zyl::internet::signaling
