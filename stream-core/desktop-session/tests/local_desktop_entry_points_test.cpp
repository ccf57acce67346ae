#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "smart-bridge/interface/zyl_mac_handles.h"
#include "smart-bridge/negotiation/tests/support/negotiation_documents.hpp"
#include "smart-bridge/protocol/zyl_mac.h"
#include "stream-core/desktop-session/tests/local_apple_in_c.h"
#include "stream-core/local/local_rtc_api.hpp"
#include "stream-core/protocol/zyl_apple_local.h"

namespace {

namespace documents = zyl::test::negotiation;

TEST(LocalDesktopEntryPoints, BitrateFollowsThePixelTierAndFrameRate) {
  struct Case {
    std::uint32_t width, height, fps;
    std::int32_t mbps;
  };
  const Case cases[] = {
      {1920, 1080, 60, 20}, {1920, 1080, 120, 40}, {3840, 2160, 60, 80}, {3840, 2160, 120, 100},
      {1280, 720, 30, 6},   {640, 360, 30, 3},     {854, 480, 60, 6},    {855, 480, 60, 12},
      {1920, 1080, 0, 3},   // a zero frame rate is the floor
      // 65,536 x 65,536 wraps to 0 pixels in 32 bits; counted in 64 it is the top tier.
      {65'536, 65'536, 60, 80},
      {4'294'967'295U, 4'294'967'295U, 4'294'967'295U, 100},
  };
  for (const Case& c : cases)
    EXPECT_EQ(zyl_apple_local_bitrate(c.width, c.height, c.fps), c.mbps) << c.width << "x" << c.height << "@" << c.fps;
}

TEST(LocalDesktopEntryPoints, ResolveByTheirCNamesAndCompileAsC) {
  EXPECT_EQ(zyl_test_first_unresolved_apple_name(), nullptr) << zyl_test_first_unresolved_apple_name();
  EXPECT_EQ(zyl_test_bitrate_through_symbol(1920, 1080, 60), 20);
  EXPECT_EQ(zyl_test_profiles_refuse_null_in_c(), 1);
}

TEST(LocalDesktopEntryPoints, EngineTableReleaseClosesItsLibrary) {
  void* library = ::dlopen(ZYL_TINY_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << ::dlerror();
  auto* table = static_cast<zyl_apple_rtc_api*>(std::calloc(1, sizeof(zyl_apple_rtc_api)));
  ASSERT_NE(table, nullptr);
  table->library = library;
  zyl_apple_rtc_unload(table);
  EXPECT_EQ(::dlopen(ZYL_TINY_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library is still loaded";

  // A table without a library is only freed (the sanitizer build sees a leak or a double free).
  zyl_apple_rtc_unload(static_cast<zyl_apple_rtc_api*>(std::calloc(1, sizeof(zyl_apple_rtc_api))));
  zyl_apple_rtc_unload(nullptr);
}

std::int32_t permitted(void*) { return 1; }

bool called(zyl_mac_exchange* exchange, const std::string& request) {
  char* reply = zyl_mac_exchange_call(exchange, request.c_str());
  const bool ok = reply != nullptr && std::string(reply).find("\"ok\":true") != std::string::npos;
  zyl_mac_string_free(reply);
  return ok;
}

TEST(LocalDesktopEntryPoints, SignalsReleaseDestroysARealNegotiationWithQueuedEvents) {
  // The player's negotiation, with local events waiting in its outbound
  // queue and a received one in its inbound queue: the release frees every
  // member (the sanitizer build sees anything left or freed twice).
  zyl_apple_rtc_signals* signals =
      zyl_mac_exchange_create(documents::configuration("player").dump().c_str(), 10'000, nullptr, permitted);
  ASSERT_NE(signals, nullptr);
  const zyl::platform::Json offer{{"op", "push"}, {"event", documents::offer()}};
  ASSERT_TRUE(called(signals, offer.dump()));
  const zyl::platform::Json candidate{{"op", "push"}, {"event", documents::candidate(1, 0)}};
  ASSERT_TRUE(called(signals, candidate.dump()));
  const zyl::platform::Json answer{
      {"op", "accept"},
      {"frame", documents::answerFrame(0, zyl::platform::Json::array({documents::message(1, documents::answer())}))}};
  ASSERT_TRUE(called(signals, answer.dump()));
  const zyl::platform::Json pending{{"op", "pending"}};
  char* reply = zyl_mac_exchange_call(signals, pending.dump().c_str());
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(std::string(reply), R"({"ok":true,"value":true})");
  zyl_mac_string_free(reply);
  zyl_apple_rtc_signals_destroy(signals);
  zyl_apple_rtc_signals_destroy(nullptr);
}

}  // namespace
