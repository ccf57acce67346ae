/*
 * Tests the capability document from assembly to refusal. document() builds a valid one from the
 * shared parts, a test alters it, and outcome() reduces the call to a word that can be compared. A
 * table pairs each edit with the word it must give, and separate tests cover the short error
 * documents and the stamp with its decimal rule.
 */
#include "smart-bridge/capability/capability_document.hpp"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "capability_documents.hpp"
#include "outcome.hpp"
#include "smart-bridge/capability/capability_stamp.hpp"

namespace zyl::internet::capability {
namespace {

using platform::Json;
using test::kHost;
using test::outcome;

// The same stamp is passed as before and after, which assemble() takes to mean that nothing
// changed meanwhile.
Json document(bool sign_in) {
  const auto p = test::parts(sign_in);
  return assemble(kHost, p.desktop, p.media, p.evidence, p.extensions, p.stamp, p.stamp, sign_in);
}

using Edit = std::function<void(Json&)>;

TEST(CapabilityDocument, AssembledDocumentPassesItsCheck) {
  for (const bool sign_in : {false, true}) {
    const Json built = document(sign_in);
    // Seven header members, the same seven an error document has, plus desktop, media,
    // codecEvidence, extensions and snapshot.
    EXPECT_EQ(built.size(), 12u);
    EXPECT_EQ(built["status"], "ok");
    EXPECT_EQ(built["snapshot"], test::parts(sign_in).stamp);
    // Going through text and back checks the document as a peer would read it, not just the values
    // held in memory.
    EXPECT_EQ(outcome([&] { checked(platform::parseJson(built.dump()), kHost, sign_in); }), "ok");
  }
  // The stamp moved while the parts were gathered.
  const auto p = test::parts(false);
  Json after = p.stamp;
  // The parts' stamp says 42, so this one is still well formed and differs in the generation
  // alone.
  after["inventoryGeneration"] = "43";
  const Json changed = assemble(kHost, p.desktop, p.media, p.evidence, p.extensions, p.stamp, after, false);
  EXPECT_EQ(changed, error(kHost, "snapshot_changed"));
  // Parts that do not pass are not assembled.
  Json locked = p.evidence;
  // "locked" belongs to the sign-in form, and this document is assembled with sign_in false.
  locked["desktop"]["state"] = "locked";
  EXPECT_EQ(outcome([&] { assemble(kHost, p.desktop, p.media, locked, p.extensions, p.stamp, p.stamp, false); }),
            "plain");
}

TEST(CapabilityDocument, ErrorDocuments) {
  EXPECT_EQ(error(kHost, "busy"), Json::parse(R"({"product":"ZYL Stream Host","protocolVersion":3,)"
                                              R"("desktopVersion":3,"command":"connectionCapabilities",)"
                                              R"("capabilityVersion":5,"hostId":"host-7","status":"busy"})"));
  EXPECT_EQ(outcome([] { error(kHost, "locked"); }), "plain");
  // checked() throws a known error status as its text, so the caller gets the word itself; the
  // unknown word below ends in the empty-code error.
  EXPECT_EQ(outcome([] { checked(error(kHost, "codec_pending"), kHost, false); }), "codec_pending");
  EXPECT_EQ(status(error(kHost, "windows_sign_in_available"), kHost), "windows_sign_in_available");
  // Seven members is the exact size of an error document; one more is refused even though the
  // status is known.
  Json eighth = error(kHost, "busy");
  eighth["detail"] = "x";
  EXPECT_EQ(outcome([&] { status(eighth, kHost); }), "plain");
  Json unknown = error(kHost, "busy");
  unknown["status"] = "sleeping";
  EXPECT_EQ(outcome([&] { checked(unknown, kHost, false); }), "plain");
}

TEST(CapabilityDocument, CheckRefusesEachFault) {
  const auto set = [](const char* pointer, Json value) -> Edit {
    // A JSON pointer lookup on a non-const value creates a missing last member, which is how
    // "/extra" adds a key. The value is captured by copy because the edit runs later, from the
    // table.
    return [=](Json& d) { d[Json::json_pointer(pointer)] = value; };
  };
  const auto erase = [](const char* key) -> Edit { return [=](Json& d) { d.erase(key); }; };
  const std::string largest = "18446744073709551615";
  const auto padded = [](std::size_t size) -> Edit {
    return [size](Json& d) {
      // The empty member goes in first so that its key and quotes are part of the measured size.
      // Each 'p' then adds one byte: a document measuring 1,500 bytes at this point gets 64,036 of
      // them to reach 65,536.
      d["extensions"]["padding"] = "";
      d["extensions"]["padding"] = std::string(size - platform::writeJsonSorted(d).size(), 'p');
    };
  };
  struct Case {
    const char* name;
    Edit edit;
    bool sign_in;
    const char* expected;
  };
  // Some edits keep a value well formed to test how parts agree: a generation of 32 'f' is valid
  // hex, but differs from the snapshot's. Mask 266 is 256 + 8 + 2 and 264 drops the 2, while 4 and
  // 267 (266 + 1) set a bit that 266 lacks. The sign-in rows for adaptive fps, audio and gamepads
  // each turn on one thing parts() leaves off in that form.
  const Case cases[] = {
      {"unchanged", [](Json&) {}, false, "ok"},
      {"13th key", set("/extra", 1), false, "plain"},
      {"snapshot missing", erase("snapshot"), false, "plain"},
      {"another host", set("/hostId", "host-8"), false, "Desktop target changed"},
      {"another host before any other fault",
       [](Json& d) {
         // Three faults at once: the expected text shows that the host is compared before the
         // product and the key set are judged.
         d["hostId"] = "host-8";
         d["product"] = "Other";
         d["extra"] = 1;
       },
       false, "Desktop target changed"},
      {"product", set("/product", "ZYL Stream Receiver"), false, "plain"},
      {"capability version 4", set("/capabilityVersion", 4), false, "plain"},
      {"protocol version as text", set("/protocolVersion", "3"), false, "plain"},
      {"mask 266", set("/media/rtpCodecMask", 266), false, "ok"},
      {"mask 264", set("/media/rtpCodecMask", 264), false, "ok"},
      {"mask 0", set("/media/rtpCodecMask", 0), false, "ok"},
      {"mask 4", set("/media/rtpCodecMask", 4), false, "plain"},
      {"mask 267", set("/media/rtpCodecMask", 267), false, "plain"},
      {"engine", set("/media/streamEngine", "webrtc"), false, "plain"},
      {"native engine", set("/media/streamEngine", "native"), false, "ok"},
      {"adaptiveFps as 1", set("/media/adaptiveFps", 1), false, "plain"},
      {"generation 0", set("/snapshot/inventoryGeneration", "0"), false, "ok"},
      {"generation 007", set("/snapshot/inventoryGeneration", "007"), false, "plain"},
      {"generation 2^64-1", set("/snapshot/inventoryGeneration", largest), false, "ok"},
      {"generation 2^64", set("/snapshot/inventoryGeneration", "18446744073709551616"), false, "plain"},
      {"generation as a number", set("/snapshot/inventoryGeneration", 42), false, "plain"},
      {"upper-case settings hash", set("/snapshot/encoderSettingsHash", std::string(64, 'A')), false, "plain"},
      {"sixth stamp key", set("/snapshot/extra", 1), false, "plain"},
      {"desktop of another host", set("/desktop/hostId", "host-8"), false, "plain"},
      {"media not ok", set("/media/status", "busy"), false, "plain"},
      {"extensions desktop version 2", set("/extensions/desktopVersion", 2), false, "plain"},
      {"two sources",
       [](Json& d) { d["desktop"]["sources"].push_back(d["desktop"]["sources"][0]); }, false, "plain"},
      {"no source", set("/desktop/sources", Json::array()), false, "plain"},
      {"invalid source", set("/desktop/sources/0/rotation", 45), false, "plain"},
      {"source of another generation", set("/desktop/sources/0/generation", std::string(32, 'f')), false,
       "plain"},
      {"evidence of another host", set("/codecEvidence/hostId", "host-8"), false, "plain"},
      {"evidence of another binding", set("/codecEvidence/desktop/binding", "desktop-binding-2"), false, "plain"},
      {"65 media profiles", set("/codecEvidence/mediaProfiles", Json(std::vector<Json>(65, Json::object()))),
       false, "plain"},
      {"locked without sign-in", set("/codecEvidence/desktop/state", "locked"), false, "plain"},
      {"ready with sign-in", set("/codecEvidence/desktop/state", "ready"), true, "plain"},
      {"sign-in with adaptive fps", set("/media/adaptiveFps", true), true, "plain"},
      {"sign-in at 121 fps", set("/media/maxFps", 121), true, "plain"},
      {"sign-in with audio", set("/extensions/availableScopes/audio", true), true, "plain"},
      {"sign-in with gamepads", set("/extensions/gamepadAvailable", true), true, "plain"},
      {"65,536 bytes", padded(kDocumentLimit), false, "ok"},
      {"65,537 bytes", padded(kDocumentLimit + 1), false, "plain"},
  };
  for (const auto& c : cases) {
    // A fresh document per row keeps one edit from reaching the next.
    Json d = document(c.sign_in);
    c.edit(d);
    EXPECT_EQ(outcome([&] { checked(d, kHost, c.sign_in); }), c.expected) << c.name;
  }
  Json noHost = document(false);
  // With no host to read, the JSON library's own error comes out, unlike the missing snapshot,
  // which gives the empty-code error.
  noHost.erase("hostId");
  EXPECT_EQ(outcome([&] { checked(noHost, kHost, false); }), "json");
}

TEST(CapabilityStamp, WritesDigestsAndChecksItsForm) {
  // The literal digests pin the exact context and settings strings parts() passes in; a change to
  // either shows here.
  EXPECT_EQ(test::parts(false).stamp,
            Json::parse(R"({"sourceGeneration":"0123456789abcdef0123456789abcdef",)"
                        R"("desktopBinding":"desktop-binding-1",)"
                        R"("inventoryContext":"3fb2ab86702a286a152fddb3309d21bde1bc2ddb32fee7874417f72f9ed9f100",)"
                        R"("inventoryGeneration":"42",)"
                        R"("encoderSettingsHash":"7fd371dfc4d6f6a1bcdb2c00b365d3d838d2b27d87b3c1e8903ccf323048f726"})"));
  EXPECT_EQ(stamp(test::kGeneration, "b", "c", UINT64_MAX, "")["inventoryGeneration"], "18446744073709551615");
  // 512 bytes is the longest binding that both the writer and the check accept; 513 is refused
  // below.
  EXPECT_EQ(outcome([] { check_stamp(stamp(test::kGeneration, std::string(512, 'b'), "c", 0, "")); }), "ok");
  EXPECT_EQ(outcome([] { stamp("0123456789ABCDEF0123456789abcdef", "b", "c", 1, "s"); }), "plain");
  EXPECT_EQ(outcome([] { stamp(test::kGeneration, "", "c", 1, "s"); }), "plain");
  EXPECT_EQ(outcome([] { stamp(test::kGeneration, std::string(513, 'b'), "c", 1, "s"); }), "plain");
  EXPECT_EQ(outcome([] { stamp(test::kGeneration, "b", "", 1, "s"); }), "plain");

  // Nineteen nines pass by length alone; compared as text they would sort after 2^64 - 1.
  for (const char* text : {"0", "1", "18446744073709551615", "9999999999999999999"})
    EXPECT_TRUE(canonical_decimal(text)) << text;
  // Twenty nines and 2^64 have the full length and fail the text comparison; the 21-digit value
  // fails on length.
  for (const char* text : {"", "00", "01", "18446744073709551616", "99999999999999999999", "100000000000000000000",
                           "-1", "+1", "1.0", " 1"})
    EXPECT_FALSE(canonical_decimal(text)) << text;
}

}  // namespace
}  // namespace zyl::internet::capability
