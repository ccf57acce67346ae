/*
 * Feeds the C reader of encoder profiles with a host's capability reply and the player's request,
 * and checks its status, its count and the records it fills in. The replies are assembled by the
 * host's own code, so a reader that drifts from the host's format fails here; malformed ones are
 * made by editing the finished text or document. A call that succeeds reports how many rows suit
 * the request, and one that is refused returns 0 without touching the count.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/json.hpp"
#include "smart-bridge/capability/capability_document.hpp"
#include "smart-bridge/capability/tests/capability_documents.hpp"
#include "smart-bridge/evidence/codec_profile_json.hpp"
#include "stream-core/protocol/zyl_apple_local.h"

namespace {

using zyl::platform::Json;
namespace documents = zyl::internet::capability::test;

// Larger than any capacity used here, so it cannot be mistaken for a count the reader wrote, and
// unlike 0 it shows a count that was cleared.
constexpr std::size_t kUntouched = 999;

Json encoder(const char* codec, const char* support) { return Json{{"codec", codec}, {"support", support}}; }

// The bitrate is in bit/s here but in whole Mbit/s in the records: 20'000'000 comes back as 20.
Json row(std::uint32_t width, std::uint32_t height, std::uint32_t bitrate, Json encoders, std::uint32_t fps = 60) {
  const ZYLCodecProfile profile{width, height, fps, 8, bitrate, 1, 0, 0};
  return Json{{"profile", zyl::video::profile_json(profile)}, {"encoders", std::move(encoders)}};
}

// 1080p60 with H.264 supported, HEVC unknown and AV1 unsupported.
Json fullRow(std::uint32_t bitrate = 20'000'000) {
  return row(1920, 1080, bitrate,
             Json::array({encoder("h264", "Supported"), encoder("hevc", "Unknown"), encoder("av1", "Unsupported")}));
}

// The defaults make a reply that the reader accepts for requestDocument(), so a test sets only
// what it is about.
struct Reply {
  Json rows = Json::array({fullRow()});
  bool smart = false;
  bool signIn = false;
  bool busy = false;
  bool rtpH264High = false;
};

// The host's own capability document, assembled (and so checked) as the host does.
Json replyDocument(const Reply& r) {
  auto parts = documents::parts(r.signIn);
  parts.desktop["busy"] = r.busy;
  parts.media["streamEngine"] = r.smart ? "smart" : "native";
  parts.evidence["mediaProfiles"] = r.rows;
  // Left out rather than set to false when there is no proof.
  if (r.rtpH264High) parts.evidence["rtpH264High"] = true;
  return zyl::internet::capability::assemble(documents::kHost, parts.desktop, parts.media, parts.evidence,
                                             parts.extensions, parts.stamp, parts.stamp, r.signIn);
}

std::string replyText(const Reply& r) { return replyDocument(r).dump(); }

// Asks for 1920x1080 at 60 fps and 20 Mbit/s, which is just what fullRow() describes.
Json requestDocument() {
  return Json{{"product", "ZYL Stream Receiver"}, {"protocolVersion", 3},   {"command", "connectionCapabilities"},
              {"capabilityVersion", 5},           {"desktopVersion", 3},    {"codec", "auto"},
              {"receiverId", "player-3"},         {"hostId", documents::kHost}, {"sessionWidth", 1920},
              {"sessionHeight", 1080},            {"sessionFps", 60},       {"bitDepth", 8},
              {"bitrateMbps", 20},                {"lowLatency", true},     {"hdr", false},
              {"chroma444", false}};
}

struct Result {
  int status = 0;
  std::size_t count = kUntouched;
  std::vector<ZYLAppleLocalEncoderProfile> records;
};

Result read(const std::string& reply, const std::string& request, bool smart, bool automatic,
            std::size_t capacity = 8) {
  Result result;
  // Zeroed first, so a test can tell which records were written even when the call is refused.
  result.records.assign(capacity, ZYLAppleLocalEncoderProfile{0, 0, 0, 0, 0});
  result.status = zyl_apple_local_encoder_profiles(reply.data(), reply.size(), request.data(), request.size(),
                                                   smart ? 1 : 0, automatic ? 1 : 0, result.records.data(), capacity,
                                                   &result.count);
  return result;
}

// The masks have one bit for each codec: 0x2 is H.264 and 0x8 is HEVC. An unsupported codec is in
// neither mask, so fullRow() gives 0x2 supported and 0x8 unknown, with no trace of AV1.
void expectRecord(const ZYLAppleLocalEncoderProfile& r, std::uint32_t width, std::uint32_t height, std::uint32_t mbps,
                  std::uint16_t supported, std::uint16_t unknown) {
  EXPECT_EQ(r.width, width);
  EXPECT_EQ(r.height, height);
  EXPECT_EQ(r.bitrate_mbps, mbps);
  EXPECT_EQ(r.codec_mask, supported);
  EXPECT_EQ(r.unknown_mask, unknown);
}

TEST(LocalDesktopEncoderProfiles, OfferRowsOfTheRequestedMedia) {
  Reply reply;
  reply.rows = Json::array({fullRow(),
                            fullRow(20'500'000),  // validated, not offered: not a whole Mbit/s
                            row(1280, 720, 10'000'000, Json::array({encoder("hevc", "Supported")})),
                            row(1920, 1080, 8'000'000, Json::array({encoder("h264", "Supported")}), 30),
                            row(1920, 1080, 101'000'000, Json::array({encoder("h264", "Supported")})),
                            row(1920, 1080, 2'000'000, Json::array({encoder("h264", "Supported")}))});
  const std::string request = requestDocument().dump();

  // Of the six rows only the first is left: the others fail on a fractional Mbit/s, another size,
  // 30 fps, and bitrates of 101 and 2 Mbit/s.
  const Result fixed = read(replyText(reply), request, false, false);
  ASSERT_EQ(fixed.status, 1);
  ASSERT_EQ(fixed.count, 1U);
  expectRecord(fixed.records[0], 1920, 1080, 20, 0x2, 0x8);

  // Automatic mode also takes the 1280x720 row, but still none of the other four. The records keep
  // the order of the rows.
  const Result automatic = read(replyText(reply), request, false, true);
  ASSERT_EQ(automatic.status, 1);
  ASSERT_EQ(automatic.count, 2U);
  expectRecord(automatic.records[0], 1920, 1080, 20, 0x2, 0x8);
  expectRecord(automatic.records[1], 1280, 720, 10, 0x8, 0);
}

TEST(LocalDesktopEncoderProfiles, SmartEngineKeepsH264OnlyWithTheHighProfileProof) {
  Reply reply;
  reply.smart = true;  // "rtpCodecMask" 266: H.264, HEVC and AV1
  const std::string request = requestDocument().dump();
  const Result without = read(replyText(reply), request, true, false);
  ASSERT_EQ(without.status, 1);
  ASSERT_EQ(without.count, 1U);
  // The row itself says H.264 is supported, yet its bit is missing without the proof. The row is
  // still offered, for its unknown HEVC.
  expectRecord(without.records[0], 1920, 1080, 20, 0, 0x8);

  reply.rtpH264High = true;
  const Result with = read(replyText(reply), request, true, false);
  ASSERT_EQ(with.status, 1);
  ASSERT_EQ(with.count, 1U);
  expectRecord(with.records[0], 1920, 1080, 20, 0x2, 0x8);

  // A sign-in session asks with the sign-in purpose and reads the locked form.
  Json signIn = requestDocument();
  signIn["windows_sign_in"] = true;
  reply.signIn = true;
  // Request and reply have to agree: the same sign-in reply is refused below for a request without
  // the sign-in member.
  EXPECT_EQ(read(replyText(reply), signIn.dump(), true, false).status, 1);
  EXPECT_EQ(read(replyText(reply), request, true, false).status, 0);
}

TEST(LocalDesktopEncoderProfiles, RefusalsLeaveTheCountUntouched) {
  const std::string request = requestDocument().dump();
  const auto rowsReply = [](Json rows) {
    Reply reply;
    reply.rows = std::move(rows);
    return replyText(reply);
  };
  // The 64 rows run from 3 to 66 Mbit/s, so no two profiles are equal, and the final 60 fps row
  // differs from the 30 fps one at 20 Mbit/s. Dropping the first of the 65 leaves 63 + 1 = 64, the
  // most that is accepted, with one row to offer.
  Json many = Json::array();
  // The 30 fps rows are validated but not offered; the last one is offered.
  for (std::uint32_t mbps = 3; mbps < 3 + 64; ++mbps)
    many.push_back(row(1920, 1080, mbps * 1'000'000, Json::array({encoder("h264", "Supported")}), 30));
  many.push_back(fullRow());
  Json sixtyFour = many;
  sixtyFour.erase(0);
  // The host would never send 65 rows: add the last one to its document.
  Reply sixtyFourRows;
  sixtyFourRows.rows = sixtyFour;
  Json sixtyFive = replyDocument(sixtyFourRows);
  sixtyFive["codecEvidence"]["mediaProfiles"].insert(sixtyFive["codecEvidence"]["mediaProfiles"].begin(), many[0]);
  Reply busy;
  busy.busy = true;
  Reply smart;
  smart.smart = true;
  Json signInFalse = requestDocument();
  signInFalse["windows_sign_in"] = false;
  Json otherHost = requestDocument();
  otherHost["hostId"] = "host-8";
  const std::string valid = replyText(Reply{});
  // Trailing spaces keep the JSON valid, so only the length can decide between this text and the
  // one a byte longer.
  std::string longest = valid + std::string(65'536 - valid.size(), ' ');
  std::string tooLong = longest + " ";
  Json profileWithExtra = Json::array({fullRow()});
  profileWithExtra[0]["extra"] = 1;

  struct Case {
    const char* name;
    std::string reply;
    std::string request;
    bool smart;
    int status;
  };
  // The duplicate members are spliced in by dropping the opening brace with substr(1) and putting
  // a new start before it. For the invalid UTF-8 the closing brace is cut off and a string added
  // whose byte C3 announces a second byte, but a quote follows.
  const Case cases[] = {
      {"valid", valid, request, false, 1},
      {"a reply of 65,536 bytes", longest, request, false, 1},
      {"a reply of 65,537 bytes", tooLong, request, false, 0},
      {"64 rows", rowsReply(sixtyFour), request, false, 1},
      {"65 rows", sixtyFive.dump(), request, false, 0},
      {"h264 twice",
       rowsReply(Json::array({row(1920, 1080, 20'000'000,
                                  Json::array({encoder("h264", "Supported"), encoder("h264", "Unknown")}))})),
       request, false, 0},
      {"a duplicate profile", rowsReply(Json::array({fullRow(), fullRow()})), request, false, 0},
      {"four encoders",
       rowsReply(Json::array({row(1920, 1080, 20'000'000,
                                  Json::array({encoder("h264", "Supported"), encoder("hevc", "Supported"),
                                               encoder("av1", "Supported"), encoder("vp9", "Supported")}))})),
       request, false, 0},
      {"a support word in lower case",
       rowsReply(Json::array({row(1920, 1080, 20'000'000, Json::array({encoder("h264", "supported")}))})), request,
       false, 0},
      {"a row of three members", rowsReply(profileWithExtra), request, false, 0},
      {"a busy desktop", replyText(busy), request, false, 0},
      {"a smart reply to a native session", replyText(smart), request, false, 0},
      {"a native reply to a smart session", valid, request, true, 0},
      {"sign-in false", valid, signInFalse.dump(), false, 0},
      {"a request to another host", valid, otherHost.dump(), false, 0},
      {"a duplicate member in the reply", "{\"status\":\"ok\"," + valid.substr(1), request, false, 0},
      {"a duplicate member in the request", valid, "{\"codec\":\"auto\"," + request.substr(1), false, 0},
      {"invalid UTF-8", valid, request.substr(0, request.size() - 1) + ",\"x\":\"\xC3\"}", false, 0},
      {"a request of 4,097 bytes", valid, request + std::string(4'097 - request.size(), ' '), false, 0},
      {"an empty request", valid, "", false, 0},
      {"not JSON", "{", request, false, 0},
  };
  for (const Case& c : cases) {
    const Result result = read(c.reply, c.request, c.smart, false);
    EXPECT_EQ(result.status, c.status) << c.name;
    // Every accepted case offers exactly one row, far below the capacity of 8, so lack of room
    // plays no part in the refusals.
    EXPECT_EQ(result.count, c.status == 1 ? 1U : kUntouched) << c.name;
  }

  // Each call breaks one argument of an otherwise valid set: no records, no count, then a reply of
  // length 0. The single check at the end covers the two calls that were given the count.
  ZYLAppleLocalEncoderProfile record{};
  std::size_t count = kUntouched;
  EXPECT_EQ(zyl_apple_local_encoder_profiles(valid.data(), valid.size(), request.data(), request.size(), 0, 0,
                                             nullptr, 1, &count),
            0);
  EXPECT_EQ(zyl_apple_local_encoder_profiles(valid.data(), valid.size(), request.data(), request.size(), 0, 0,
                                             &record, 1, nullptr),
            0);
  EXPECT_EQ(zyl_apple_local_encoder_profiles(valid.data(), 0, request.data(), request.size(), 0, 0, &record, 1,
                                             &count),
            0);
  EXPECT_EQ(count, kUntouched);
}

TEST(LocalDesktopEncoderProfiles, OverflowKeepsTheRecordsWrittenBefore) {
  Reply reply;
  reply.rows = Json::array({fullRow(), row(1280, 720, 10'000'000, Json::array({encoder("hevc", "Supported")}))});
  // Automatic mode makes both rows fit the request, and the capacity of 1 leaves no room for the
  // second. The first record is already written by then, so after a status of 0 the contents of
  // the records mean nothing to a caller.
  const Result result = read(replyText(reply), requestDocument().dump(), false, true, 1);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.count, kUntouched);
  expectRecord(result.records[0], 1920, 1080, 20, 0x2, 0x8);
}

}  // namespace
