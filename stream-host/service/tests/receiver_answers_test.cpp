// The receiver's identity answer and the refusal table, on bodies the
// receiver service does not produce.
#include <gtest/gtest.h>

#include <string>

#include "stream-host/service/receiver_answers.hpp"

namespace zyl::host {
namespace {

platform::Bytes bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(TVInfo, RequiredMembersDecideAndUnknownOnesAreIgnored) {
  struct Case {
    const char* body;
    bool decodes;
  };
  const Case cases[] = {
      {R"({"product":"TV","protocolVersion":2})", true},
      {R"({"product":"TV","protocolVersion":2,"port":28000,"cameraProtocol":1,"extra":{"a":[1]}})", true},
      {R"({"product":"TV","protocolVersion":2,"device":null})", false},
      {R"({"product":"TV"})", false},
      {R"({"protocolVersion":2})", false},
      {R"({"product":"TV","protocolVersion":"2"})", false},
      {R"({"product":"TV","protocolVersion":2.5})", false},
      {R"({"product":"TV","protocolVersion":18446744073709551615})", false},
      {R"({"product":7,"protocolVersion":2})", false},
      {R"({"product":"TV","protocolVersion":2,"requiresConnectionCode":"yes"})", false},
      {R"({"product":"TV","protocolVersion":2,"state":1})", false},
      {R"(["product","TV"])", false},
      {"", false},
      {R"({"product":"TV","protocolVersion":2,"product":"X"})", false},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeTVInfo(bytes(c.body)).has_value(), c.decodes) << c.body;

  const auto full = decodeTVInfo(bytes(
      R"({"product":"ZYL Stream TV","device":"Den","appVersion":"1.2","protocolVersion":3,)"
      R"("requiresConnectionCode":false,"state":"streaming"})"));
  ASSERT_TRUE(full);
  EXPECT_EQ(*full, (TVInfo{"ZYL Stream TV", "Den", "1.2", 3, false, "streaming"}));
  const auto bare = decodeTVInfo(bytes(R"({"product":"TV","protocolVersion":-1})"));
  ASSERT_TRUE(bare);
  EXPECT_EQ(*bare, (TVInfo{"TV", std::nullopt, std::nullopt, -1, std::nullopt, std::nullopt}));
}

TEST(ReceiverRefusal, PairingIsRequiredOnlyByA403WithThatWord) {
  EXPECT_TRUE(pairingRequired(403, bytes(R"({"error":"pairing_required"})")));
  EXPECT_FALSE(pairingRequired(401, bytes(R"({"error":"pairing_required"})")));
  EXPECT_FALSE(pairingRequired(403, bytes(R"({"error":"device_identity_required"})")));
  EXPECT_FALSE(pairingRequired(403, bytes(R"(["pairing_required"])")));
  EXPECT_FALSE(pairingRequired(403, bytes("pairing_required")));
}

TEST(ReceiverRefusal, TheFirstMatchingWordWinsAndOtherwiseTheStatus) {
  const auto refusal = [](std::int64_t status, std::string_view body) { return receiverRefusal(status, bytes(body)); };
  EXPECT_EQ(refusal(409, R"({"error":"receiver_busy","activeHost":"Den"})"),
            ReceiverRefusal(HostServiceError::receiverBusy("Den")));
  EXPECT_EQ(refusal(401, R"({"error":"receiver_busy"})"), ReceiverRefusal(HostServiceError::receiverBusy("")));
  EXPECT_EQ(refusal(200, R"({"error":"takeover_denied"})"), ReceiverRefusal(HostServiceError::takeoverDenied()));
  EXPECT_EQ(refusal(403, R"({"error":"pairing_required"})"),
            ReceiverRefusal(platform::DomainError{"ZYLHost", 403, "TV menolak permintaan (HTTP 403)"}));
  EXPECT_EQ(refusal(401, R"({"error":"pairing_required"})"),
            ReceiverRefusal(platform::DomainError{"ZYLHost", 401, "Kode TV salah"}));
  EXPECT_EQ(refusal(503, "\xff\xfe"),
            ReceiverRefusal(platform::DomainError{"ZYLHost", 503, "TV menolak permintaan (HTTP 503)"}));
}

}  // namespace
}  // namespace zyl::host
