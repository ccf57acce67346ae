#include "smart-bridge/rtc/trickle_sdp.hpp"

#include <string>

#include <gtest/gtest.h>

#include "code_of.hpp"

namespace zyl::internet::webrtc {
namespace {

using test::code_of;

TEST(TrickleSdp, DropsCandidateLinesOnly) {
  struct Case {
    const char* name;
    std::string sdp;
    std::string trickle;
  };
  const Case cases[] = {
      {"CRLF kept",
       "v=0\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\na=candidate:1 1 udp 2122260223 10.0.0.2 50000 typ host\r\n"
       "a=end-of-candidates\r\na=mid:0\r\n",
       "v=0\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:0\r\n"},
      {"last line without LF stays so", "v=0\na=mid:0", "v=0\na=mid:0"},
      {"last line a candidate", "v=0\na=candidate:1 1 udp 1 10.0.0.2 5 typ host", "v=0\n"},
      {"LF only", "v=0\na=candidate:x\na=end-of-candidates\n", "v=0\n"},
      {"no colon: not a candidate line", "a=candidate\na=candidates\n", "a=candidate\na=candidates\n"},
      {"indented", " a=candidate:1\n", " a=candidate:1\n"},
      {"empty lines kept", "\n\n", "\n\n"},
      {"only candidates", "a=candidate:1\r\n", ""},
  };
  for (const auto& c : cases) {
    std::string trickle;
    ASSERT_EQ(code_of([&] { trickle = local_trickle_sdp(c.sdp); }), "ok") << c.name;
    EXPECT_EQ(trickle, c.trickle) << c.name;
  }
}

TEST(TrickleSdp, EmptyOversizedOrNulRefused) {
  EXPECT_EQ(code_of([] { local_trickle_sdp(""); }), "RTC_LOCAL_SDP");
  EXPECT_EQ(local_trickle_sdp(std::string(131'072, 'v')).size(), 131'072u);
  EXPECT_EQ(code_of([] { local_trickle_sdp(std::string(131'073, 'v')); }), "RTC_LOCAL_SDP");
  EXPECT_EQ(code_of([] { local_trickle_sdp(std::string("v=0\n\0a=mid:0\n", 13)); }), "RTC_LOCAL_SDP");
}

}  // namespace
}  // namespace zyl::internet::webrtc
