// Codec evidence and connection capability operations, through the C entry.
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/json.hpp"
#include "smart-bridge/capability/capability_document.hpp"
#include "smart-bridge/capability/tests/capability_documents.hpp"
#include "smart-bridge/protocol/tests/protocol_call.hpp"

namespace {

using zyl::platform::Json;
namespace documents = zyl::internet::capability::test;

using zyl::internet::test::kEmptyCode;
using zyl::internet::test::kInvalidContract;
using zyl::internet::test::ok;
using zyl::internet::test::protocol;

// Opened as binary so that the bytes reach exact text comparisons unchanged. A missing or empty
// file is reported by name, but EXPECT does not stop the function: it still returns an empty
// string, on which Json::parse then throws.
std::string fixture(const char* name) {
  std::ifstream file(std::string(ZYL_CODEC_EVIDENCE_FIXTURES) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  EXPECT_FALSE(text.str().empty()) << name;
  return text.str();
}

Json evidence_request() { return Json::parse(fixture("request.input.json")); }

// Works on its own copy, so the caller's value stays as it was and calls can be nested. The
// pointer either replaces a member, as "/videoCodecMatrix/0/codec" does, or creates one that is
// absent, as "/extra" does; a misspelled pointer therefore adds a member instead of failing.
Json with(Json value, const char* pointer, Json member) {
  value[Json::json_pointer(pointer)] = std::move(member);
  return value;
}

TEST(CapabilityService, GoldenEvidenceReport) {
  const Json request{{"op", "encoder_evidence"},
                     {"evidence", Json::parse(fixture("report.input.json"))},
                     {"request", evidence_request()}};
  // Compared as text, not as JSON: report.json is pasted between the envelope's halves, so it has
  // to be sorted and compact, without a newline at its end.
  EXPECT_EQ(protocol(request), R"({"ok":true,"value":)" + fixture("report.json") + "}");
}

// Shows which refusal belongs to which input: a report whose contents do not qualify gets the
// empty code, while a request that is absent, has an extra member or holds a bad value gets
// invalid_contract.
TEST(CapabilityService, EvidenceOperations) {
  const Json report = Json::parse(fixture("report.input.json"));
  const Json profile = Json::parse(R"({"width":1920,"height":1080,"fps":60,"bitDepth":8,"bitrate":20000000,)"
                                   R"("lowLatency":true,"hdr":false,"chroma444":false})");
  const auto evidence = [&](const Json& changed) {
    return protocol({{"op", "encoder_evidence"}, {"evidence", changed}, {"request", evidence_request()}});
  };
  EXPECT_EQ(protocol({{"op", "evidence_profile"}, {"request", evidence_request()}}), ok(profile));
  EXPECT_EQ(protocol({{"op", "evidence_profile"}, {"request", with(evidence_request(), "/extra", 1)}}),
            kInvalidContract);
  EXPECT_EQ(protocol({{"op", "evidence_profile"}}), kInvalidContract);
  EXPECT_EQ(evidence(with(report, "/videoCodecMatrix/0/codec", "vp9")), kEmptyCode);
  EXPECT_EQ(evidence(with(report, "/videoCodecMatrix/2/reason", "Probe pending")), kEmptyCode);
  EXPECT_EQ(evidence(with(report, "/probeComplete", false)), kEmptyCode);
  EXPECT_EQ(protocol({{"op", "encoder_evidence"},
                      {"evidence", report},
                      {"request", with(evidence_request(), "/sessionFps", 23)}}),
            kInvalidContract);
}

// Takes megabits and writes bits per second: 20 becomes 20000000, the unit the evidence uses. Each
// row lists H.264 as its one supported encoder.
Json profile_row(std::uint32_t width, std::uint32_t height, std::uint32_t fps, std::uint32_t mbps) {
  return Json{{"profile",
               {{"width", width}, {"height", height}, {"fps", fps}, {"bitDepth", 8}, {"bitrate", mbps * 1'000'000},
                {"lowLatency", false}, {"hdr", false}, {"chroma444", false}}},
              {"encoders", Json::array({{{"codec", "h264"}, {"support", "Supported"}}})}};
}

// Builds one row more than a snapshot keeps: widths 200 to 263 give 64 rows and the 1920x1080 row
// makes 65. The requested profile is deliberately the last one, so cutting the list at its end
// would lose it. "before" and "after" carry the same stamp, meaning nothing changed while the
// parts were collected.
Json snapshot_request(bool internet) {
  auto p = documents::parts(false);
  std::vector<Json> rows;
  for (std::uint32_t width = 200; width < 264; ++width) rows.push_back(profile_row(width, 100, 24, 5));
  rows.push_back(profile_row(1920, 1080, 60, 20));
  p.evidence["mediaProfiles"] = rows;
  return Json{{"op", "connection_snapshot"},
              {"host", documents::kHost},
              {"desktop", p.desktop},
              {"media", p.media},
              {"evidence", p.evidence},
              {"extensions", p.extensions},
              {"before", p.stamp},
              {"after", p.stamp},
              {"requested", profile_row(1920, 1080, 60, 20)["profile"]},
              {"internet", internet}};
}

// Follows a snapshot from assembly to checking, for both values of "internet", then does the same
// with an error document and with a change of inventory.
TEST(CapabilityService, SnapshotBoundsItsProfilesAndChecksOut) {
  for (const bool internet : {false, true}) {
    const Json reply = Json::parse(protocol(snapshot_request(internet)));
    ASSERT_EQ(reply["ok"], true) << reply;
    const Json& document = reply["value"];
    const Json& rows = document["codecEvidence"]["mediaProfiles"];
    ASSERT_EQ(rows.size(), 64u);
    // The requested row went in last and must come out first. With it in front, 63 places remain
    // for widths 263 down to 201, and only 200 falls out.
    EXPECT_EQ(rows[0], profile_row(1920, 1080, 60, 20));
    EXPECT_EQ(rows[63], profile_row(201, 100, 24, 5));  // the smallest row is cut
    EXPECT_EQ(protocol({{"op", "connection_checked"}, {"snapshot", document}, {"host", documents::kHost}}),
              ok(true));
    // The wrong host is invalid_contract, whereas a document with an unexpected member is the
    // empty code.
    EXPECT_EQ(protocol({{"op", "connection_checked"}, {"snapshot", document}, {"host", "host-8"}}),
              kInvalidContract);
    EXPECT_EQ(protocol({{"op", "connection_checked"},
                        {"snapshot", with(document, "/extra", 1)},
                        {"host", documents::kHost}}),
              kEmptyCode);
  }
  // A valid error document fails with its status word as the code.
  const Json busy = Json::parse(protocol({{"op", "connection_error"}, {"host", documents::kHost}, {"status", "busy"}}));
  // The extra parentheses around the expected value are needed: the preprocessor would otherwise
  // split the macro's arguments at the commas inside the braces.
  EXPECT_EQ(Json::parse(protocol({{"op", "connection_checked"}, {"snapshot", busy["value"]}, {"host", documents::kHost}})),
            (Json{{"ok", false}, {"authentication", false}, {"status", 0}, {"code", "busy"}}));
  // A wrong host outranks the status word: the reply is invalid_contract and not "busy".
  EXPECT_EQ(protocol({{"op", "connection_checked"}, {"snapshot", busy["value"]}, {"host", "host-8"}}), kInvalidContract);
  EXPECT_EQ(protocol({{"op", "connection_checked"},
                      {"snapshot", with(busy["value"], "/extra", 1)},
                      {"host", documents::kHost}}),
            kEmptyCode);
  // The stamps now differ, 42 before and 43 after. That is not a failed call: the reply is ok and
  // its value is the same error document that connection_error builds for "snapshot_changed".
  const Json moved = with(snapshot_request(false), "/after/inventoryGeneration", "43");
  EXPECT_EQ(protocol(moved), ok(Json::parse(protocol({{"op", "connection_error"},
                                                       {"host", documents::kHost},
                                                       {"status", "snapshot_changed"}}))["value"]));
  // "internet" has to be a JSON boolean; 1 is not taken for true.
  EXPECT_EQ(protocol(with(snapshot_request(false), "/internet", 1)), kInvalidContract);
  EXPECT_EQ(protocol(with(snapshot_request(false), "/requested/width", 0)), kInvalidContract);
  Json noProfiles = snapshot_request(false);
  noProfiles["evidence"].erase("mediaProfiles");
  EXPECT_EQ(protocol(noProfiles), kInvalidContract);
}

TEST(CapabilityService, CheckedReadsTheSignInFlag) {
  const auto p = documents::parts(true);
  // Only the four parts are swapped below; host, stamps and requested profile stay those of the
  // ordinary request.
  Json snapshot = snapshot_request(false);
  snapshot["desktop"] = p.desktop;
  snapshot["media"] = p.media;
  snapshot["evidence"] = p.evidence;
  snapshot["extensions"] = p.extensions;
  // A snapshot is assembled for a session without sign-in, so a locked desktop's parts are refused.
  EXPECT_EQ(protocol(snapshot), kEmptyCode);

  // Assembled directly with the final argument true, because the operation has just refused these
  // parts and could not supply the document to check.
  const Json document = zyl::internet::capability::assemble(documents::kHost, p.desktop, p.media, p.evidence,
                                                            p.extensions, p.stamp, p.stamp, true);
  const Json check{{"op", "connection_checked"}, {"snapshot", document}, {"host", documents::kHost}};
  // The flag may be true or absent, and the two lead to different answers. An explicit false is
  // not the same as leaving it out: it is refused as invalid_contract.
  EXPECT_EQ(protocol(with(check, "/windows_sign_in", true)), ok(true));
  EXPECT_EQ(protocol(check), kEmptyCode);
  EXPECT_EQ(protocol(with(check, "/windows_sign_in", false)), kInvalidContract);
}

TEST(CapabilityService, DocumentOperations) {
  const auto p = documents::parts(false);
  const Json stampRequest{{"op", "connection_stamp"}, {"source", documents::kGeneration},
                          {"desktop", "desktop-binding-1"}, {"context", "inventory v4"},
                          {"generation", 42},               {"settings", R"({"encoder":"qsv"})"}};
  EXPECT_EQ(protocol(stampRequest), ok(p.stamp));
  // The largest unsigned 64-bit value has to survive exactly. It goes in as a number and comes out
  // as decimal text; a double on the way would round it to 18446744073709551616.
  EXPECT_EQ(protocol(with(stampRequest, "/generation", 18446744073709551615ULL)),
            ok(with(p.stamp, "/inventoryGeneration", "18446744073709551615")));
  // A negative number and a string are refused as the wrong kind of value, while a source that is
  // a string but not acceptable gets the empty code.
  EXPECT_EQ(protocol(with(stampRequest, "/generation", -1)), kInvalidContract);
  EXPECT_EQ(protocol(with(stampRequest, "/generation", "42")), kInvalidContract);
  EXPECT_EQ(protocol(with(stampRequest, "/source", "0123")), kEmptyCode);

  EXPECT_EQ(protocol({{"op", "connection_error"}, {"host", documents::kHost}, {"status", "locked"}}), kEmptyCode);
  EXPECT_EQ(protocol({{"op", "connection_error"}, {"host", documents::kHost}, {"status", 5}}), kInvalidContract);

  // These three members surround an ordinary evidence request. The expected answer is the one
  // evidence_profile gives for the bare request, so they must not influence the profile.
  Json request = evidence_request();
  request["command"] = "connectionCapabilities";
  request["capabilityVersion"] = 5;
  request["desktopVersion"] = 3;
  const Json profileRequest{{"op", "connection_profile"}, {"request", request}, {"receiver", "player-3"},
                            {"host", "host-7"}};
  EXPECT_EQ(protocol(profileRequest),
            protocol({{"op", "evidence_profile"}, {"request", evidence_request()}}));
  EXPECT_EQ(protocol(with(profileRequest, "/request/windows_sign_in", false)), kInvalidContract);
  EXPECT_EQ(protocol(with(profileRequest, "/receiver", "player-4")), kEmptyCode);
  EXPECT_EQ(protocol(with(profileRequest, "/request", Json::array())), kInvalidContract);

  const Json pair{{"invitation_id", "inv-1"}, {"target_id", "host-7"}, {"revoked_at", nullptr},
                  {"internet_enabled", true},  {"input_devices", 3}};
  // A pair that does not match is an answer, ok(false), and not an error. Only a "pair" that is no
  // object is refused.
  const Json match{{"op", "code_pair_matches"}, {"pair", pair}, {"invitation", "inv-1"}, {"target", "host-7"}};
  EXPECT_EQ(protocol(match), ok(true));
  EXPECT_EQ(protocol(with(match, "/pair/input_devices", 8)), ok(false));
  EXPECT_EQ(protocol(with(match, "/invitation", "")), ok(false));
  EXPECT_EQ(protocol(with(match, "/pair", "inv-1")), kInvalidContract);
}

}  // namespace
