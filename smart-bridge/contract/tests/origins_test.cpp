#include "smart-bridge/contract/origins.hpp"

#include <string_view>

#include <gtest/gtest.h>

namespace {

// Both origins are compared byte for byte with what peers send (the
// backend's challenge text, a route's "socket_url"): a path, a trailing slash
// or another scheme would make every comparison fail.
TEST(Origins, AreBareHttpsOrigins) {
  for (const std::string_view origin : {zyl::internet::origin, zyl::internet::signaling_origin}) {
    ASSERT_TRUE(origin.starts_with("https://")) << origin;
    const std::string_view authority = origin.substr(8);
    EXPECT_FALSE(authority.empty()) << origin;
    EXPECT_EQ(authority.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-:"),
              std::string_view::npos)
        << origin;
  }
}

}  // namespace
