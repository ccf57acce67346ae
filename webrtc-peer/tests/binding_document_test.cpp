// The binding a session is handed, and the bootstrap messages read under it.
#include "webrtc-peer/binding_document.hpp"

#include <functional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "documents.hpp"

namespace zyl::internet::webrtc {
namespace {

using platform::Json;

// These repeat the two certificate digests written inside kBinding, so the unchanged document
// matches the certificates passed to read_binding.
const std::string kHostDtls(64, 'c');
const std::string kPlayerDtls(64, 'd');

// Members out of order, a non-ASCII native id; the digest was computed once
// with sha256sum over the canonical text.
constexpr const char* kBinding =
    R"({"scopes":["screen","audio"],"version":1,"issuer":"local","rtc":{"stack":"libwebrtc","version":12,)"
    R"("transport_epoch":1,"player_dtls_sha256":"dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd",)"
    R"("host_dtls_sha256":"cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc"},"media":{"width":1280,)"
    R"("height":720,"fps":60,"fps_mode":"normal","bitrate_mbps":20,"codec":"h264","codec_profile":"high",)"
    R"("bit_depth":8,"chroma":"420","audio_codec":"opus","audio_channels":2,"audio_sample_rate":48000},)"
    R"("attempt_id":"0123456789abcdef0123456789abcdef","session_lifetime":"host_consent",)"
    R"("transport_engine":"libwebrtc","host_native_id":"hôte-native","player_native_id":"player-native",)"
    R"("host_fingerprint":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",)"
    R"("player_fingerprint":"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",)"
    R"("native_session_id":"11111111111111111111111111111111",)"
    R"("native_authorization_generation":"22222222222222222222222222222222",)"
    R"("source_generation":"33333333333333333333333333333333"})";
// Changing a value in kBinding calls for a new digest here. Taking it from binding_digest instead
// would make the first test compare the function with itself.
constexpr const char* kDigest = "c0bbcc03bd4e43bfd235d8974863e5d2170d81ac81019b3c9792736b1baaa4b7";

// The host's native id has to equal the one in kBinding, otherwise the unchanged document would
// not match the session it is read under.
Json configuration() {
  auto document = test::local_document();
  document["host_native_id"] = "hôte-native";
  return document;
}

// The digest is a separate argument so that a test can pair a binding with a digest that does not
// belong to it.
std::string document_text(const Json& binding, const std::string& digest) {
  return platform::writeJsonSorted({{"binding", binding}, {"binding_digest", digest}});
}

// The reader's own certificate digest comes first and the other side's second. The last argument
// says whether the reader is the host; the "swapped roles" case below passes true with the same
// two digests and is refused.
Binding read_as_player(const Json& config, const std::string& text) {
  return read_binding(config, text, kPlayerDtls, kHostDtls, false);
}

// Turns a refusal into a comparable string: the exception's text, or "" when nothing was thrown.
// An exception of an unexpected kind shows up as a text that differs from the expected code.
std::string refusal(const std::function<void()>& work) {
  try {
    work();
  } catch (const std::exception& failure) {
    return failure.what();
  }
  return "";
}

TEST(BindingDocument, DigestIsTheSha256OfTheCanonicalText) {
  const auto binding = platform::parseJson(kBinding);
  EXPECT_EQ(binding_digest(binding), kDigest);
  // The document is joined by hand instead of through document_text, which would sort the members.
  // The reader therefore gets kBinding in its scrambled order and still has to arrive at the same
  // digest.
  const std::string text = std::string(R"({"binding_digest":")") + kDigest + R"(","binding":)" + kBinding + "}";
  const auto accepted = read_as_player(configuration(), text);
  EXPECT_EQ(accepted.digest, kDigest);
  EXPECT_EQ(accepted.media.width, 1280);
  EXPECT_EQ(accepted.identity.host_dtls_sha256, kHostDtls);
  EXPECT_FALSE(accepted.input_scope);
}

TEST(BindingDocument, RefusesWhatTheSessionDidNotGrant) {
  // A row may change the session's configuration, the binding or both. "higher fps" lowers the
  // session's grant to 30 while the binding still asks for 60. "higher width" is accepted although
  // 1920x1080 exceeds the 1280x720 of kBinding, because it is the session's media that sets the
  // limit, not the earlier binding.
  const struct {
    const char* name;
    std::function<void(Json& config, Json& binding)> change;
    const char* code;  // "" when accepted
  } cases[] = {
      {"as given", [](Json&, Json&) {}, ""},
      {"lower bitrate", [](Json&, Json& b) { b["media"]["bitrate_mbps"] = 10; }, ""},
      {"higher bitrate", [](Json&, Json& b) { b["media"]["bitrate_mbps"] = 21; }, "RTC_MEDIA_ESCALATION"},
      {"higher width", [](Json&, Json& b) { b["media"]["width"] = 1920, b["media"]["height"] = 1080,
                                              b["media"]["fps"] = 30; }, ""},
      {"higher fps", [](Json& c, Json&) { c["media"]["fps"] = 30; }, "RTC_MEDIA_ESCALATION"},
      {"scopes with input", [](Json&, Json& b) { b["scopes"] = {"input", "audio", "screen"}; }, ""},
      {"screen only", [](Json&, Json& b) { b["scopes"] = {"screen"}; }, "RTC_SCOPES"},
      {"sign-in", [](Json& c, Json& b) { c["windows_sign_in"] = b["windows_sign_in"] = true;
                                         // Sign-in goes with screen and input and without audio.
                                         // The next row keeps the screen and audio scopes of
                                         // kBinding and is refused, and a flag set on one side
                                         // only fails with a code of its own.
                                         b["scopes"] = {"screen", "input"}; }, ""},
      {"sign-in with audio", [](Json& c, Json& b) { c["windows_sign_in"] = b["windows_sign_in"] = true; },
       "RTC_SCOPES"},
      {"sign-in on one side", [](Json&, Json& b) { b["windows_sign_in"] = true; }, "RTC_SIGN_IN_PURPOSE"},
      {"engine", [](Json&, Json& b) { b["transport_engine"] = "other"; }, "INTERNET_TRANSPORT_INVALID"},
      {"lifetime", [](Json&, Json& b) { b["session_lifetime"] = "forever"; }, "RTC_SESSION_LIFETIME"},
      {"stack", [](Json&, Json& b) { b["rtc"]["stack"] = "libWebRTC"; }, "RTC_STACK"},
      {"transport epoch", [](Json&, Json& b) { b["rtc"]["transport_epoch"] = 2; }, "RTC_DTLS_BINDING"},
      {"other certificate", [](Json&, Json& b) { b["rtc"]["host_dtls_sha256"] = std::string(64, 'e'); },
       "RTC_DTLS_BINDING"},
      {"extra member", [](Json&, Json& b) { b["room_id"] = "room"; }, "RTC_SCHEMA"},
      {"other attempt", [](Json&, Json& b) { b["attempt_id"] = std::string(32, 'f'); }, "RTC_NATIVE_BINDING"},
      {"session id upper case", [](Json& c, Json& b) { c["native_session_id"] = b["native_session_id"] =
                                                           std::string(32, 'A'); }, "RTC_LOCAL_IDENTITY"},
      {"issuer", [](Json&, Json& b) { b["issuer"] = "backend"; }, "RTC_LOCAL_ISSUER"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = configuration();
    // Both documents are built afresh for each row, so one row's change cannot leak into the next.
    auto binding = platform::parseJson(kBinding);
    c.change(config, binding);
    // The digest is taken after the change. With the old one a changed binding could be refused
    // for its digest, and the row would no longer test the rule it names.
    const auto text = document_text(binding, binding_digest(binding));
    EXPECT_EQ(refusal([&] { read_as_player(config, text); }), c.code);
  }
  // The rows above only show that a binding was accepted. These checks show that the values
  // returned are the binding's: a bitrate of 10 instead of the 20 in kBinding, and an input scope
  // found although the scopes are not in sorted order.
  auto binding = platform::parseJson(kBinding);
  binding["media"]["bitrate_mbps"] = 10;
  EXPECT_EQ(read_as_player(configuration(), document_text(binding, binding_digest(binding))).media.bitrate_mbps, 10);
  binding["scopes"] = {"input", "audio", "screen"};
  EXPECT_TRUE(read_as_player(configuration(), document_text(binding, binding_digest(binding))).input_scope);
}

TEST(BindingDocument, RefusesAMalformedDocument) {
  const auto binding = platform::parseJson(kBinding);
  const auto digest = binding_digest(binding);
  // The same digest value in capitals, to show that the comparison is exact about case. The cast
  // to unsigned char is needed because toupper is undefined for negative char values.
  std::string upper = digest;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const struct {
    const char* name;
    std::string text;
    const char* code;
  } cases[] = {
      {"upper-case digest", document_text(binding, upper), "RTC_NATIVE_BINDING"},
      {"digest of other text", document_text(binding, std::string(64, '0')), "RTC_NATIVE_BINDING"},
      {"third member", platform::writeJsonSorted({{"binding", binding}, {"binding_digest", digest}, {"x", 1}}),
       "RTC_SCHEMA"},
      {"digest not a string", platform::writeJsonSorted({{"binding", binding}, {"binding_digest", 7}}),
       "RTC_NATIVE_BINDING"},
      {"swapped roles", document_text(binding, digest), "RTC_DTLS_BINDING"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // This row's document is valid, and only the reader's role is wrong: read as the host, the
    // player's digest stands where the host's own is expected.
    const bool as_host = std::string(c.name) == "swapped roles";
    EXPECT_EQ(refusal([&] {
                read_binding(configuration(), c.text, kPlayerDtls, kHostDtls, as_host);
              }),
              c.code);
  }
  // Text that is not complete JSON fails in the parser, before any rule with a code applies, so
  // the exception type is checked here instead of a code.
  EXPECT_THROW(read_as_player(configuration(), "{\"binding\":"), platform::JsonError);
}

TEST(BootstrapMessages, TextCarriesTheDigestAndFits512Bytes) {
  const std::string digest(64, 'a');
  // {"binding_digest":"<64 digits>","op":"<text>"} is 93 bytes around the op text.
  EXPECT_EQ(bootstrap_text({{"op", "bound"}, {"binding_digest", "x"}}, digest),
            R"({"binding_digest":")" + digest + R"(","op":"bound"})");
  // 93 + 419 = 512 bytes is the longest message accepted; one more character makes 513 and is
  // refused.
  EXPECT_EQ(bootstrap_text({{"op", std::string(419, 'p')}}, digest).size(), 512u);
  EXPECT_EQ(refusal([&] { bootstrap_text({{"op", std::string(420, 'p')}}, digest); }), "RTC_BOOTSTRAP_BLOCKED");
}

TEST(BootstrapMessages, EpochAndMemberRules) {
  // A complete boundary message, with the largest 32-bit value as its audio timestamp. The cases
  // below change copies of it.
  const Json boundary = {{"op", "media_boundary"}, {"binding_digest", "d"}, {"media_epoch", 1},
                         {"video_payload", 102},   {"video_timestamp", 9000}, {"audio_payload", 111},
                         {"audio_timestamp", 4294967295u}};
  // The accepted epochs here are 1 and 2. The value 1.0 is refused although it equals 1, because
  // the number has to be a JSON integer. The member set is exact as well: one too many and some
  // missing both give RTC_SCHEMA.
  const struct {
    const char* name;
    Json message;
    const char* code;
  } cases[] = {
      {"pause", {{"op", "pause_media"}, {"binding_digest", "d"}, {"media_epoch", 2}}, ""},
      {"epoch 3", {{"op", "pause_media"}, {"binding_digest", "d"}, {"media_epoch", 3}}, "RTC_RANGE"},
      {"epoch 0", {{"op", "recovery_ready"}, {"binding_digest", "d"}, {"media_epoch", 0}}, "RTC_RANGE"},
      {"epoch 1.0", {{"op", "recovery_ready"}, {"binding_digest", "d"}, {"media_epoch", 1.0}}, "RTC_RANGE"},
      {"pause with more", {{"op", "pause_media"}, {"binding_digest", "d"}, {"media_epoch", 1}, {"x", 1}},
       "RTC_SCHEMA"},
      {"boundary", boundary, ""},
      {"boundary short", {{"op", "media_boundary"}, {"binding_digest", "d"}, {"media_epoch", 1}}, "RTC_SCHEMA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal([&] { bootstrap_epoch(c.message); }), c.code);
  }
  EXPECT_EQ(read_boundary(boundary), (MediaFence::Boundary{1, 102, 9000, 111, 4294967295u}));
  // One step outside each range: 128 is above the 7-bit RTP payload types (0 to 127), and
  // 4294967296 is 2^32, one more than a 32-bit timestamp can hold. Zero is an ordinary timestamp
  // and must not be taken for a missing one.
  const struct {
    const char* member;
    Json value;
    const char* code;
  } values[] = {
      {"video_payload", 128, "RTC_RANGE"},           {"audio_payload", -1, "RTC_RANGE"},
      {"video_timestamp", 4294967296u, "RTC_RTP_TIMESTAMP"}, {"audio_timestamp", -1, "RTC_RTP_TIMESTAMP"},
      {"video_timestamp", 1.5, "RTC_RTP_TIMESTAMP"}, {"video_timestamp", 0, ""},
  };
  for (const auto& v : values) {
    SCOPED_TRACE(v.member);
    // Starting from the valid message with one member replaced, a refusal can only come from that
    // member.
    auto message = boundary;
    message[v.member] = v.value;
    EXPECT_EQ(refusal([&] { read_boundary(message); }), v.code);
  }
  // The way back leaves out binding_digest, which bootstrap_text puts in when the message is
  // written.
  EXPECT_EQ(boundary_json("media_boundary", read_boundary(boundary)),
            (Json{{"op", "media_boundary"}, {"media_epoch", 1}, {"video_payload", 102}, {"video_timestamp", 9000},
                  {"audio_payload", 111}, {"audio_timestamp", 4294967295u}}));
}

}  // namespace
}  // namespace zyl::internet::webrtc
