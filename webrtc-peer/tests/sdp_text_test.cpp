// Reading SDP text: DTLS digests, user fragments per section, and which
// candidates a connection may use.
#include <cctype>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/jsep.h"
#include "smart-bridge/rtc/rtc_records.hpp"
#include "webrtc-peer/sdp_text.hpp"
#include "webrtc-peer/stack_candidate.hpp"

namespace zyl::internet::webrtc {
namespace {

// Sixty-four lower-case hex digits without separators, the form sdp_fingerprint returns whatever
// letter case or line ending the SDP used.
const std::string kDigest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// "AB:CD:..." for a 64-digit digest.
std::string paired(const std::string& digest) {
  std::string value;
  // The colon goes before every pair but the first, so 64 digits become 32 pairs with 31 colons,
  // 95 characters in all.
  for (std::size_t i = 0; i < digest.size(); i += 2) {
    if (i > 0) value += ':';
    value += digest.substr(i, 2);
  }
  return value;
}

// The fingerprint line is appended as given, so the caller supplies its line ending, or an empty
// string for a section without a fingerprint.
std::string section(const std::string& mid, const std::string& fingerprint_line) {
  return "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\n"
         "c=IN IP4 0.0.0.0\n"
         "a=mid:" + mid + "\n" + fingerprint_line;
}

// Folds both outcomes into one string, so that a table row can expect either a digest or a refusal
// code. Only std::invalid_argument is caught; another exception type would escape and fail the
// test.
std::string fingerprint_code(const std::string& sdp) {
  try {
    return sdp_fingerprint(sdp);
  } catch (const std::invalid_argument& refusal) {
    return refusal.what();
  }
}

TEST(SdpText, ReadsOneAgreedSha256Digest) {
  const std::string line = "a=fingerprint:sha-256 " + paired(kDigest) + "\n";
  const std::string other = "a=fingerprint:sha-256 " + paired(std::string(64, 'e')) + "\n";
  std::string upper = paired(kDigest);
  // The cast to unsigned char comes first because std::toupper is undefined for negative values
  // other than EOF, which a plain char may hold.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string with_dash = paired(kDigest);
  // Index 2 is the first colon: "01:23" becomes "01-23", so the length and the digits stay right
  // and only the separator is wrong.
  with_dash[2] = '-';
  std::string with_g = paired(kDigest);
  with_g[0] = 'g';
  const std::string head = "v=0\no=- 1 2 IN IP4 127.0.0.1\ns=-\nt=0 0\n";
  struct Case {
    const char* name;
    std::string sdp;
    std::string expected;
  };
  // The algorithm name is matched by letter case, but the hex digits are not: "SHA-256" is
  // refused, while upper-case digits come back in lower case. The sha-1 row keeps 59 characters,
  // which is 20 pairs and 19 colons, a well-formed digest of that algorithm, so the name alone
  // decides. Digests at session level and in the sections must all agree.
  const Case cases[] = {
      {"one section", head + section("0", line), kDigest},
      {"sha-1", head + section("0", "a=fingerprint:sha-1 " + paired(kDigest).substr(0, 59) + "\n"),
       "RTC_FINGERPRINT_ALGORITHM"},
      {"algorithm in upper case", head + section("0", "a=fingerprint:SHA-256 " + paired(kDigest) + "\n"),
       "RTC_FINGERPRINT_ALGORITHM"},
      {"two blanks", head + section("0", "a=fingerprint:sha-256  " + paired(kDigest) + "\n"),
       "RTC_FINGERPRINT"},
      {"31 pairs", head + section("0", "a=fingerprint:sha-256 " + paired(kDigest.substr(0, 62)) + "\n"),
       "RTC_FINGERPRINT"},
      {"dash for colon", head + section("0", "a=fingerprint:sha-256 " + with_dash + "\n"), "RTC_FINGERPRINT"},
      {"letter g", head + section("0", "a=fingerprint:sha-256 " + with_g + "\n"), "RTC_FINGERPRINT"},
      {"CR LF", "v=0\r\ns=-\r\n" + section("0", "a=fingerprint:sha-256 " + paired(kDigest) + "\r\n"), kDigest},
      {"upper-case hex", head + section("0", "a=fingerprint:sha-256 " + upper + "\n"), kDigest},
      {"sections disagree", head + section("0", line) + section("1", other), "RTC_FINGERPRINT"},
      {"session level disagrees", head + other + section("0", line), "RTC_FINGERPRINT"},
      {"session level and every section", head + line + section("0", line) + section("1", line), kDigest},
      {"no fingerprint", head + section("0", ""), "RTC_FINGERPRINT"},
      {"last line without LF", head + section("0", line.substr(0, line.size() - 1)), kDigest},
  };
  for (const auto& row : cases) EXPECT_EQ(fingerprint_code(row.sdp), row.expected) << row.name;
}

TEST(SdpText, MapsEachSectionToItsUserFragment) {
  // Section 0 has its own fragment, which beats the session's "sess"; section 1 has none and
  // inherits it. The third section has no mid to file "lost" under, so it leaves no entry. In the
  // last one the fragment stands before the mid and the text ends without a line break, so neither
  // the order of the two lines nor a final line ending may matter.
  const std::string sdp =
      "v=0\r\na=ice-ufrag:sess\r\n"
      "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\na=mid:0\r\na=ice-ufrag:own\r\n"
      "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:1\r\n"
      "m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=ice-ufrag:lost\r\n"
      "m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=ice-ufrag:last\r\na=mid:3";
  const std::map<std::string, std::string> expected{{"0", "own"}, {"1", "sess"}, {"3", "last"}};
  EXPECT_EQ(section_ufrags(sdp), expected);
  EXPECT_TRUE(section_ufrags("a=mid:0\n").empty()) << "no section was opened";
}

// With true as the third argument the first digest is checked against the host's and the second
// against the player's; with false it is the other way round.
TEST(SdpText, IdentityMatchesOnlyItsOwnRoles) {
  const std::string host(64, 'a'), player(64, 'b');
  Identity identity;
  identity.host_dtls_sha256 = host;
  identity.player_dtls_sha256 = player;
  Identity swapped = identity;
  // Exchanging the stored digests must fail for both roles, which rules out comparing them as an
  // unordered pair.
  std::swap(swapped.host_dtls_sha256, swapped.player_dtls_sha256);
  EXPECT_TRUE(identity.matches(host, player, true));
  EXPECT_TRUE(identity.matches(player, host, false));
  EXPECT_FALSE(swapped.matches(host, player, true));
  EXPECT_FALSE(swapped.matches(player, host, false));
  EXPECT_FALSE(identity.matches(std::string(64, 'A'), player, true)) << "upper case is not the digest";
  EXPECT_FALSE(identity.matches(host + "a", player, true));

  Identity same = identity;
  same.player_dtls_sha256 = host;
  EXPECT_TRUE(same.matches(host, host, false)) << "equal digests match either way round";
  Identity short_digest = identity;
  short_digest.host_dtls_sha256 = "abc";
  // Both sides say "abc" here, so equality is not enough: a stored value that is not a full digest
  // matches nothing.
  EXPECT_FALSE(short_digest.matches("abc", player, true));
}

TEST(SdpText, LocalConnectionsUseOnlyListedUdpHostCandidates) {
  const std::vector<std::string> listed{"127.0.0.1"};
  struct Case {
    const char* name;
    const char* candidate;
    bool local_allowed;
  };
  // The reflexive and relay rows use the listed address and UDP, so only their type can refuse
  // them; the second row differs from the first in its address alone.
  const Case cases[] = {
      {"listed UDP host", "candidate:1 1 udp 2122260223 127.0.0.1 50000 typ host generation 0", true},
      {"unlisted UDP host", "candidate:1 1 udp 2122260223 10.1.2.3 50000 typ host generation 0", false},
      {"TCP host", "candidate:2 1 tcp 1518280447 127.0.0.1 9 typ host tcptype active generation 0", false},
      {"server reflexive",
       "candidate:3 1 udp 1686052607 127.0.0.1 50001 typ srflx raddr 127.0.0.1 rport 50000 generation 0", false},
      {"relay", "candidate:4 1 udp 41885439 127.0.0.1 50002 typ relay raddr 127.0.0.1 rport 50000 generation 0",
       false},
  };
  for (const auto& row : cases) {
    // The factory returns a raw pointer that the caller owns, hence the unique_ptr. The null last
    // argument means that no parse error is reported back.
    const std::unique_ptr<::webrtc::IceCandidateInterface> parsed(
        ::webrtc::CreateIceCandidate("0", 0, row.candidate, nullptr));
    // The next lines dereference the pointer, so a candidate that does not parse must end the test
    // here.
    ASSERT_NE(parsed, nullptr) << row.name;
    EXPECT_EQ(stack_candidate_allowed(parsed->candidate(), true, listed), row.local_allowed) << row.name;
    // With local set to false the address list has no say: even an empty list admits the TCP and
    // relay rows.
    EXPECT_TRUE(stack_candidate_allowed(parsed->candidate(), false, {})) << row.name << " on the internet";
  }
}

}  // namespace
}  // namespace zyl::internet::webrtc
