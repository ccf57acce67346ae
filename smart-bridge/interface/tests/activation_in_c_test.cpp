#include <gtest/gtest.h>

extern "C" int activation_in_c(void);

namespace {

TEST(CallersInC, ActivateBothAccountsAndSeeThemOnline) {
  EXPECT_EQ(activation_in_c(), 0) << "the line of activation_in_c.c whose check failed";
}

}  // namespace
