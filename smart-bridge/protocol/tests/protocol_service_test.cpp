/*
 * Sends hand-written request text through the C entry and compares the reply text exactly, byte
 * for byte. Because nothing is parsed on the way back, the expectations also fix the order of
 * members, the compact spacing and the spelling of numbers. Most tests are tables of request and
 * reply run by expectReplies(), built from a few shared documents such as kMedia and kIdentity;
 * the last one repeats some of those requests from several threads.
 */
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "smart-bridge/protocol/zyl_mac.h"

namespace {

// The reply buffer belongs to the library's allocator, so it goes back through zyl_mac_string_free
// and not through `delete`, which unique_ptr would use by default.
struct StringFree {
  void operator()(char* text) const { zyl_mac_string_free(text); }
};

// Takes raw text so that a case can choose member order and number spelling itself. The null check
// matters because building a std::string from a null pointer is undefined; with it, a missing
// reply shows up as an ordinary mismatch.
std::string protocol(const std::string& request) {
  const std::unique_ptr<char, StringFree> reply(zyl_mac_protocol(request.c_str()));
  return reply ? std::string(reply.get()) : "<null>";
}

// `value` is inserted as it stands, so it must already be sorted, compact JSON, and a string needs
// its own quotes.
std::string ok(const std::string& value) { return R"({"ok":true,"value":)" + value + "}"; }

constexpr const char* kEmptyCode = R"({"authentication":false,"code":"","ok":false,"status":0})";
constexpr const char* kInvalidContract = R"({"code":"invalid_contract","ok":false})";

// Sixty-four lowercase hex digits, the length of a SHA-256 in hex. Two different letters make it
// visible when host and player are exchanged. Both must stay above kIdentity, which is built from
// them: globals in one source file are initialized in the order they are defined.
const std::string kA(64, 'a');
const std::string kB(64, 'b');

struct Case {
  std::string request;
  std::string reply;
};

// Uses EXPECT, so one wrong row does not hide the rows after it, and prints the request to
// identify the row.
void expectReplies(const std::vector<Case>& cases) {
  for (const auto& c : cases) EXPECT_EQ(protocol(c.request), c.reply) << c.request;
}

// Written with its members already sorted, which lets the same text be both the request's media
// and the expected answer.
const std::string kMedia =
    R"({"audio_channels":2,"audio_codec":"opus","audio_sample_rate":48000,"bit_depth":8,"bitrate_mbps":20,)"
    R"("chroma":"420","codec":"h264","codec_profile":"high","fps":60,"fps_mode":"normal","height":1080,"width":1920})";
const std::string kIdentity = R"({"host_dtls_sha256":")" + kA + R"(","player_dtls_sha256":")" + kB +
                              R"(","stack":"libwebrtc","transport_epoch":1,"version":12})";

// Pastes its arguments in without escaping, so they may not contain quotes or backslashes. A limit
// of 0 leaves the bitrate to the operation.
std::string preference(const char* resolution, const char* codec, int fps, int limit) {
  return R"({"op":"streaming_preferences","preference":{"version":1,"resolution":")" + std::string(resolution) +
         R"(","codec":")" + codec + R"(","fps":)" + std::to_string(fps) +
         R"(,"bitrateLimitMbps":)" + std::to_string(limit) + "}}";
}

// An "op" that is present but matches nothing, be it a number or "Hash" with a capital, gets the
// empty code. An object without "op" is invalid_contract, since dispatch() then throws
// std::invalid_argument, which the reply envelope words that way.
TEST(ProtocolService, DispatchesAndRefuses) {
  // The bitrate rows show a middle value and two bounds. 1920x1080 at 60 gives 20; 3840x2160 at
  // 120 has eight times the pixels per second, which in proportion would be 160, and answers 100.
  // 640x360 at 1 would be far below one and answers 3. Only the result is bounded like this:
  // arguments such as 121 fps, 60.5 fps or a width of 1 are refused. For formats, 0 is a valid
  // mask with an empty list, and 65536, the first value that needs a seventeenth bit, is refused.
  expectReplies({
      {R"({"op":5})", kEmptyCode},
      {"{}", kInvalidContract},
      {R"({"op":"Hash","value":1})", kEmptyCode},
      // Members in any order hash as their sorted compact text {"a":2,"b":1}.
      {R"({"op":"hash","value":{"b":1,"a":2}})",
       ok(R"("d3626ac30a87e6f7a6428233b3c68299976865fa5508e4267c5415c76af7a772")")},
      {R"({"value":{"a":2,"b":1},"op":"hash"})",
       ok(R"("d3626ac30a87e6f7a6428233b3c68299976865fa5508e4267c5415c76af7a772")")},
      {R"({"op":"hash"})", kInvalidContract},
      {R"({"op":"session_bitrate","width":1920,"height":1080,"fps":60})", ok("20")},
      {R"({"op":"session_bitrate","width":640,"height":360,"fps":1})", ok("3")},
      {R"({"op":"session_bitrate","width":3840,"height":2160,"fps":120})", ok("100")},
      {R"({"op":"session_bitrate","width":1920,"height":1080,"fps":60.5})", kInvalidContract},
      {R"({"op":"session_bitrate","width":1920,"height":1080,"fps":121})", kInvalidContract},
      {R"({"op":"session_bitrate","width":1,"height":1080,"fps":60})", kInvalidContract},
      {R"({"op":"session_bitrate","width":1920,"fps":60})", kInvalidContract},
      {R"({"op":"formats","mask":8})", ok(R"([{"name":"H265","parameters":{"profile-id":"1"}}])")},
      {R"({"op":"formats","mask":0})", ok("[]")},
      {R"({"op":"formats","mask":65536})", kInvalidContract},
      {R"({"op":"local_discovery"})",
       ok(R"({"header":{"localAccessVersion":4,"product":"ZYLStreamLocalAccess","protocolVersion":2,"version":4},)"
          R"("port":28000,"probe":"ZYL_STREAM_LOCAL_ACCESS_V2"})")},
      {R"({"op":"bootstrap"})",
       ok(R"({"audio_channels":2,"audio_codec":"opus","audio_sample_rate":48000,"bit_depth":8,"bitrate_mbps":100,)"
          R"("chroma":"420","codec":"av1","codec_profile":"main","fps":1000,"fps_mode":"uncapped","height":2160,)"
          R"("width":3840})")},
      {R"({"op":"media","media":)" + kMedia + "}", ok(kMedia)},
      {R"({"op":"media","media":{"width":1920}})", kInvalidContract},
      {R"({"op":"rtc_identity","rtc":)" + kIdentity + "}", ok(kIdentity)},
      {R"({"op":"rtc_identity","rtc":{"version":12}})", kInvalidContract},
  });
}

// The event speaks of local and remote, the identity of host and player, so the role decides which
// fingerprint goes where. With local kA and remote kB, a host yields host kA and player kB, and a
// player yields the reverse. "viewer" gives the player's result, so whatever is not "host" here
// counts as the player's side. The fingerprint "AA" and an absent remote one are both refused.
TEST(ProtocolService, IdentityFromReadyPutsTheHostFirst) {
  const std::string event = R"({"local_dtls_sha256":")" + kA + R"(","remote_dtls_sha256":")" + kB + R"("})";
  const std::string swapped = R"({"host_dtls_sha256":")" + kB + R"(","player_dtls_sha256":")" + kA +
                              R"(","stack":"libwebrtc","transport_epoch":1,"version":12})";
  expectReplies({
      {R"({"op":"rtc_identity_from_ready","role":"host","event":)" + event + "}", ok(kIdentity)},
      {R"({"op":"rtc_identity_from_ready","role":"player","event":)" + event + "}", ok(swapped)},
      {R"({"op":"rtc_identity_from_ready","role":"viewer","event":)" + event + "}", ok(swapped)},
      {R"({"op":"rtc_identity_from_ready","role":"host","event":{"local_dtls_sha256":"AA","remote_dtls_sha256":")" +
           kB + R"("}})",
       kInvalidContract},
      {R"({"op":"rtc_identity_from_ready","role":"host","event":{"local_dtls_sha256":")" + kA + R"("}})",
       kInvalidContract},
  });
}

// "role" is the caller's own side, so the peer has to be the opposite one: a player finds a host
// ready, and a host asking about a host gets false. "viewer" behaves like a player again. There
// are three grades of no: a bad fingerprint is the answer false, an empty "kind" is the empty
// code, and an incomplete or absent peer is invalid_contract.
TEST(ProtocolService, PeerReadyReadsTheDeviceForEitherRole) {
  // Role and kind are separate arguments, so a case can spoil one and leave the other intact.
  const auto peer = [](const char* role, const char* kind, const std::string& fingerprint) {
    return R"({"id":"6a1d0b9e-4c2f-4e7a-b8d3-0f5e9c1a2b4d","label":"Desk","platform":"linux","kind":")" +
           std::string(kind) + R"(","fingerprint":")" + fingerprint +
           R"(","online":true,"internet_enabled":true,"internet_allowed":true,"native_capabilities":)"
           R"({"transport_version":12,"native_role":")" + role +
           R"(","native_id":"desk-1","host_initiated_requests":true,"transport_engines":["libwebrtc"]}})";
  };
  const std::string host = peer("host", "host", kA);
  const std::string player = peer("player", "player", kA);
  expectReplies({
      {R"({"op":"peer_ready","role":"player","peer":)" + host + "}", ok("true")},
      {R"({"op":"peer_ready","role":"host","peer":)" + host + "}", ok("false")},
      {R"({"op":"peer_ready","role":"host","peer":)" + player + "}", ok("true")},
      {R"({"op":"peer_ready","role":"viewer","peer":)" + host + "}", ok("true")},
      {R"({"op":"peer_ready","role":"player","peer":)" + peer("host", "host", "AA") + "}", ok("false")},
      {R"({"op":"peer_ready","role":"player","peer":)" + peer("host", "", kA) + "}", kEmptyCode},
      {R"({"op":"peer_ready","role":"player","peer":{"id":"x"}})", kInvalidContract},
      {R"({"op":"peer_ready","role":"player"})", kInvalidContract},
  });
}

// Follows a preference to the profile it produces. A limit of 10 for 1080p60, where 20 is the
// usual rate, is honoured but sets bitrateWarning. With limit 0 the rate scales with the pixels
// per second: 1080p at 120 fps gives 40 and 2160p at 60 fps gives 80. Resolution "auto" becomes
// 1920x1080 here, while codec "auto" is passed on undecided. A combination that is not allowed,
// H.264 at 3840x2160, is still an ok reply with "allowed" false; 45 fps or a limit of 7 is
// invalid_contract.
TEST(ProtocolService, StreamingPreferences) {
  expectReplies({
      {preference("1920x1080", "h264", 60, 10),
       ok(R"({"allowed":true,"bitrateWarning":true,"profile":{"bitrateMbps":10,"codec":"h264","fps":60,)"
          R"("fpsMode":"normal","height":1080,"width":1920}})")},
      {preference("auto", "auto", 120, 0),
       ok(R"({"allowed":true,"bitrateWarning":false,"profile":{"bitrateMbps":40,"codec":"auto","fps":120,)"
          R"("fpsMode":"normal","height":1080,"width":1920}})")},
      {preference("3840x2160", "h264", 60, 0),
       ok(R"({"allowed":false,"bitrateWarning":false,"profile":{"bitrateMbps":80,"codec":"h264","fps":60,)"
          R"("fpsMode":"normal","height":2160,"width":3840}})")},
      {preference("auto", "auto", 45, 0), kInvalidContract},
      {preference("auto", "auto", 60, 7), kInvalidContract},
      {R"({"op":"streaming_preferences"})", kInvalidContract},
  });
}

TEST(ProtocolService, CopyTablesAnswerInTheirOrder) {
  const auto copy = [](const char* key, bool english) {
    return R"({"op":"internet_copy","key":")" + std::string(key) + R"(","english":)" + (english ? "true" : "false") +
           "}";
  };
  expectReplies({
      {copy("cancel", false), ok(R"("Batal")")},
      {copy("cancel", true), ok(R"("Cancel")")},
      // The activation table answers before the internet table.
      {copy("unavailable", true), ok(R"("Service unavailable. Check your internet connection, then try again.")")},
      {copy("transport_ready", false), ok(R"("ZYL Smart Engine")")},
      {copy("transport_ready", true), ok(R"("ZYL Smart Engine")")},
      {copy("rtc_bitrate", false), ok("\"Bitrate maksimum: {max} Mbps \xc2\xb7 Adaptif\"")},
      {copy("code_pending", true), ok("\"Preparing code\xe2\x80\xa6\"")},
      {copy("device_id", true), ok(R"("Device ID: ...{id}")")},
      {copy("connected", false), ok(R"("Layanan terhubung")")},
      {copy("smart_local_media", true),
       ok(R"("These media settings are not available with ZYL Smart Engine yet. Change the media settings or select ZYL Native Engine on the Host.")")},
      {copy("no_such_key", true), ok(R"("no_such_key")")},
      {copy("Cancel", true), ok(R"("Cancel")")},
      {R"({"op":"internet_copy","key":"cancel","english":1})", kInvalidContract},
      {R"({"op":"internet_copy","english":true})", kInvalidContract},
  });
}

// Builds on the fallback for unknown keys: if a text were absent, the reply would be the key
// itself, so any reply that differs from the key came from a table. Both languages are asked for
// each key.
TEST(ProtocolService, EveryActivationKeyHasBothTexts) {
  const char* keys[] = {
      "activate",          "activated",         "activating",          "add_pc",         "cancel",
      "close",             "code_authorization", "code_detail",        "code_error_title", "code_expired_detail",
      "code_expired_title", "code_invalid",      "code_pending",        "code_subtitle",  "code_title",
      "conflict",          "connect_code",      "copy_code",           "create_code",    "device_details",
      "device_id",         "expired",           "feature_not_ready",   "inactive_detail", "invalid",
      "new_code",          "pair",              "pair_code",           "pair_detail",    "pair_details_pending",
      "pair_device",       "pair_request",      "pair_title",          "paired",         "paired_notice",
      "pairing_inputs",    "partial",           "permission_gamepad",  "permission_keyboard", "permission_mouse",
      "policy_changed",    "policy_warning",    "preparing_session",   "qr_accessible",  "qr_instruction",
      "qr_unavailable",    "reject",            "review",              "revoke",         "revoke_detail",
      "revoke_pair",       "revoke_title",      "save",                "send",           "throttled",
      "trusted",           "unavailable",       "waiting",
  };
  for (const char* key : keys)
    for (const bool english : {false, true}) {
      const std::string reply = protocol(R"({"op":"internet_copy","key":")" + std::string(key) +
                                         R"(","english":)" + (english ? "true" : "false") + "}");
      EXPECT_NE(reply, ok("\"" + std::string(key) + "\"")) << key;
      // The check above would also pass for an error reply, which differs from the key as well.
      // Finding the success prefix at position 0 excludes that.
      EXPECT_EQ(reply.rfind(R"({"ok":true,"value":")", 0), 0u) << reply;
    }
}

// Sends each local access document through its operation and expects valid ones back unchanged.
// The documents depend on each other: the ready reply repeats the inspect request's nonce,
// requestId, initiator and target key, so editing one means editing the other.
TEST(ProtocolService, LocalAccessDocuments) {
  const std::string inspect = R"({"command":"inspect","initiatorId":"player-1","initiatorRole":"player",)"
                              R"("nonce":")" + std::string(32, '2') + R"(","product":"ZYLStreamLocalAccess",)"
                              R"("requestId":")" + std::string(32, '1') + R"(","targetId":"","targetKey":")" + kB +
                              R"(","targetRole":"host","version":4})";
  // The bytes form has an order of its own: product, version and command first, then the remaining
  // members by name, unlike the sorted text above. The operation answers it as one JSON string,
  // hence the escaped quotes; in a raw literal each backslash is a real character of the reply.
  const std::string inspectBytes = R"({\"product\":\"ZYLStreamLocalAccess\",\"version\":4,\"command\":\"inspect\",)"
                                   R"(\"initiatorId\":\"player-1\",\"initiatorRole\":\"player\",\"nonce\":\")" +
                                   std::string(32, '2') + R"(\",\"requestId\":\")" + std::string(32, '1') +
                                   R"(\",\"targetId\":\"\",\"targetKey\":\")" + kB + R"(\",\"targetRole\":\"host\"})";
  // targetId is empty in the request and "host-1" here: the request can name its target by key
  // alone, and the reply supplies the id.
  const std::string ready = R"({"initiatorId":"player-1","initiatorKey":")" + kA + R"(","nonce":")" +
                            std::string(32, '2') + R"(","product":"ZYLStreamLocalAccess","requestId":")" +
                            std::string(32, '1') + R"(","state":"ready","targetId":"host-1","targetKey":")" + kB +
                            R"(","targetPlatform":"linux","targetRole":"host","version":4})";
  const std::string record =
      R"({"address":"","autoJoin":false,"availableInputs":{"gamepad":true,"keyboard":true,"mouse":true,)"
      R"("touchScreen":false},"epoch":"e","id":"player-1","inputDevices":{"gamepad":false,"keyboard":false,)"
      R"("mouse":true,"touchScreen":false},"key":")" + kA + R"(","localRole":"host","name":"Laptop","pairId":")" +
      std::string(32, '3') + R"(","peerRole":"player","platform":"linux","remoteRevision":"","revision":")" +
      std::string(32, '4') + R"(","revoked":false,"version":3})";
  // In the input rows, 15 requested and 15 available come out as 7, so the bit worth 8 is dropped
  // even though both sides have it. With "available" null nothing is allowed, whatever was
  // requested, and 16 lies beyond the four bits and is refused. The last two rows send the same
  // ready document; only the second claims kB as the initiator's key, which contradicts the kA
  // inside it, and is refused.
  expectReplies({
      {R"({"op":"local_envelope","value":)" + inspect + "}", ok(inspect)},
      {R"({"op":"local_envelope_bytes","value":)" + inspect + "}", ok("\"" + inspectBytes + "\"")},
      {R"({"op":"local_envelope","value":{"product":"ZYLStreamLocalAccess","version":4.0}})", kInvalidContract},
      {R"({"op":"local_envelope"})", kInvalidContract},
      {R"({"op":"local_record","value":)" + record + "}", ok(record)},
      {R"({"op":"local_record","value":{"version":3}})", kInvalidContract},
      {R"({"op":"local_inputs","value":{"requested":15,"available":15,"permission":null}})",
       ok(R"({"allowed":7,"review":true,"selected":7})")},
      {R"({"op":"local_inputs","value":{"requested":3,"available":null,"permission":null}})",
       ok(R"({"allowed":0,"review":true,"selected":0})")},
      {R"({"op":"local_inputs","value":{"requested":16,"available":null,"permission":null}})", kInvalidContract},
      {R"({"op":"local_reply","value":)" + ready + R"(,"request":)" + inspect + R"(,"initiatorKey":")" + kA +
           R"(","targetKey":")" + kB + R"("})",
       ok(ready)},
      {R"({"op":"local_reply","value":)" + ready + R"(,"request":)" + inspect + R"(,"initiatorKey":")" + kB +
           R"(","targetKey":")" + kB + R"("})",
       kInvalidContract},
  });
}

// Mixes successes with both kinds of refusal, so the paths that throw run concurrently too. Eight
// threads with 200 rounds of six requests make 9600 calls.
TEST(ProtocolService, ManyThreadsDispatchAtOnce) {
  const std::vector<Case> cases = {
      {R"({"op":"hash","value":{"b":1,"a":2}})",
       ok(R"("d3626ac30a87e6f7a6428233b3c68299976865fa5508e4267c5415c76af7a772")")},
      {R"({"op":"session_bitrate","width":1920,"height":1080,"fps":60})", ok("20")},
      {R"({"op":"internet_copy","key":"cancel","english":true})", ok(R"("Cancel")")},
      {preference("auto", "auto", 45, 0), kInvalidContract},
      {R"({"op":5})", kEmptyCode},
      {R"({"op":"media","media":)" + kMedia + "}", ok(kMedia)},
  };
  // Each thread writes only the element with its own index, so counting needs no lock. `t` is
  // captured by value because the loop goes on changing it, while the two vectors are captured by
  // reference and have to outlive the threads.
  std::vector<int> mismatches(8, 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < mismatches.size(); ++t)
    threads.emplace_back([&cases, &mismatches, t] {
      for (int round = 0; round < 200; ++round)
        for (const auto& c : cases)
          if (protocol(c.request) != c.reply) ++mismatches[t];
    });
  // All threads must be joined before the counts are read, and before `cases` and `mismatches` go
  // out of scope.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}

}  // namespace
