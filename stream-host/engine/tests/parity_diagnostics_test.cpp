// The parity self-test and its report.
#include "stream-host/engine/parity_diagnostics.hpp"

#include <gtest/gtest.h>

#include "platform/json.hpp"

namespace zyl::host {
namespace {

TEST(NativeSessionParitySelfTest, PassesAllFiveChecksAndPrintsThemSorted) {
  const auto result = ParityDiagnostics::run();
  std::string out;
  EXPECT_EQ(ParityDiagnostics::report(result, out), 0);
  EXPECT_EQ(platform::parseJson(out), (platform::Json{{"deterministicImpairment", true},
                                                      {"extendedFeedback", true},
                                                      {"localCursor", true},
                                                      {"profile120Accepted", true},
                                                      {"profile144Rejected", true}}));
  EXPECT_LT(out.find("deterministicImpairment"), out.find("profile144Rejected"));
  EXPECT_NE(out.find("\n  \""), std::string::npos) << "pretty-printed";
  EXPECT_EQ(out.back(), '\n');
}

TEST(NativeSessionParitySelfTest, AReaderThatLosesAFlagFailsItsCheckAndTheMode) {
  ParityDiagnostics::Readers broken;
  broken.capability = [](core::ByteView bytes) {
    auto capability = ZYLCapability::parse(bytes);
    capability.flags &= ~0x0010;  // loses the local cursor
    return capability;
  };
  const auto result = ParityDiagnostics::run(broken);
  EXPECT_FALSE(result.at("localCursor"));
  EXPECT_TRUE(result.at("extendedFeedback"));
  std::string out;
  EXPECT_EQ(ParityDiagnostics::report(result, out), 1);
  EXPECT_EQ(platform::parseJson(out)["localCursor"], false);

  broken.performance = [](core::ByteView) { return std::nullopt; };
  EXPECT_FALSE(ParityDiagnostics::run(broken).at("extendedFeedback"));
}

}  // namespace
}  // namespace zyl::host
